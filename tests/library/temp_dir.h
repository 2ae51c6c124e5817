#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// Each test works in a fresh folder of its own, made the current directory, since the program
// library is the current directory.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "devodid-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void Put(const std::string& name, std::string_view bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string Get(const std::string& name) {
    std::string s;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
    }
    return s;
  }
  // Names in the folder, hidden ones included.
  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      v.push_back(e.path().filename().string());
    }
    std::sort(v.begin(), v.end());
    return v;
  }

  std::filesystem::path old_, dir_;
};

// Tests that run on both attribute stores: the file system's attributes (false) and the sidecar
// (true).
class BothStoresTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (GetParam()) ::setenv("DEVODID_ATTR_SIDECAR", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("DEVODID_ATTR_SIDECAR");
    TempDirTest::TearDown();
  }
};
