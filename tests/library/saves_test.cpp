#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/files.h"
#include "library/progfiles.h"
#include "tests/library/temp_dir.h"

namespace {

// Faults a user's machine brings to a save, on both attribute stores.
class SaveFaultTest : public BothStoresTest {
 protected:
  // Save k writes text k and title k; the text is long enough for a kill to land inside it.
  static std::string TextFor(int k) {
    static const std::string filler = [] {
      std::string f;
      while (f.size() < 64 * 1024) f += "ADD R1, 1\n";
      return f;
    }();
    return "WD " + std::to_string(k) + "\n" + filler + "WD " + std::to_string(k);
  }
  static std::string TitleFor(int k) { return "Title " + std::to_string(k); }
  static void Save(int k) {
    std::string failure;
    if (!WriteProgramText("P.PGM", TitleFor(k), TextFor(k), failure)) {
      ADD_FAILURE() << failure;
    }
  }
  // The number of the save whose text and title are on disk, -1 when they are not one pair.
  static int PairOnDisk() {
    std::string text, title;
    if (ReadProgramText("P.PGM", "", text) != 1 || ReadProgramTitle("P.PGM", title) != 1) return -1;
    const int k = std::atoi(text.c_str() + 3);
    return text == TextFor(k) && title == TitleFor(k) ? k : -1;
  }
  static int Temporaries() {
    int n = 0;
    for (const std::string& name : Names()) n += IsSaveTemporaryName(name);
    return n;
  }
  // Runs `body` in a child process that ends with its result as exit code.
  template <typename F>
  static pid_t Child(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
  }
};

TEST_P(SaveFaultTest, KilledSavesLeaveAWrittenPairAndNoTemporary) {
  Save(0);
  const auto start = std::chrono::steady_clock::now();
  for (int k = 1; k <= 10; ++k) Save(k);
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count() /
                       10;
  std::mt19937 random(7);
  std::uniform_int_distribution<long> delay(0, 4 * save_us);
  int caught_in_the_middle = 0;
  for (int kill = 0; kill < 60; ++kill) {
    // The delay runs from the child's first save, so a slow start (a loaded machine, a sanitizer
    // build) can not make every kill land before any save has begun.
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t pid = Child([&] {
      ::close(started[0]);
      (void)!::write(started[1], "s", 1);
      for (int k = 1000 * (kill + 1);; ++k) Save(k);
      return 0;
    });
    ::close(started[1]);
    char c;
    (void)!::read(started[0], &c, 1);
    ::close(started[0]);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    caught_in_the_middle += Temporaries() > 0;
    ASSERT_GE(PairOnDisk(), 0) << "after kill " << kill;
    ProgramList list;
    LoadProgramList(list);
    ASSERT_EQ(Temporaries(), 0) << "after kill " << kill;
  }
  EXPECT_GT(caught_in_the_middle, 0);  // else the kills all missed the saves
}

TEST_P(SaveFaultTest, TwoProcessesSavingOneProgramLeaveOnesPair) {
  Save(0);
  for (int round = 1; round <= 20; ++round) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> savers;
    for (int who = 0; who < 2; ++who) {
      savers.push_back(Child([&] {
        ::close(go[1]);
        char c;
        (void)!::read(go[0], &c, 1);  // both start when the pipe closes
        Save(10 * round + who);
        return 0;
      }));
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : savers) ::waitpid(pid, nullptr, 0);
    const int k = PairOnDisk();
    EXPECT_TRUE(k == 10 * round || k == 10 * round + 1) << "round " << round << ": " << k;
  }
}

TEST_P(SaveFaultTest, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
  Save(1);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = Child([&] {
    IgnoreFileSizeSignal();
    const rlimit small{64 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string failure;
    const bool saved = WriteProgramText("P.PGM", "Big", std::string(1 << 20, 'x'), failure);
    (void)!::write(report[1], failure.data(), failure.size());
    return saved ? 1 : 0;
  });
  ::close(report[1]);
  std::string failure;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) failure.append(buf, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(failure,
            "The program P.PGM was not saved: File too large. The file on disk is unchanged.");
  EXPECT_EQ(PairOnDisk(), 1);
  EXPECT_EQ(Temporaries(), 0);
}

TEST_P(SaveFaultTest, OnlyTemporariesOfDeadSavesAreSwept) {
  Save(1);
  const char* live = ".P.PGM.devodid-tmp-live01";
  const char* dead = ".P.PGM.devodid-tmp-dead01";
  const char* other = ".P.PGM.devodid-tmp-USER01";  // not a name the library gives
  for (const char* name : {live, dead, other}) Put(name, "half a save");
  const int held = ::open(live, O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ProgramList list;
  LoadProgramList(list);
  EXPECT_TRUE(RegularFileExists(live));
  EXPECT_FALSE(RegularFileExists(dead));
  EXPECT_TRUE(RegularFileExists(other));
  Put(dead, "half a save");
  Save(2);  // the next save of the file sweeps too
  EXPECT_TRUE(RegularFileExists(live));
  EXPECT_FALSE(RegularFileExists(dead));
  ::close(held);
  LoadProgramList(list);
  EXPECT_FALSE(RegularFileExists(live));
  EXPECT_EQ(PairOnDisk(), 2);
}

// The temporary, and a sidecar, hold the name and marks of their own: for the longest names they
// must still fit the folder's limit, and names alike but for their ends must not share them.
TEST_P(SaveFaultTest, TheLongestNamesSave) {
  const long max = ::pathconf(".", _PC_NAME_MAX);
  ASSERT_GT(max, 250);
  const auto named = [](size_t length, char last) {
    return std::string(length - 5, 'N') + last + ".PGM";
  };
  const std::vector<std::string> names = {named(250, 'a'), named(static_cast<size_t>(max), 'b'),
                                          named(static_cast<size_t>(max), 'c')};
  for (const std::string& name : names) {
    std::string failure;
    EXPECT_TRUE(WriteProgramText(name, "Title of " + name.substr(name.size() - 5),
                                 "WD " + name.substr(name.size() - 5), failure))
        << failure;
  }
  for (const std::string& name : names) {
    std::string text, title;
    EXPECT_EQ(ReadProgramText(name, "", text), 1);
    EXPECT_EQ(text, "WD " + name.substr(name.size() - 5));
    ReadProgramTitle(name, title);
    EXPECT_EQ(title, "Title of " + name.substr(name.size() - 5));
  }
  EXPECT_EQ(Temporaries(), 0);
  std::vector<std::string> listed = names;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(FindProgramFiles(), listed);
  for (const std::string& name : names) EXPECT_EQ(DeleteProgram(name), 0);
  EXPECT_TRUE(Names().empty());
}

TEST_P(SaveFaultTest, LinksMeanTheFileTheyLeadTo) {
  std::filesystem::create_directory("store");
  Put("store/REAL.PGM", "HALT");
  struct Case {
    const char* link;
    std::vector<std::pair<const char*, const char*>> chain;  // name, where it leads
    const char* file;                                        // the file saved, or none
  };
  const Case cases[] = {
      {"LINK.PGM", {{"LINK.PGM", "store/REAL.PGM"}}, "store/REAL.PGM"},
      {"DANGLING.PGM", {{"DANGLING.PGM", "store/NEW.PGM"}}, "store/NEW.PGM"},
      {"FIRST.PGM",
       {{"FIRST.PGM", "store/NEXT.PGM"}, {"store/NEXT.PGM", "END.PGM"}},
       "store/END.PGM"},
      {"LOOP.PGM", {{"LOOP.PGM", "BACK.PGM"}, {"BACK.PGM", "LOOP.PGM"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    for (const auto& [name, to] : c.chain) std::filesystem::create_symlink(to, name);
    std::string failure;
    const bool saved = WriteProgramText(c.link, "Linked", "WD x", failure);
    for (const auto& [name, to] : c.chain) EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
    std::string text, title;
    if (c.file == nullptr) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(failure,
                std::string("The program ") + c.link +
                    " was not saved: its name is a link that leads round in a loop. The file "
                    "on disk is unchanged.");
      EXPECT_EQ(ReadProgramText(c.link, "T", text), 0);
      EXPECT_EQ(ReadProgramTitle(c.link, title), 0);
      continue;
    }
    ASSERT_TRUE(saved) << failure;
    EXPECT_EQ(Get(c.file), "WD x");
    EXPECT_EQ(ReadProgramText(c.link, "T", text), 1);
    EXPECT_EQ(text, "WD x");
    EXPECT_EQ(ReadProgramTitle(c.link, title), 1);
    EXPECT_EQ(title, "Linked");
  }
  // Opening a dangling link for editing creates what it leads to, as saving does.
  std::filesystem::create_symlink("store/OPENED.PGM", "OPEN.PGM");
  std::string text;
  ASSERT_EQ(ReadProgramText("OPEN.PGM", "Opened", text), 1);
  EXPECT_TRUE(std::filesystem::is_symlink("OPEN.PGM"));
  EXPECT_EQ(Get("store/OPENED.PGM"), "\n");
  std::string title;
  ReadProgramTitle("store/OPENED.PGM", title);
  EXPECT_EQ(title, "Opened");
}

TEST_P(SaveFaultTest, NewFilesFollowTheUmaskAndOldOnesKeepTheirMode) {
  const auto mode = [](const char* name) {
    struct stat st {};
    ::stat(name, &st);
    return st.st_mode & 07777;
  };
  const mode_t old_mask = ::umask(027);
  std::string failure, text;
  ASSERT_TRUE(WriteProgramText("SAVED.PGM", "T", "HALT", failure)) << failure;
  ASSERT_EQ(ReadProgramText("OPENED.PGM", "T", text), 1);
  Put("OWN.PGM", "HALT");
  ::chmod("OWN.PGM", 0604);
  ASSERT_TRUE(WriteProgramText("OWN.PGM", "T", "HALT", failure)) << failure;
  ::umask(old_mask);
  EXPECT_EQ(mode("SAVED.PGM"), 0640u);
  EXPECT_EQ(mode("OPENED.PGM"), 0640u);
  EXPECT_EQ(mode("OWN.PGM"), 0604u);
  if (GetParam()) {
    EXPECT_EQ(mode(".OWN.PGM.ea"), 0604u);  // as private as its program
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SaveFaultTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sidecar" : "Attribute"; });

}  // namespace
