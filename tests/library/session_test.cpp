// The state file: what is written reads back the same; anything else (empty, cut short, binary,
// too large, not a file) is set aside and never stops a start; a newer version is left alone; the
// writing thread writes the newest state without holding up the one that hands it over, and a
// kill at any moment leaves a state that reads.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "library/files.h"
#include "library/session.h"
#include "tests/library/temp_dir.h"

namespace {

namespace fs = std::filesystem;

Session Sample() {
  Session s;
  s.tape = "12\n+ 7\n= 19.\n\nƒ(x) = SIN X\n\"quoted\" \\ back\tslash\n";
  s.registers[0] = "19.";
  s.registers[3] = " ";  // after MC
  s.registers[7] = "1.5e3 \"typed\" \\ ƒ";
  s.registers[9] = std::string("ctrl \x01\x7f end");
  s.mode = 2;
  s.display = "FFFFFFFF";
  s.graphs.push_back({"X^2", -10.0, 10.0, 0.1, 1.0, 212, 300, 257, 226});
  s.graphs.push_back({"3.5*SIN(2*X)", -1e-300, 1.5e60, 1.0 / 3.0, -2.0, -5, 9000, 1, 1});
  // Functions drawn over it, its original view moved by an earlier Graph It, and a view of its
  // own.
  SessionGraph& explored = s.graphs.front();
  explored.added = {"SIN X", "\"~X\""};
  explored.originX = 120;
  explored.originY = -3;
  explored.view = SessionView{1.25, 97, 78, -77.5, 1.0 / 3.0, 0.5};
  return s;
}

TEST(SessionFile, WhatIsWrittenReadsBackTheSame) {
  for (const Session& s : {Session{}, Sample()}) {
    Session read;
    read.display = "stale";
    std::string why;
    ASSERT_EQ(ParseSession(FormatSession(s), read, why), SessionParse::kOk) << why;
    EXPECT_EQ(read, s);
  }
  // Numbers do not depend on the locale, and the version comes first.
  const std::string text = FormatSession(Sample());
  EXPECT_EQ(text.rfind("DEVOdid state 2\n", 0), 0u);
  EXPECT_NE(
      text.find(" 0.1 1 212 300 257 226\nadded \"SIN X\"\nadded \"\\\"~X\\\"\"\norigin 120 -3\n"
                "view 1.25 97 78 -77.5 0.3333333333333333 0.5\ngraph "),
      std::string::npos)
      << text;
  // A window that shows its one function as first drawn writes the first version's line alone.
  EXPECT_NE(text.find(" -5 9000 1 1\ntape "), std::string::npos) << text;
  // The first version's file reads: each window its one function in its own view.
  Session old;
  std::string why;
  ASSERT_EQ(ParseSession("DEVOdid state 1\ngraph \"X\" 0 1 1 1 2 3 4 5\nend\n", old, why),
            SessionParse::kOk)
      << why;
  ASSERT_EQ(old.graphs.size(), 1u);
  EXPECT_EQ(old.graphs[0], (SessionGraph{"X", 0, 1, 1, 1, 2, 3, 4, 5}));
}

TEST(SessionFile, AnythingElseIsRefusedAndANewerVersionIsNotRead) {
  const std::string good = FormatSession(Sample());
  // Cut short anywhere, it is refused: the end line and the tape's length say what is missing.
  for (std::size_t n = 0; n + 1 < good.size(); ++n) {
    Session s;
    std::string why;
    ASSERT_EQ(ParseSession(good.substr(0, n), s, why), SessionParse::kBad) << n;
    EXPECT_FALSE(why.empty());
  }
  struct Case {
    const char* what;
    std::string text;
    SessionParse result;
  };
  const std::string tail = good.substr(good.find('\n') + 1);
  const Case cases[] = {
      {"another file's text", "hello\nworld\n", SessionParse::kBad},
      {"a NUL in a line", "DEVOdid state 1\nmode DEC\0\nend\n", SessionParse::kBad},
      {"bytes that are no UTF-8", "DEVOdid state 1\ndisplay \"\xff\xfe\"\nend\n",
       SessionParse::kBad},
      {"binary in the tape", "DEVOdid state 1\ntape 3\n\x89\x00\x01\nend\n", SessionParse::kBad},
      {"a tape longer than the file", "DEVOdid state 1\ntape 99\nabc\nend\n", SessionParse::kBad},
      {"an unknown mode", "DEVOdid state 1\nmode OCT\nend\n", SessionParse::kBad},
      {"register 10", "DEVOdid state 1\nregister 10 \"1\"\nend\n", SessionParse::kBad},
      {"a graph without its place", "DEVOdid state 1\ngraph \"X\" 0 1 1 1\nend\n",
       SessionParse::kBad},
      {"an open quote", "DEVOdid state 1\ndisplay \"12\nend\n", SessionParse::kBad},
      {"an unknown line", "DEVOdid state 1\ncolour red\nend\n", SessionParse::kBad},
      {"more after the end", good + "mode DEC\n", SessionParse::kBad},
      {"version 0", "DEVOdid state 0\n" + tail, SessionParse::kBad},
      {"a newer version", "DEVOdid state 3\n" + tail, SessionParse::kNewer},
      {"an added function before any graph", "DEVOdid state 2\nadded \"X\"\nend\n",
       SessionParse::kBad},
      {"a view of five numbers",
       "DEVOdid state 2\ngraph \"X\" 0 1 1 1 2 3 4 5\nview 1 100 78 0 1\nend\n",
       SessionParse::kBad},
      {"a newer version with lines unknown here", "DEVOdid state 7\noverlay \"X\"\n",
       SessionParse::kNewer},
  };
  for (const Case& k : cases) {
    Session s = Sample();
    std::string why;
    EXPECT_EQ(ParseSession(std::string_view(k.text.data(), k.text.size()), s, why), k.result)
        << k.what;
    EXPECT_EQ(s, Sample()) << k.what << ": nothing is taken from a file that is refused";
  }
}

TEST(SessionFile, ItsFolderFollowsXdgStateHome) {
  EXPECT_EQ(ChooseStateFolder("/x/state", "/home/u"), "/x/state/devodid");
  EXPECT_EQ(ChooseStateFolder("", "/home/u"), "/home/u/.local/state/devodid");
  EXPECT_EQ(ChooseStateFolder("relative/state", "/home/u"), "/home/u/.local/state/devodid");
  EXPECT_EQ(ChooseStateFolder(nullptr, "/home/u"), "/home/u/.local/state/devodid");
  EXPECT_EQ(ChooseStateFolder(nullptr, ""), "");
  EXPECT_EQ(ChooseStateFolder(nullptr, nullptr), "");
}

class SessionFolder : public TempDirTest {
 protected:
  std::string Folder() const { return (dir_ / "state" / "devodid").string(); }
  void PutState(std::string_view bytes) {
    fs::create_directories(Folder());
    Put(SessionFile(Folder()), bytes);
  }
  static void SaveNow(const std::string& folder, const Session& s) {
    SessionWriter writer(folder);
    writer.Save(s);
    writer.Finish();
    EXPECT_EQ(writer.Written(), 1u);
  }
};

TEST_F(SessionFolder, AFirstStartFindsNothingAndSaysNothing) {
  Session s = Sample();
  const SessionLoad load = LoadSession(Folder(), s);
  EXPECT_FALSE(load.restored);
  EXPECT_TRUE(load.mayWrite);
  EXPECT_EQ(load.note, "");
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(SessionFolder, ABadStateIsSetAsideOnceAndSaidInOneLine) {
  const std::string good = FormatSession(Sample());
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"empty", [&] { PutState(""); }},
      {"truncated", [&] { PutState(good.substr(0, good.size() / 2)); }},
      {"binary", [&] { PutState(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); }},
      {"over-large",
       [&] {
         PutState("DEVOdid state 1\n");
         ASSERT_EQ(::truncate(SessionFile(Folder()).c_str(), kSessionFileMax + 1), 0);
       }},
      {"a folder", [&] { fs::create_directories(SessionFile(Folder()) + "/inside"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.make();
    Session s;
    const SessionLoad load = LoadSession(Folder(), s);
    EXPECT_FALSE(load.restored);
    EXPECT_TRUE(load.mayWrite);
    EXPECT_EQ(s, Session{});
    EXPECT_EQ(load.note.find('\n'), std::string::npos);
    EXPECT_NE(load.note.find(SessionBadFile(Folder())), std::string::npos) << load.note;
    EXPECT_FALSE(fs::exists(SessionFile(Folder())));
    EXPECT_TRUE(fs::exists(SessionBadFile(Folder())));
    // The next save writes a good state beside the one copy kept.
    SaveNow(Folder(), Sample());
    Session again;
    EXPECT_TRUE(LoadSession(Folder(), again).restored);
    EXPECT_EQ(again, Sample());
    fs::remove(SessionFile(Folder()));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(SessionFolder, ANewerStateIsLeftAlone) {
  const std::string newer = "DEVOdid state 3\nsomething new\nend\n";
  PutState(newer);
  Session s;
  const SessionLoad load = LoadSession(Folder(), s);
  EXPECT_FALSE(load.restored);
  EXPECT_FALSE(load.mayWrite);
  EXPECT_NE(load.note.find("newer"), std::string::npos);
  EXPECT_EQ(load.note.find('\n'), std::string::npos);
  EXPECT_EQ(Get(SessionFile(Folder())), newer);
  EXPECT_FALSE(fs::exists(SessionBadFile(Folder())));
}

TEST_F(SessionFolder, TheWriterMakesAPrivateFolderAndWritesTheNewestState) {
  {
    SessionWriter writer(Folder());
    for (int i = 0; i < 200; ++i) {
      Session s = Sample();
      s.display = std::to_string(i);
      writer.Save(std::move(s));
    }
    writer.Finish();
    writer.Save(Session{});  // after the end: nothing
    EXPECT_GE(writer.Written(), 1u);
    EXPECT_EQ(writer.Failed(), 0u);
  }
  Session s;
  ASSERT_TRUE(LoadSession(Folder(), s).restored);
  EXPECT_EQ(s.display, "199");
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // What can not be written is counted as failed, and the writer goes on.
  Put("blocked", "a file where the folder should be");
  SessionWriter writer((dir_ / "blocked" / "devodid").string());
  writer.Save(Sample());
  writer.Finish();
  EXPECT_EQ(writer.Written(), 0u);
  EXPECT_EQ(writer.Failed(), 1u);
}

TEST_F(SessionFolder, KillsDuringSavesNeverLeaveAnUnreadableState) {
  // A tape of the full size, so that a save takes long enough for kills to land inside it.
  Session big = Sample();
  for (int i = 0; i < 100000; ++i) big.tape += "= " + std::to_string(i * 7) + ".\n";
  SaveNow(Folder(), big);
  const auto start = std::chrono::steady_clock::now();
  SaveNow(Folder(), big);
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  std::mt19937 random(25);
  std::uniform_int_distribution<long> delay(0, 3 * save_us);
  int caught_in_the_middle = 0;
  for (int kill = 0; kill < 40; ++kill) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(started[0]);
      SessionWriter writer(Folder());
      (void)!::write(started[1], "s", 1);
      for (int k = 0;; ++k) {
        Session s = big;
        s.display = std::to_string(kill * 1000 + k);
        writer.Save(std::move(s));
        std::this_thread::sleep_for(std::chrono::microseconds(save_us / 4));
      }
    }
    ::close(started[1]);
    char c;
    (void)!::read(started[0], &c, 1);
    ::close(started[0]);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (const auto& e : fs::directory_iterator(Folder()))
      caught_in_the_middle += IsSaveTemporaryName(e.path().filename().string());
    Session s;
    const SessionLoad load = LoadSession(Folder(), s);
    ASSERT_TRUE(load.restored) << "after kill " << kill << ": " << load.note;
    EXPECT_EQ(s.tape, big.tape);
  }
  EXPECT_GT(caught_in_the_middle, 0);  // else the kills all missed the saves
}

}  // namespace
