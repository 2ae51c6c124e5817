// What window tests share: one fixture, a help library of their own, a bounded wait and a
// watchdog, so that a fault fails instead of hanging.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/testing.h"

// The base of every window test: message boxes answered from the script and recorded, beeps
// recorded instead of sounded, and afterwards everything a test may have changed in the test
// support (screen size, help directories, box handler) put back.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestScriptMessageBoxes(true);
    TestClearMessageBoxes();
    TestRecordBeeps(true);
    TestClearBeeps();
  }
  void TearDown() override {
    TestScriptMessageBoxes(false);
    TestSetMessageBoxHandler(nullptr);
    TestRecordBeeps(false);
    TestSetHelpDirectories({});
    TestSetScreenSize(0, 0);
    TestSetDesktopPlacesWindows(false);
  }
};

// A help library holding the given panels, in a temporary folder named after the test and the
// process; returns the folder.
inline std::filesystem::path WriteHelpLibrary(const std::string& name, const std::string& panels) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "DEVODID.HLP") << panels;
  return dir;
}

// Waits until pred() holds, at most timeoutMs; on the main thread it serves the window system
// meanwhile. Returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  return TestWaitUntil(pred, timeoutMs);
}

// Ends the test program with a message if it is still alive after timeoutMs: for a step that
// cannot be bounded otherwise (a send that nobody serves blocks for ever).
class Watchdog {
 public:
  Watchdog(int timeoutMs, std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this, timeoutMs] {
      std::unique_lock lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return over_; })) {
        std::fprintf(stderr, "hangs: %s\n", what_.c_str());
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};
