// The calculator started straight from the build tree, as `make run` starts it: its program
// library lies outside the build folder, is made on the first start from the repository's
// examples with their titles, and leaves the examples as they are.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/files.h"
#include "library/location.h"
#include "library/progfiles.h"
#include "tests/library/temp_dir.h"
#include "tests/resources/help_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(BuildTreeLibrary, LiesOutsideTheBuildFolderAndIsMadeFromTheExamples) {
  const fs::path build = fs::weakly_canonical(DEVODID_BUILD_DIR);
  const fs::path source = fs::weakly_canonical(DEVODID_SOURCE_DIR);
  const LibraryPlace place = ChooseProgramLibrary("", build.string(), "/x", "/h", "EX");
  const fs::path library = fs::weakly_canonical(place.dir);
  EXPECT_EQ(library, source / "my-programs");
  EXPECT_EQ(fs::weakly_canonical(place.examples), source / "programs");
  // Deleting the build folder deletes nothing of it.
  EXPECT_EQ(*library.lexically_relative(build).begin(), "..");
}

// Everything of a folder: its names, hidden ones included, and each file's bytes and title.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string path = e.path().string();
    std::string bytes, title;
    ReadWholeFile(path, bytes);
    const int e2 = ReadFileAttribute(path, kTitleAttribute, title);
    seen[e.path().filename().string()] = bytes + "|" + (e2 == 0 ? title : std::strerror(e2));
  }
  return seen;
}

// The titles the examples' list names, in the order of their files.
std::vector<std::string> ListedTitles(const std::string& list) {
  std::map<std::string, std::string> titles;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t gap = line.find(' ');
    titles[line.substr(0, gap)] = line.substr(line.find_first_not_of(' ', gap));
  }
  std::vector<std::string> ordered;
  for (const auto& [file, title] : titles) ordered.push_back(title);
  return ordered;
}

class FirstStartFromABuildTree : public TempDirTest {};

TEST_F(FirstStartFromABuildTree, ListsTheExamplesByTitleAndWritesNothingOntoThem) {
  // A checkout and a build folder of our own, linked as the build links them, and the calculator
  // copied into it (it finds the links beside the file it runs from).
  const fs::path source = dir_ / "src", build = dir_ / "build";
  fs::create_directories(source / "programs");
  fs::create_directories(build);
  for (const auto& e : fs::directory_iterator(DEVODID_SOURCE_DIR "/programs")) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.') fs::copy_file(e.path(), source / "programs" / name);
  }
  // A program the user wrote in programs/ when that folder was the build tree's library.
  fs::current_path(source / "programs");
  Put("M0000009.PGM", "WD mine");
  ASSERT_EQ(WriteProgramTitle("M0000009.PGM", "Mine"), 0);
  fs::current_path(dir_);
  const auto before = Contents(source / "programs");
  fs::create_directory_symlink(source / "my-programs", build / "programs");
  fs::create_directory_symlink(source / "programs", build / "examples");
  fs::copy_file(DEVODID_EXECUTABLE, build / "devodid");

  // Started with nothing but an offscreen desktop; ended once its library is there.
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir_.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    if (!var.starts_with("QT_QPA_PLATFORM=") && !var.starts_with("HOME=") &&
        !var.starts_with("XDG_DATA_HOME=") && !var.starts_with("DISPLAY=") &&
        !var.starts_with("WAYLAND_DISPLAY="))
      env.push_back(var);
  }
  std::vector<char*> envp;
  for (std::string& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);
  const std::string exe = (build / "devodid").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  const fs::path library = source / "my-programs";
  bool ended = false;
  for (int i = 0; i < 300 && !fs::exists(library) && !ended; ++i) {
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    usleep(100 * 1000);
  }
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(fs::is_directory(library)) << "no library made";

  fs::current_path(library);
  ProgramList list;
  LoadProgramList(list);
  std::vector<std::string> titles;
  for (const ProgRef& p : list.entries) titles.push_back(p.title);
  std::string listed;
  ASSERT_EQ(ReadWholeFile(DEVODID_SOURCE_DIR "/programs/TITLES", listed), 0);
  std::vector<std::string> expected = ListedTitles(listed);
  expected.push_back("Mine");
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(Contents(source / "programs"), before);
  fs::current_path(dir_);
  fs::remove_all(build);
  EXPECT_TRUE(fs::exists(library / "M0000009.PGM"));
  EXPECT_TRUE(HelpQuotes(2004,
                         "`my-programs` of the checkout for one started from its build "
                         "folder (`make run` or `build/devodid`)"));
}

}  // namespace
