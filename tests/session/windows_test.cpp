// The saved state as a user meets it: a run of DEVOdid leaves its tape, registers, mode, number
// and graph windows, and the next start shows them again; bad state files start clean and say so
// once; --fresh neither reads nor writes; nothing waits for the disk.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "calc/engine.h"
#include "library/session.h"
#include "platform/testing/testing.h"
#include "shell/about.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/gui_test.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"

namespace {

namespace fs = std::filesystem;

const fs::path& HelpDirectory() {
  static const fs::path dir = WriteHelpLibrary(
      "session-windows-test", "@panel 2000 Keypad\nThe keys.\n@panel 2002 Graph\nGraphs.\n");
  return dir;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Standard error of this process, caught while it lives.
class CaughtStderr {
 public:
  CaughtStderr() : file_(fs::temp_directory_path() / ("stderr-" + std::to_string(getpid()))) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CaughtStderr() { Release(); }
  std::string Release() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
      text_ = ReadFile(file_);
      fs::remove(file_);
    }
    return text_;
  }

 private:
  fs::path file_;
  int saved_ = -1;
  std::string text_;
};

// The lines DEVOdid itself wrote (Qt has lines of its own for a platform without a desktop).
int Said(const std::string& err) {
  int n = 0;
  for (const std::string& line : Lines(err)) n += line.rfind("DEVOdid", 0) == 0;
  return n;
}

class SavedState : public WindowTest {
 protected:
  static void TearDownTestSuite() { fs::remove_all(HelpDirectory()); }

  void SetUp() override {
    WindowTest::SetUp();
    folder_ = fs::temp_directory_path() / ("session-test-" + std::to_string(getpid())) / "devodid";
    fs::remove_all(folder_.parent_path());
    SetStateFolder(folder_.string());
  }
  void TearDown() override {
    if (started_) Stop();
    SetStateFolder("");
    fs::remove_all(folder_.parent_path());
    EXPECT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 60000));
    WindowTest::TearDown();
  }

  void Start(LONG cx = 1024, LONG cy = 768) {
    TestSetScreenSize(cx, cy);
    TestSetHelpDirectories({HelpDirectory().string()});
    ASSERT_TRUE(StartShell(shell_));
    started_ = true;
    TestProcessEvents();
    const CalcFrames f = CalcFramesOf(shell_);
    keypad_ = WinWindowFromID(f.keypad, FID_CLIENT);
    display_ = WinWindowFromID(f.display, FID_CLIENT);
    tape_ = WinWindowFromID(f.tape, FID_CLIENT);
    memory_ = WinWindowFromID(f.memory, FID_CLIENT);
  }
  void Stop() {
    EndShell(shell_);
    started_ = false;
  }
  void Restart(LONG cx = 1024, LONG cy = 768) {
    Stop();
    Start(cx, cy);
  }

  void Keys(std::initializer_list<USHORT> ids) {
    for (USHORT id : ids)
      WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    TestProcessEvents();
  }
  std::string Shown() const { return WindowText(display_); }
  std::string Tape() const { return WindowText(WinWindowFromID(tape_, kTapeEditId)); }
  HWND Field(int reg) const { return WinWindowFromID(memory_, kMemoryFieldId + reg); }
  std::vector<std::string> Registers() const {
    std::vector<std::string> v;
    for (int i = 0; i < 10; ++i) v.push_back(WindowText(Field(i)));
    return v;
  }
  // The pels of the keypad's mode indicator.
  std::vector<LONG> Indicator() const {
    std::vector<LONG> px;
    for (LONG y = ScaleToY(228); y < ScaleToY(240); ++y)
      for (LONG x = ScaleToX(190); x < ScaleToX(210); ++x) px.push_back(TestPixel(keypad_, x, y));
    return px;
  }

  // Graphs a function from the keypad into the display.
  void GraphIt(const char* function, const char* start, const char* end, const char* by) {
    TestOnNextDialog([=](HWND dlg) {
      WinSetDlgItemText(dlg, kGraphFunctionField, function);
      WinSetDlgItemText(dlg, kGraphStartField, start);
      WinSetDlgItemText(dlg, kGraphEndField, end);
      WinSetDlgItemText(dlg, kGraphByField, by);
      TestPressButton(WinWindowFromID(dlg, kGraphItButton));
    });
    Keys({CMD_GRAPH});
  }
  // A drag out of the display released at a desktop point; returns the new frame.
  HWND DragTo(LONG deskX, LONG deskY) {
    POINTL origin{0, 0};
    WinMapWindowPoints(display_, HWND_DESKTOP, &origin, 1);
    const auto before = FramesOfClass(kGraphClass.name).size();
    TestMouse(display_, WM_BUTTON1DOWN, 20, 20);
    TestMouse(display_, WM_BUTTON1UP, deskX - origin.x, deskY - origin.y);
    TestProcessEvents();
    const auto frames = FramesOfClass(kGraphClass.name);
    return frames.size() > before ? frames.front() : 0;
  }
  static SWP Place(HWND frame) {
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    return swp;
  }
  static std::string Title(HWND frame) { return WindowText(frame); }

  fs::path StateFile() const { return SessionFile(folder_.string()); }
  fs::path BadFile() const { return SessionBadFile(folder_.string()); }
  void PutState(const std::string& bytes) {
    fs::create_directories(folder_);
    std::ofstream(StateFile(), std::ios::binary) << bytes;
  }

  fs::path folder_;
  ShellWindows shell_;
  bool started_ = false;
  HWND keypad_ = 0, display_ = 0, tape_ = 0, memory_ = 0;
};

TEST_F(SavedState, TheNextStartShowsWhatARunLeft) {
  Start();
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS, CMD_MEM_IN});
  TestPressButton(WinWindowFromID(memory_, kMemoryButtonId + 3));
  WinSetFocus(HWND_DESKTOP, Field(7));
  TestTypeText(Field(7), "1.5e3 typed");
  GraphIt("x^2", "-10", "10", "0.1");
  const HWND first = DragTo(300, 300);
  GraphIt("3*SIN(10*X)", "-30", "30", "0.05");
  const HWND second = DragTo(700, 420);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // The user moves the first one, draws a second function over it and zooms in, one notch.
  WinSetWindowPos(first, HWND_TOP, 40, 60, 0, 0, SWP_MOVE);
  const HWND firstClient = WinWindowFromID(first, FID_CLIENT);
  TestOnNextDialog([](HWND dlg) {
    WinSetDlgItemText(dlg, kGraphFunctionField, "sin(x)");
    TestPressButton(WinWindowFromID(dlg, kGraphAddButton));
  });
  TestDoubleClick(firstClient, 30, 30);
  TestProcessEvents();
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 30000));
  TestProcessEvents();
  auto pels = [](HWND client) {
    RECTL r{};
    WinQueryWindowRect(client, &r);
    std::vector<LONG> v;
    for (LONG y = 0; y < r.yTop; y += 3)
      for (LONG x = 0; x < r.xRight; x += 3) v.push_back(TestPixel(client, x, y));
    return v;
  };
  const std::vector<LONG> firstOriginal = pels(firstClient);
  TestWheel(firstClient, 100, 100, WHEEL_DELTA);
  Keys({CMD_HEX});
  TestProcessEvents();
  const std::string tape = Tape();
  const std::vector<std::string> registers = Registers();
  const std::vector<LONG> hexIndicator = Indicator();
  const std::string shown = Shown();
  EXPECT_EQ(shown, "13");
  const SWP firstPlace = Place(first), secondPlace = Place(second);
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 30000));
  TestProcessEvents();
  const HWND secondClient = WinWindowFromID(second, FID_CLIENT);
  RECTL rcl{};
  WinQueryWindowRect(secondClient, &rcl);
  std::vector<LONG> firstPels, secondPels;
  for (LONG y = 0; y < rcl.yTop; y += 3)
    for (LONG x = 0; x < rcl.xRight; x += 3) {
      firstPels.push_back(TestPixel(firstClient, x, y));
      secondPels.push_back(TestPixel(secondClient, x, y));
    }

  Restart();
  EXPECT_EQ(Tape(), tape);
  EXPECT_EQ(Lines(Tape()), (std::vector<std::string>{"12", "+ 7", "= 19.", "", "ƒ(x) = X^2",
                                                     "ƒ(x) = 3*SIN(10*X)"}));
  EXPECT_EQ(Registers(), registers);
  EXPECT_EQ(WindowText(Field(3)), "19.");
  EXPECT_EQ(WindowText(Field(7)), "1.5e3 typed");
  EXPECT_EQ(Shown(), shown);
  EXPECT_EQ(Indicator(), hexIndicator);
  // Two graph windows, the last one dragged out on top, where they were, drawn again.
  const std::vector<HWND> graphs = FramesOfClass(kGraphClass.name);
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(Title(graphs[0]), "ƒ(x) = 3*SIN(10*X)");
  EXPECT_EQ(Title(graphs[1]), "ƒ(x) = X^2; SIN(X)");
  for (const auto& [frame, place] : {std::pair{graphs[0], secondPlace}, {graphs[1], firstPlace}}) {
    const SWP now = Place(frame);
    EXPECT_EQ(std::vector<LONG>({now.x, now.y, now.cx, now.cy}),
              std::vector<LONG>({place.x, place.y, place.cx, place.cy}));
  }
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 30000));
  std::vector<LONG> firstNow, secondNow;
  for (LONG y = 0; y < rcl.yTop; y += 3)
    for (LONG x = 0; x < rcl.xRight; x += 3) {
      firstNow.push_back(TestPixel(WinWindowFromID(graphs[1], FID_CLIENT), x, y));
      secondNow.push_back(TestPixel(WinWindowFromID(graphs[0], FID_CLIENT), x, y));
    }
  EXPECT_EQ(firstNow, firstPels);
  EXPECT_EQ(secondNow, secondPels);
  // Its view came back as it was, and the original view with it.
  TestKeyStroke(WinWindowFromID(graphs[1], FID_CLIENT), 0, VK_HOME, 0);
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 30000));
  TestProcessEvents();
  EXPECT_EQ(pels(WinWindowFromID(graphs[1], FID_CLIENT)), firstOriginal);
  // The keypad has the keyboard once About is closed, as at every start.
  const std::vector<HWND> abouts = FramesOfClass(kAboutClass.name);
  const HWND about = abouts.empty() ? 0 : abouts[0];
  ASSERT_NE(about, 0u);
  TestKey(WinWindowFromID(about, FID_CLIENT), 13);
  TestProcessEvents();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);

  // The number is the last result: an operator goes on from it, a digit starts a new one.
  Keys({CMD_ADD, CMD_DIGIT_1, CMD_EQUALS});
  EXPECT_EQ(Shown(), "14");
  Keys({CMD_DIGIT_5});
  EXPECT_EQ(Shown(), "5");
}

TEST_F(SavedState, TheDecimalNumberIsTheLastResultAndClearingIsKept) {
  Start();
  Keys({CMD_DIGIT_2, CMD_MULTIPLY, CMD_DIGIT_4, CMD_EQUALS, CMD_MEM_IN});
  TestPressButton(WinWindowFromID(memory_, kMemoryButtonId));
  Keys({CMD_DIGIT_9});  // typed, not yet used
  Restart();
  EXPECT_EQ(Shown(), "9.");
  EXPECT_EQ(WindowText(Field(0)), "8.");
  Keys({CMD_ADD, CMD_DIGIT_1, CMD_EQUALS});
  EXPECT_EQ(Shown(), "10.");
  // TC and MC: an empty tape and blank registers are what the next start shows.
  Keys({CMD_TAPE_CLEAR, CMD_MEM_CLEAR});
  Restart();
  EXPECT_EQ(Tape(), "");
  EXPECT_EQ(Registers(), std::vector<std::string>(10, " "));
  EXPECT_EQ(Shown(), "10.");
}

TEST_F(SavedState, ChangesAreSavedWithinAboutASecondWithoutAnyKeyWaitingForIt) {
  Start();
  Keys({CMD_DIGIT_4, CMD_DIGIT_2});
  // The key has been handled; the state file comes a little later, from the writing thread.
  EXPECT_FALSE(fs::exists(StateFile()));
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadFile(StateFile()).find("display \"42\"") != std::string::npos; }, 5000));
  // Nothing changes, nothing is written.
  const auto written = fs::last_write_time(StateFile());
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  TestProcessEvents();
  EXPECT_EQ(fs::last_write_time(StateFile()), written);
  // Typing into the tape is a change of the tape, also where it keeps the length: the first
  // character typed over after a line was logged.
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  Keys({CMD_ADD});
  TestTypeText(edit, "note");
  ASSERT_TRUE(
      WaitUntil([&] { return ReadFile(StateFile()).find("note") != std::string::npos; }, 5000));
  Keys({CMD_DIGIT_1, CMD_ADD});
  WinSendMsg(edit, MLM_SETSEL, 0, 1);
  TestTypeText(edit, "X");
  Stop();
  Session saved;
  ASSERT_TRUE(LoadSession(folder_.string(), saved).restored);
  EXPECT_EQ(saved.tape, "X2\nnote\n+ 1\n= 43.\n\n") << saved.tape;
}

TEST_F(SavedState, ALongTapeComesBackWithinItsBoundNewestLinesFirst) {
  Session s;
  for (int i = 0; i < 120000; ++i) s.tape += "= " + std::to_string(i) + ".\n";
  PutState(FormatSession(s));
  Start();
  // At once: the newest lines, in view.
  const std::vector<std::string> first = Lines(Tape());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "= 119999.");
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  // Then the older ones above them, while keys go on.
  Keys({CMD_DIGIT_1, CMD_ADD});
  ASSERT_TRUE(WaitUntil([&] { return Lines(Tape()).size() >= 100000; }, 30000));
  const std::vector<std::string> all = Lines(Tape());
  EXPECT_LE(all.size(), 100001u);
  EXPECT_EQ(all.front(), "(Earlier lines were dropped.)");
  EXPECT_EQ(all[all.size() - 2], "= 119999.");
  EXPECT_EQ(all.back(), "1");
  // Between them the newest of the saved lines, none missing.
  EXPECT_EQ(all[1], "= " + std::to_string(120002 - all.size()) + ".");
  const LONG firstVisible = static_cast<LONG>(WinSendMsg(edit, MLM_QUERYFIRSTCHAR, 0, 0));
  EXPECT_GT(firstVisible, static_cast<LONG>(Tape().size()) - 400) << "the end stays in view";
  // What is kept is what the tape holds.
  Stop();
  Session saved;
  ASSERT_TRUE(LoadSession(folder_.string(), saved).restored);
  EXPECT_EQ(Lines(saved.tape), all);
}

TEST_F(SavedState, GraphWindowsComeBackWhollyOnAScreenThatShrank) {
  Start(1920, 1080);
  GraphIt("X", "-50", "50", "1");
  const HWND frame = DragTo(1850, 1000);
  ASSERT_NE(frame, 0u);
  WinSetWindowPos(frame, HWND_TOP, 1600, 780, 0, 0, SWP_MOVE);
  Restart(800, 600);
  const std::vector<HWND> graphs = FramesOfClass(kGraphClass.name);
  ASSERT_EQ(graphs.size(), 1u);
  const SWP place = Place(graphs[0]);
  EXPECT_EQ(place.cx, ScaleToX(kGraphWidth));
  EXPECT_EQ(place.cy, ScaleToY(kGraphHeight));
  EXPECT_EQ(place.x + place.cx, 800);
  EXPECT_EQ(place.y + place.cy, 600);
}

TEST_F(SavedState, BadStateFilesStartCleanSayItOnceAndAreKeptAside) {
  Session s;
  s.tape = "12\n+ 7\n= 19.\n";
  s.registers[2] = "5.";
  const std::string good = FormatSession(s);
  struct Case {
    const char* what;
    std::string bytes;
    bool overLarge;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"truncated", good.substr(0, good.size() - 8), false},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0",
                   12),
       false},
      {"over-large", "DEVOdid state 1\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PutState(k.bytes);
    if (k.overLarge) fs::resize_file(StateFile(), kSessionFileMax + 1);
    CaughtStderr err;
    Start();
    const std::string said = err.Release();
    EXPECT_EQ(Said(said), 1) << said;
    EXPECT_NE(said.find("DEVOdid: the saved state"), std::string::npos) << said;
    EXPECT_EQ(Tape(), "");
    EXPECT_EQ(Registers(), std::vector<std::string>(10, ""));
    EXPECT_TRUE(fs::exists(BadFile()));
    EXPECT_EQ(fs::file_size(BadFile()), k.overLarge ? kSessionFileMax + 1 : k.bytes.size());
    // The run saves as any other.
    Keys({CMD_DIGIT_3});
    Stop();
    Session again;
    ASSERT_TRUE(LoadSession(folder_.string(), again).restored);
    EXPECT_EQ(again.display, "3");
    fs::remove(StateFile());
  }
}

TEST_F(SavedState, ANewerStateIsNeitherReadNorWrittenOver) {
  const std::string newer = "DEVOdid state 9\nmode HEX\nsomething to come\nend\n";
  PutState(newer);
  CaughtStderr err;
  Start();
  const std::string said = err.Release();
  EXPECT_EQ(Said(said), 1) << said;
  EXPECT_NE(said.find("newer"), std::string::npos) << said;
  Keys({CMD_DIGIT_3, CMD_ADD});
  Stop();
  EXPECT_EQ(ReadFile(StateFile()), newer);
  EXPECT_FALSE(fs::exists(BadFile()));
}

TEST_F(SavedState, WithoutAStateFolderNothingIsReadOrWritten) {
  // What --fresh sets: no folder.
  Session s;
  s.tape = "kept\n";
  PutState(FormatSession(s));
  const std::string before = ReadFile(StateFile());
  SetStateFolder("");
  Start();
  EXPECT_EQ(Tape(), "");
  Keys({CMD_DIGIT_3, CMD_ADD});
  Stop();
  EXPECT_EQ(ReadFile(StateFile()), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// The installed program with and without --fresh, as a user starts it: a damaged state file is
// set aside and said in one line, or left as it is.
TEST(SavedStateProgram, FreshNeitherReadsNorWritesTheState) {
  const fs::path home = fs::temp_directory_path() / ("session-fresh-" + std::to_string(getpid()));
  fs::remove_all(home);
  const fs::path folder = home / "state" / "devodid";
  fs::create_directories(folder);
  fs::create_directories(home / "programs");
  auto run = [&](bool fresh, const std::function<bool()>& until) {
    std::ofstream(SessionFile(folder.string()), std::ios::binary) << "DEVOdid state 1\nmode";
    const fs::path err = home / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDERR_FILENO);
      const std::string programs = (home / "programs").string();
      const char* args[] = {DEVODID_EXECUTABLE, fresh ? "--fresh" : "--", programs.c_str(),
                            nullptr};
      ::execv(DEVODID_EXECUTABLE, const_cast<char**>(args));
      ::_exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    while (!until() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return ReadFile(err);
  };
  const fs::path bad = SessionBadFile(folder.string());
  const auto started = std::chrono::steady_clock::now();
  // Until the file is set aside and said so.
  const std::string said =
      run(false, [&] { return fs::exists(bad) && Said(ReadFile(home / "err.txt")) > 0; });
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(fs::exists(bad));
  EXPECT_EQ(Said(said), 1) << said;
  fs::remove(bad);
  // As long again and a second more: it would have said it by then.
  const auto until = std::chrono::steady_clock::now() + took + std::chrono::seconds(1);
  const std::string quiet = run(true, [&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(ReadFile(SessionFile(folder.string())), "DEVOdid state 1\nmode");
  EXPECT_EQ(Said(quiet), 0) << quiet;
  fs::remove_all(home);
}

}  // namespace
