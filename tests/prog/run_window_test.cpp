// Program runs through the real run window: a runner thread per run, output and input through
// the window's controls, the boxes of failed runs, and stopping a run that would not end.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "platform/os/dos.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "tests/gui_test.h"
#include "tests/resources/help_text.h"
#include "windows/prog/runner.h"

namespace {

class RunWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "devodid-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    TestSetScreenSize(640, 480);
    ASSERT_TRUE(InitShell(shell_));
  }
  void TearDown() override {
    // Every runner has ended before the windows go.
    EXPECT_TRUE(StopProgramRun(5000));
    EndShell(shell_);
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    WindowTest::TearDown();
  }

  // Starts a run of the text; returns the run window's client.
  HWND Run(const std::string& text, const std::string& title = "Test") {
    std::ofstream("T.PGM", std::ios::binary) << text;
    StartProgramRun("T.PGM", title);
    const HWND frame = FindRunWindow();
    return frame != 0 ? WinWindowFromID(frame, FID_CLIENT) : 0;
  }
  static std::string Output(HWND client) {
    return WindowText(WinWindowFromID(client, kRunOutputId));
  }
  static HWND Field(HWND client) { return WinWindowFromID(client, kRunInputId); }
  static HWND Done(HWND client) { return WinWindowFromID(client, kRunDoneId); }
  static bool WaitDone(HWND client) {
    return WaitUntil([&] { return Done(client) != 0; });
  }
  static void Type(HWND client, const char* text) {
    TestTypeText(Field(client), text);
    TestKey(Field(client), 13);
  }
  // Types the text and presses Enter until the run has taken it: Enter before the run asks for
  // input does nothing.
  static bool Answer(HWND client, const char* text) {
    TestTypeText(Field(client), text);
    auto taken = [&] { return Field(client) == 0 || WinQueryWindowTextLength(Field(client)) == 0; };
    return WaitUntil([&] {
      // Looked at first: an Enter after the text was taken would answer the next read.
      if (taken()) return true;
      TestKey(Field(client), 13);
      TestProcessEvents();
      return taken();
    });
  }
  static void PressDone(HWND client) {
    TestPressButton(Done(client));
    TestProcessEvents();
  }

  ShellWindows shell_;
  std::filesystem::path old_, dir_;
};

TEST_F(RunWindow, FactorialReadsWritesAndEnds) {
  const HWND client =
      Run("* factorial of a number\nCLRS\nWD Enter a number:\nRD R1\nMOV R2, 1\n:loop\n"
          "JL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2\nHALT");
  ASSERT_NE(client, 0u);
  char title[64] = {};
  WinQueryWindowText(WinQueryWindow(client, QW_PARENT), sizeof title, title);
  EXPECT_STREQ(title, "Running: Test");
  ASSERT_TRUE(WaitUntil([&] { return Output(client) == "Enter a number:\n"; }));
  ASSERT_TRUE(Answer(client, "5"));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "Enter a number:\n120.\n");
  EXPECT_EQ(Field(client), 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Done(client));
  EXPECT_TRUE(ProgramRunning());
  PressDone(client);
  EXPECT_FALSE(ProgramRunning());
  EXPECT_TRUE(TestMessageBoxes().empty());
}

TEST_F(RunWindow, EnterWhileNoInputIsAwaitedLeavesTheTextForTheNextRead) {
  const HWND client = Run("RD R1\nWD R1\nHALT");
  ASSERT_NE(client, 0u);
  // Typed before the run has asked for input: Enter does nothing yet.
  Type(client, "42");
  TestProcessEvents();
  EXPECT_EQ(Output(client), "");
  EXPECT_EQ(Done(client), 0u);
  ASSERT_TRUE(Answer(client, ""));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "42.\n");
}

TEST_F(RunWindow, AnEmptyClipboardPastesNothingIntoTheInput) {
  const HWND client = Run("RD R1\nWD R1\nHALT");
  ASSERT_NE(client, 0u);
  TestTypeText(Field(client), "7");
  TestEmptyClipboard();
  TestKeyStroke(Field(client), 'v', 0, KC_CTRL);
  TestKeyStroke(Field(client), 0, VK_INSERT, KC_SHIFT);
  EXPECT_EQ(WindowText(Field(client)), "7");
  ASSERT_TRUE(Answer(client, ""));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "7.\n");
}

TEST_F(RunWindow, ReadTakesTwentyNineCharacters) {
  const HWND client = Run("RD R1\nWD R1\nRD R2\nWD R2\nHALT");
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(Answer(client, "1234567890123456789012345678901234567890"));
  ASSERT_TRUE(WaitUntil([&] { return Output(client) == "1.23456789012346e+028\n"; }));
  EXPECT_EQ(WinQueryWindowTextLength(Field(client)), 0);
  ASSERT_TRUE(Answer(client, "abc"));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "1.23456789012346e+028\n97.\n");
}

TEST_F(RunWindow, OutputInOrderAndClearStartsAtTheTop) {
  const HWND client = Run(":L\nADD R1, 1\nWD R1\nJL R1, 30, L\nHALT");
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(WaitDone(client));
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += std::to_string(i) + ".\n";
  EXPECT_EQ(Output(client), thirty);
  PressDone(client);

  const HWND cleared = Run("WD a\nWD b\nCLRS\nWD c\nWD d");
  ASSERT_NE(cleared, 0u);
  ASSERT_TRUE(WaitDone(cleared));
  EXPECT_EQ(Output(cleared), "c\nd\n");
}

TEST_F(RunWindow, AChattyProgramLeavesItsNewestLinesWhichSaveOutputWrites) {
  constexpr int kWritten = 300000;
  const HWND client = Run(":L\nADD R1, 1\nWD R1\nJL R1, " + std::to_string(kWritten) + ", L");
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(WaitUntil([&] { return Done(client) != 0; }, 600000));
  const std::string shown = Output(client);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t end = shown.find('\n', at);
    lines.push_back(shown.substr(at, end - at));
    at = end == std::string::npos ? shown.size() : end + 1;
  }
  EXPECT_LE(lines.size(), static_cast<std::size_t>(kScrollbackLines));
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.front(), kLinesDroppedLine);
  // The newest lines, none missing.
  const int first = kWritten - static_cast<int>(lines.size()) + 2;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i] != std::to_string(first + static_cast<int>(i) - 1) + ".") {
      ADD_FAILURE() << "line " << i << ": " << lines[i];
      break;
    }
  EXPECT_TRUE(HelpQuotes(2001, std::string("\"") + kLinesDroppedLine + "\""));

  TestContextMenu(WinWindowFromID(client, kRunOutputId), 10, 10);
  const std::vector<std::string> items = TestOpenMenuItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Save Output As...");
  EXPECT_TRUE(HelpQuotes(2001, "**" + items.back() + "**"));
  const std::filesystem::path file = dir_ / "output ƒ.txt";
  TestQueueFileDialogAnswer(file.string());
  ASSERT_TRUE(TestChooseMenuItem("Save Output As..."));
  TestProcessEvents();
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}) == shown);
  EXPECT_TRUE(TestMessageBoxes().empty());
}

TEST_F(RunWindow, FailedRunsShowTheirBoxes) {
  struct Case {
    const char* program;
    std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
    bool doneBeforeLastBox;
    const char* output;  // ending with the line that failed
    const char* helpSays;
  };
  const Case cases[] = {
      {"WD x\r\n\r\nFOO R1",
       {{"Program Parse Error", "FOO is an invalid function."}},
       false,
       "Line 3.\n",
       ""},
      {"WD x\nADD R20, 1",
       {{"Program run error", "20 is an invalid register number."}, {"Invalid register", ""}},
       true,
       "x\nLine 2.\n",
       "A second box, **Invalid register**, follows; close it too."},
      {"WD x\n* jump\nJ NOWHERE",
       {{"This label does not exist", "NOWHERE"}},
       true,
       "x\nLine 3.\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_TRUE(HelpQuotes(2001, c.helpSays));
    TestClearMessageBoxes();
    HWND client = 0;
    bool doneAtLastBox = false;
    size_t shown = 0;
    // The last box stays open a while: Done comes while it is open, or not at all.
    TestSetMessageBoxHandler([&](const MessageBoxRecord&) {
      if (++shown == c.boxes.size())
        doneAtLastBox = WaitUntil([&] { return Done(client) != 0; }, 300);
      return MBID_CANCEL;
    });
    client = Run(c.program);
    ASSERT_NE(client, 0u);
    ASSERT_TRUE(WaitUntil([&] { return TestMessageBoxes().size() == c.boxes.size(); }));
    ASSERT_TRUE(WaitDone(client));
    const auto boxes = TestMessageBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, c.boxes[i].first);
      EXPECT_EQ(boxes[i].text, c.boxes[i].second);
      EXPECT_EQ(boxes[i].style, MB_CANCEL | MB_ICONHAND | MB_MOVEABLE);
      EXPECT_TRUE(boxes[i].fromWorker);
    }
    EXPECT_EQ(doneAtLastBox, c.doneBeforeLastBox);
    EXPECT_EQ(Output(client), c.output);
    EXPECT_TRUE(HelpQuotes(2001, "its last line names the line of the file"));
    EXPECT_TRUE(StopProgramRun(5000));
    PressDone(client);
    TestSetMessageBoxHandler(nullptr);
  }
}

// Only the input field's grey hint tells a program that computes from one that waits at RD: the
// field stays editable, so that typing ahead works while the program computes.
TEST_F(RunWindow, TheFieldsHintTellsComputingFromWaiting) {
  constexpr char kRunning[] = "Running...";
  constexpr char kWaiting[] = "Type a value and press Enter";
  TestRecordAnnouncements(true);
  const HWND client = Run("WD go\nRD R1\n:L\nJ L");
  ASSERT_NE(client, 0u);
  EXPECT_EQ(TestPlaceholderText(Field(client)), kRunning);
  ASSERT_TRUE(WaitUntil([&] { return TestPlaceholderText(Field(client)) == kWaiting; }));
  EXPECT_EQ(TestAccessibleDescription(Field(client)), kWaiting);
  ASSERT_TRUE(Answer(client, "5"));
  ASSERT_TRUE(WaitUntil([&] { return TestPlaceholderText(Field(client)) == kRunning; }));
  // Still computing a while later, and what is typed meanwhile stays for the next read.
  TestWaitUntil([] { return false; }, 100);
  EXPECT_EQ(TestPlaceholderText(Field(client)), kRunning);
  EXPECT_EQ(TestAccessibleDescription(Field(client)), kRunning);
  TestTypeText(Field(client), "7");
  TestKey(Field(client), 13);
  TestProcessEvents();
  EXPECT_EQ(WindowText(Field(client)), "7");
  EXPECT_EQ(TestAnnouncements(), (std::vector<std::string>{kRunning, kWaiting, kRunning}));
  TestRecordAnnouncements(false);
  for (const char* quote : {"**Running...**", "**Type a value and press Enter**"})
    EXPECT_TRUE(HelpQuotes(2001, quote)) << quote;
  EXPECT_TRUE(StopProgramRun(5000));
  ASSERT_TRUE(WaitDone(client));
}

TEST_F(RunWindow, HaltFirstEndsWithAnEmptyArea) {
  const HWND client = Run("HALT\nWD never");
  ASSERT_NE(client, 0u);
  EXPECT_EQ(TestAccessibleText(Field(client), false), "Program input");
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "");
  EXPECT_EQ(TestAccessibleText(WinWindowFromID(client, kRunOutputId), false), "Program output");
}

TEST_F(RunWindow, ResizingLaysOutAndRefocusesTheField) {
  const HWND client = Run("RD R1\nHALT");
  ASSERT_NE(client, 0u);
  const HWND frame = WinQueryWindow(client, QW_PARENT);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(client, kRunOutputId));
  TestUserResize(frame, 400, 360);
  RECTL rcl{};
  WinQueryWindowRect(client, &rcl);
  SWP output{}, field{};
  WinQueryWindowPos(WinWindowFromID(client, kRunOutputId), &output);
  WinQueryWindowPos(Field(client), &field);
  EXPECT_EQ(output.x, 5);
  EXPECT_EQ(output.y, 33);
  EXPECT_EQ(output.cx, rcl.xRight - 11);
  EXPECT_EQ(output.cy, rcl.yTop - 39);
  EXPECT_EQ(field.x, 7);
  EXPECT_EQ(field.y, 8);
  EXPECT_EQ(field.cx, rcl.xRight - 14);
  EXPECT_EQ(field.cy, 16);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Field(client));
}

// Tab and Shift+Tab between the output and the input field (the output keeps no Tab: it can not
// be typed into); the output is read by the keys, Ctrl+A Ctrl+C copy it, and Shift+F10 opens its
// menu. After the run Done has the keyboard, and Enter presses it.
TEST_F(RunWindow, TabGoesBetweenTheOutputAndTheField) {
  const HWND client = Run("WD one\nRD R1\nWD two\nHALT");
  ASSERT_NE(client, 0u);
  const HWND output = WinWindowFromID(client, kRunOutputId);
  ASSERT_TRUE(WaitUntil([&] { return Output(client) == "one\n"; }));
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), Field(client));
  TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), output);
  TestKeyToFocus('a', 0, KC_CTRL);
  TestKeyToFocus('c', 0, KC_CTRL);
  EXPECT_EQ(TestClipboardText(), "one\n");
  TestKeyToFocus(0, VK_F1 + 9, KC_SHIFT);
  const std::vector<std::string> items = TestOpenMenuItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Save Output As...");
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Field(client));
  ASSERT_TRUE(Answer(client, "7"));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Done(client));
  EXPECT_NE(TestFocusRing().xRight, 0) << "the ring on Done";
  TestKeyToFocus(13);
  EXPECT_EQ(FindRunWindow(), 0u);
}

TEST_F(RunWindow, DoneClosesAndANewRunCanStart) {
  const std::string longTitle(100, 't');
  const HWND client = Run("WD first", longTitle);
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(WaitDone(client));
  // A title past the old 79-character search still gets its output.
  EXPECT_EQ(Output(client), "first\n");
  PressDone(client);
  EXPECT_EQ(FindRunWindow(), 0u);
  const HWND again = Run("WD second");
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(WaitDone(again));
  EXPECT_EQ(Output(again), "second\n");
}

TEST_F(RunWindow, StoppingARunawayLoopOrAWaitingReadOrAPausedRun) {
  struct Case {
    const char* program;
    bool escape;
    bool paused = false;  // stopped while paused
  };
  for (const Case& c :
       {Case{"WD go\n:L\nADD R1, 1\nJ L", false}, Case{"WD go\nRD R1\nWD never", true},
        Case{"WD go\n:L\nJ L", true, true}, Case{"WD go\n:L\nADD R1, 1\nJ L", false, true}}) {
    SCOPED_TRACE(c.program);
    TestClearMessageBoxes();
    const HWND client = Run(c.program);
    ASSERT_NE(client, 0u);
    ASSERT_TRUE(WaitUntil([&] { return Output(client) == "go\n"; }));
    if (c.paused) {
      TestKeyStroke(Field(client), 0, VK_F6, 0);
      ASSERT_TRUE(WaitUntil([&] { return TestPlaceholderText(Field(client)) == "Paused"; }));
    }
    auto close = [&] {
      if (c.escape)
        TestKey(Field(client), 27);
      else
        WinPostMsg(client, WM_CLOSE, 0, 0);
      TestProcessEvents();
    };
    // No: the program goes on.
    TestQueueMessageBoxAnswer(MBID_NO);
    close();
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "Stop this program?");
    EXPECT_TRUE(HelpQuotes(2001, "**" + TestMessageBoxes()[0].text + "**"));
    EXPECT_EQ(TestMessageBoxes()[0].style, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
    EXPECT_EQ(Done(client), 0u);
    // Yes: it stops, says so, and the window waits for Done.
    TestQueueMessageBoxAnswer(MBID_YES);
    close();
    ASSERT_TRUE(WaitDone(client));
    EXPECT_EQ(Output(client), "go\nStopped.\n");
    EXPECT_TRUE(HelpQuotes(2001, "writes `Stopped.` below the program's output"));
    EXPECT_TRUE(StopProgramRun(5000));
    // Closed again after the end, it goes without a question.
    WinPostMsg(client, WM_CLOSE, 0, 0);
    TestProcessEvents();
    EXPECT_FALSE(ProgramRunning());
    EXPECT_EQ(TestMessageBoxes().size(), 2u);
  }
}

std::string Where(HWND client) {
  return WindowText(WinWindowFromID(client, kRunWhereId));
}

std::string RegisterShown(HWND client, int i) {
  return WindowText(WinWindowFromID(client, static_cast<USHORT>(kRunRegisterId + i)));
}

// The value a register's row shows ("*R1   5." is R1, changed, 5.).
double RegisterValue(HWND client, int i) {
  const std::string row = RegisterShown(client, i);
  return std::stod(row.substr(row.rfind(' ') + 1));
}

// F6 pauses a program that runs without end at once, where it is; F5 lets it go on. The panel
// beside the output shows the line it paused before and its registers, and the output keeps
// its width; the output's menu offers what F6, F10 and F5 do.
TEST_F(RunWindow, PauseAndContinueARunawayLoop) {
  const HWND client = Run("WD go\n:L\nADD R1, 1\nJ L");
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(WaitUntil([&] { return Output(client) == "go\n"; }));
  const HWND output = WinWindowFromID(client, kRunOutputId);
  SWP before{};
  WinQueryWindowPos(output, &before);
  EXPECT_EQ(WinWindowFromID(client, kRunWhereId), 0u);
  auto paused = [&] {
    return WaitUntil([&] { return TestPlaceholderText(Field(client)) == "Paused"; });
  };
  // "go" shows once WD is answered, which can be before the first ADD: give the loop time to
  // run, or the pause may come before any change.
  TestWaitUntil([] { return false; }, 50);

  const auto asked = std::chrono::steady_clock::now();
  TestKeyStroke(Field(client), 0, VK_F6, 0);
  ASSERT_TRUE(paused());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
  EXPECT_EQ(Where(client), "Paused at line 3:");
  EXPECT_EQ(WindowText(WinWindowFromID(client, kRunLineId)), "ADD R1, 1");
  const double first = RegisterValue(client, 1);
  EXPECT_GT(first, 0.0);
  EXPECT_EQ(RegisterShown(client, 1).front(), '*');
  EXPECT_EQ(RegisterShown(client, 0), " R0   0.");
  EXPECT_EQ(RegisterShown(client, 19), " R19  0.");
  // Paused, it stays where it is.
  TestWaitUntil([] { return false; }, 50);
  EXPECT_EQ(RegisterValue(client, 1), first);
  SWP after{}, panel{};
  WinQueryWindowPos(output, &after);
  WinQueryWindowPos(WinWindowFromID(client, kRunRegisterId + 19), &panel);
  RECTL rcl{};
  WinQueryWindowRect(client, &rcl);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_GT(panel.x, after.x + after.cx);
  EXPECT_LE(panel.x + panel.cx, rcl.xRight);
  EXPECT_GE(panel.y, after.y);
  EXPECT_TRUE(TestOnScreen(WinQueryWindow(client, QW_PARENT)));

  // Shift+F10 in the output is its menu, not a step: the output's own items, then what a paused
  // run can be asked. Its Continue lets the run go on.
  WinSetFocus(HWND_DESKTOP, output);
  TestKeyToFocus(0, VK_F10, KC_SHIFT);
  const std::vector<std::string> items = TestOpenMenuItems();
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
            (std::vector<std::string>{"Step\tF10", "Continue\tF5", "Save Output As..."}));
  EXPECT_EQ(TestPlaceholderText(Field(client)), "Paused");
  ASSERT_TRUE(TestChooseMenuItem("Continue\tF5"));
  TestProcessEvents();
  EXPECT_EQ(TestPlaceholderText(Field(client)), "Running...");
  TestWaitUntil([] { return false; }, 20);
  // While it runs, the menu's Pause: further on, the register changed again.
  TestContextMenu(output, 10, 10);
  ASSERT_TRUE(TestChooseMenuItem("Pause\tF6"));
  ASSERT_TRUE(paused());
  const double second = RegisterValue(client, 1);
  EXPECT_GT(second, first);
  EXPECT_EQ(RegisterShown(client, 1).front(), '*');
  EXPECT_EQ(RegisterShown(client, 0).front(), ' ');
  // F10: one instruction, ADD.
  WinSetFocus(HWND_DESKTOP, Field(client));
  TestKeyStroke(Field(client), 0, VK_F10, 0);
  ASSERT_TRUE(WaitUntil([&] { return Where(client) == "Paused at line 4:"; }));
  EXPECT_EQ(RegisterValue(client, 1), second + 1);
  TestKeyStroke(Field(client), 0, VK_F5, 0);
  EXPECT_EQ(TestPlaceholderText(Field(client)), "Running...");
  for (const char* quote : {"**F6**", "**F5**", "**F10**", "**Pause**", "**Paused**"})
    EXPECT_TRUE(HelpQuotes(2001, quote)) << quote;
  EXPECT_TRUE(StopProgramRun(5000));
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "go\nStopped.\n");
}

// Stepped from the start, a run takes input and writes as usual, and F10 and F5 do nothing
// while it computes or waits.
TEST_F(RunWindow, AStepReadsAndWritesAsUsual) {
  std::ofstream("T.PGM", std::ios::binary) << "RD R1\nWD R1\nHALT";
  StartProgramRun("T.PGM", "Test", nullptr, RunOptions{.paused = true});
  const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(WaitUntil([&] { return Where(client) == "Paused at line 1:"; }));
  EXPECT_EQ(TestPlaceholderText(Field(client)), "Paused");
  TestKeyStroke(Field(client), 0, VK_F10, 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return TestPlaceholderText(Field(client)) == "Type a value and press Enter"; }));
  TestKeyStroke(Field(client), 0, VK_F10, 0);
  TestKeyStroke(Field(client), 0, VK_F5, 0);
  TestProcessEvents();
  EXPECT_EQ(TestPlaceholderText(Field(client)), "Type a value and press Enter");
  ASSERT_TRUE(Answer(client, "7"));
  ASSERT_TRUE(WaitUntil([&] { return Where(client) == "Paused at line 2:"; }));
  EXPECT_EQ(RegisterShown(client, 1), "*R1   7.");
  TestKeyStroke(Field(client), 0, VK_F10, 0);
  ASSERT_TRUE(WaitUntil([&] { return Where(client) == "Paused at line 3:"; }));
  EXPECT_EQ(Output(client), "7.\n");
  EXPECT_EQ(RegisterShown(client, 1), " R1   7.");
  TestKeyStroke(Field(client), 0, VK_F10, 0);
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "7.\n");
  EXPECT_EQ(Where(client), "Last paused at line 3:");
}

}  // namespace
