/*
 * Runs the calculator's shell on a simulated screen and checks what can be seen of it: window
 * placement, titles, drawn text, fonts, help, message boxes and shutdown. The fixture sets the
 * screen size and help directory, opens the windows and lets queued events run before a test looks
 * at them. A test that needs several screen sizes ends the shell and starts it again within its
 * loop. Help state, message boxes and scale factors are shared by the process, so the tests clear
 * or reset them where a leftover would blur the result. Two plain tests, for keeping frames on the
 * screen and for memory blocks, need no running shell.
 */
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/os/dos.h"
#include "platform/pm.h"
#include "platform/testing/testing.h"
#include "shell/about.h"
#include "shell/help.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/gui_test.h"
#include "windows/calc/windows.h"

namespace {

namespace fs = std::filesystem;

// A help library with the five panels, so that start-up finds one.
fs::path HelpDirectory() {
  // The static makes the library once, on the first call; later calls only return its path. The
  // directory therefore has to survive from test to test.
  static const fs::path dir = [] {
    std::string panels = "A help library for the shell's tests.\n";
    for (int id = 2000; id <= 2004; ++id) {
      const std::string n = std::to_string(id);
      panels += "@panel " + n + " Panel " + n + "\nText.\n";
    }
    return WriteHelpLibrary("devodid-shell-test", panels);
  }();
  return dir;
}

class Shell : public WindowTest {
 protected:
  // Removal waits until the last test of the suite, since the tests share the one directory.
  static void TearDownTestSuite() { fs::remove_all(HelpDirectory()); }

  // Screen size and help directories come first because start-up places the windows and opens help
  // by them. A failed assertion leaves only this function, with started_ still false, so TearDown
  // does not end a shell that never came up.
  void Start(LONG cx, LONG cy, PFNWP keypadProc = nullptr,
             const fs::path& helpDirectory = HelpDirectory()) {
    TestSetScreenSize(cx, cy);
    TestSetHelpDirectories({helpDirectory.string()});
    if (keypadProc == nullptr) {
      ASSERT_TRUE(StartShell(shell_));
    } else {
      // The keypad's class with another procedure, registered before the windows are made.
      ASSERT_TRUE(InitShell(shell_));
      // A copy keeps the rest of the class as the shell defines it, so only the procedure differs.
      // The registration needs the anchor block that InitShell provides, and must precede
      // OpenShellWindows, which creates the keypad.
      WindowClass keypad = kKeypadClass;
      keypad.proc = keypadProc;
      RegisterWindowClass(shell_.hab, keypad);
      OpenShellWindows(shell_);
    }
    started_ = true;
    // Delivers what start-up left in the queue, so that tests see the settled state.
    TestProcessEvents();
  }

  // The shell's windows go before the base fixture takes down what they rest on.
  void TearDown() override {
    if (started_) EndShell(shell_);
    WindowTest::TearDown();
  }

  static HWND Client(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }

  // The position is relative to the parent and counted from its bottom left corner, as
  // Presentation Manager does.
  static PixelRect Placement(HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return {swp.x, swp.y, swp.cx, swp.cy};
  }

  static std::string Title(HWND hwnd) {
    // Holds 255 characters and the terminator; a longer title would come back cut short.
    char text[256] = {};
    WinQueryWindowText(hwnd, sizeof text, text);
    return text;
  }

  // Walks the desktop's immediate children and counts exact title matches. The enumeration handle
  // has to be closed after the walk.
  static int CountTopLevel(const std::string& title) {
    int n = 0;
    HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
    while (HWND hwnd = WinGetNextWindow(henum)) n += Title(hwnd) == title;
    WinEndEnumWindows(henum);
    return n;
  }

  ShellWindows shell_;
  // True while there is a shell for TearDown to end. A test that calls EndShell itself must clear
  // it, or the shell would be ended twice.
  bool started_ = false;
};

// Expected rectangles for one screen size, each as x, y, width, height. At 800x600 the keypad ends
// at 212 + 371 = 583, so the tape starts there and keeps 800 - 583 = 217 pels; the registers get
// the 212 pels left of the keypad.
struct ScreenCase {
  LONG cx, cy;
  PixelRect keypad, display, tape, memory, about, aboutOk;
};

// Widths follow ScaleX, heights ScaleY; the display is placed inside the keypad client and the
// OK button inside the About client. The tape and the registers stand clear of the keypad: the
// tape from the keypad's right edge, narrowed to the screen; the registers moved to the screen's
// left edge and narrowed to end where the keypad begins.
const ScreenCase kScreens[] = {
    {640,
     480,
     {170, 15, 297, 450},
     {45, 257, 200, 156},
     {467, 150, 173, 300},
     {0, 170, 170, 296},
     {100, 100, 300, 200},
     {125, 10, 40, 20}},
    {800,
     600,
     {212, 18, 371, 562},
     {56, 321, 250, 195},
     {583, 187, 217, 375},
     {0, 212, 212, 370},
     {125, 125, 375, 250},
     {156, 12, 50, 25}},
    {1280,
     1024,
     {340, 32, 594, 960},
     {90, 548, 400, 332},
     {934, 320, 346, 640},
     {0, 362, 340, 631},
     {200, 213, 600, 426},
     {250, 21, 80, 42}},
};

// With y counted upwards, a frame at 700 that is 200 wide moves to 800 - 200 = 600. When a frame
// cannot fit, its left edge and its top win: 700 high on a screen of 600 gives y = 600 - 700 =
// -100, which keeps the title bar in reach.
TEST(KeepOnWorkArea, MovesAFrameJustFarEnoughToLieWhollyOnTheScreen) {
  TestSetScreenSize(800, 600);
  struct Case {
    const char* what;
    LONG x, y, cx, cy;
    LONG toX, toY;
  };
  const Case cases[] = {
      {"on the screen stays", 100, 50, 200, 150, 100, 50},
      {"past the right edge", 700, 50, 200, 150, 600, 50},
      {"past the top", 100, 500, 200, 150, 100, 450},
      {"left of and below the screen", -40, -10, 200, 150, 0, 0},
      {"far out to the top right", 5000, 9000, 200, 150, 600, 450},
      {"wider than the screen: its left edge on it", 300, 50, 900, 150, 0, 50},
      {"taller than the screen: its top on it", 100, 20, 200, 700, 100, -100},
  };
  for (const Case& k : cases) {
    // KeepOnWorkArea changes x and y in place, so it works on copies of the table's values.
    LONG x = k.x, y = k.y;
    KeepOnWorkArea(x, y, k.cx, k.cy);
    EXPECT_EQ(x, k.toX) << k.what;
    EXPECT_EQ(y, k.toY) << k.what;
  }
  // This test has no fixture to clean up after it, so it resets the screen size itself.
  TestSetScreenSize(0, 0);
}

TEST_F(Shell, StartUpPlacesTheWindowsByTheScreen) {
  for (const ScreenCase& s : kScreens) {
    SCOPED_TRACE(testing::Message() << s.cx << "x" << s.cy);
    Start(s.cx, s.cy);
    const HWND about = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact);
    ASSERT_NE(about, 0u);
    EXPECT_EQ(Placement(CalcFramesOf(shell_).keypad), s.keypad);
    EXPECT_EQ(Placement(CalcFramesOf(shell_).display), s.display);
    EXPECT_EQ(Placement(CalcFramesOf(shell_).tape), s.tape);
    EXPECT_EQ(Placement(CalcFramesOf(shell_).memory), s.memory);
    EXPECT_EQ(Placement(about), s.about);
    EXPECT_EQ(Placement(WinWindowFromID(Client(about), kAboutOkId)), s.aboutOk);
    // The display is a child of the keypad's client, which is why its expected position is small
    // and why it has no id among the desktop's children below.
    EXPECT_EQ(WinQueryWindow(CalcFramesOf(shell_).display, QW_PARENT),
              Client(CalcFramesOf(shell_).keypad));
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 100), CalcFramesOf(shell_).keypad);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 200), CalcFramesOf(shell_).tape);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 300), CalcFramesOf(shell_).memory);
    for (HWND frame : {CalcFramesOf(shell_).keypad, CalcFramesOf(shell_).display,
                       CalcFramesOf(shell_).tape, CalcFramesOf(shell_).memory, about})
      EXPECT_TRUE(WinIsWindowVisible(frame));
    EXPECT_EQ(Title(CalcFramesOf(shell_).keypad), "DEVOdid");
    EXPECT_EQ(Title(CalcFramesOf(shell_).tape), "DEVOdid Ticker-Tape");
    EXPECT_EQ(Title(CalcFramesOf(shell_).memory), "DEVOdid Memory Regs");
    EXPECT_EQ(TestWindowClass(Client(CalcFramesOf(shell_).keypad)), "calc_body");
    EXPECT_EQ(TestWindowClass(Client(CalcFramesOf(shell_).display)), "calc_disp");
    EXPECT_EQ(TestWindowClass(Client(CalcFramesOf(shell_).tape)), "calc_tape");
    EXPECT_EQ(TestWindowClass(Client(CalcFramesOf(shell_).memory)), "calc_mem");
    // A message box during start-up means something went wrong; its text is put into the failure.
    for (const MessageBoxRecord& box : TestMessageBoxes())
      ADD_FAILURE() << box.caption << ": " << box.text;
    // The next round starts a new shell in the same shell_, so this one has to end first.
    EndShell(shell_);
    started_ = false;
  }
}

// Every lit pel of the About client lies in the text box of one of its lines, each line drawn
// at its height and centred.
TEST_F(Shell, AboutLinesLieAtTheirHeightsCentred) {
  // Heights are in design units from the bottom of the client; at 800x600 the line at 125 has its
  // baseline at 156 (156.25 cut).
  struct Line {
    double height;
    const char* text;
  };
  const Line lines[] = {{140, "DEVOdid"},
                        {125, "Version 1.3 - May.13.90"},
                        {100, "The Programmable graphing calculator"},
                        {85, "DEVOdid for Linux"},
                        {55, "Calculate - Graph - Program"}};
  for (const ScreenCase& s : {kScreens[0], kScreens[1]}) {
    SCOPED_TRACE(testing::Message() << s.cx << "x" << s.cy);
    Start(s.cx, s.cy);
    const HWND about = Client(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact));
    RECTL rcl{};
    WinQueryWindowRect(about, &rcl);
    // Used only to measure the lines; the pels examined are those the About window drew itself.
    const HPS hps = WinGetPS(about);
    for (const Line& line : lines) {
      POINTL box[TXTBOX_COUNT] = {};
      const LONG n = static_cast<LONG>(std::string(line.text).size());
      GpiQueryTextBox(hps, n, line.text, TXTBOX_COUNT, box);
      const LONG width = box[TXTBOX_BOTTOMRIGHT].x;
      // The same centring rule as the drawing code is expected to follow: half of the space the
      // text leaves free goes to its left.
      const LONG x0 = (rcl.xRight - width) / 2;
      const LONG baseline = ScaleToY(line.height);
      // The lit pels in the lower half of the line above its baseline (clear of the next line's
      // descenders), and the columns they span.
      LONG lit = 0, left = rcl.xRight, right = -1;
      // The starting values of left and right lie outside the client, so a line that was not drawn
      // fails the position checks too.
      for (LONG y = baseline; y < baseline + box[TXTBOX_TOPLEFT].y / 2; ++y)
        for (LONG x = 0; x < rcl.xRight; ++x)
          if (TestPixel(about, x, y) != TestColorRGB(CLR_BLACK)) {
            ++lit;
            left = std::min(left, x);
            right = std::max(right, x);
          }
      SCOPED_TRACE(line.text);
      EXPECT_GT(lit, 0);
      EXPECT_NEAR(left, x0, 3);
      EXPECT_NEAR(right, x0 + width, 6);  // the last glyph's side bearing
      // Nothing lit just below the topmost line's baseline: "DEVOdid" has no descenders.
      if (line.height == 140) {
        // Catches a line drawn too low, which the scan above the baseline could miss.
        for (LONG x = 0; x < rcl.xRight; ++x)
          EXPECT_EQ(TestPixel(about, x, baseline - 2), TestColorRGB(CLR_BLACK)) << x;
      }
    }
    WinReleasePS(hps);
    EndShell(shell_);
    started_ = false;
  }
}

// The field treated by ApplySmallFont is compared with a reference field given the font directly.
// On the larger screen the field must keep the font it had.
TEST_F(Shell, SmallFontOnlyOnSmallScreens) {
  for (const auto& [cx, cy, small] : {std::tuple{640, 480, true}, std::tuple{800, 600, false}}) {
    SCOPED_TRACE(cx);
    Start(cx, cy);
    const HWND client = Client(CalcFramesOf(shell_).tape);
    const HWND field = CreateEntryField(client, "1", 10, 10, 60, 12, 8001, 0);
    const HWND reference = CreateEntryField(client, "2", 10, 40, 60, 12, 8002, 0);
    // The length counts the terminator: six characters and the null make 7.
    WinSetPresParam(reference, PP_FONTNAMESIZE, 7, "8.Helv");
    const std::string before = TestFontOf(field);
    ApplySmallFont(field);
    EXPECT_EQ(TestFontOf(field), small ? TestFontOf(reference) : before);
    if (small) {
      // Without this the check above would prove nothing if the default font were already the
      // small one.
      EXPECT_NE(before, TestFontOf(reference));
    }
    EndShell(shell_);
    started_ = false;
  }
}

// Leaves everything to the default handling, so the frames made with it have a title and no
// behaviour of their own.
MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Shell, FindWindowByTitleComparesWholeTitles) {
  Start(640, 480);
  WinRegisterClass(shell_.hab, "test_plain", PlainProc, 0, 0);
  // The two long titles agree in their first 79 characters, so a search that compared only a
  // cut-off copy would confuse them. The prefix alone must match neither in exact mode.
  const std::string prefix(79, 'x');
  const std::string longA = prefix + "A long title";
  const std::string longB = prefix + "B long title";
  auto frame = [](const std::string& title) {
    HWND f = CreateFrameWithClient(HWND_DESKTOP, 0, kFlagsAbout, 0, "test_plain", nullptr);
    WinSetWindowText(f, title.c_str());
    return f;
  };
  const HWND running = frame("Running: Sums");
  const HWND bare = frame("Running:");
  const HWND a = frame(longA);
  const HWND b = frame(longB);
  struct Case {
    std::string text;
    int mode;
    HWND expected;
  };
  // An exact search must not settle for a window whose title merely begins with the text:
  // "Running:" has to find the bare window although "Running: Sums" begins the same way. A search
  // without a match gives 0.
  const Case cases[] = {
      {"Running:", kTitleExact, bare},
      {"Running: Sums", kTitleExact, running},
      {"Running: Sum", kTitleExact, 0},
      {"Sums", kTitleContains, running},
      {longA, kTitleExact, a},
      {longB, kTitleExact, b},
      {prefix, kTitleExact, 0},
      {"B long title", kTitleContains, b},
      {"DEVOdid Memory Regs", kTitleExact, CalcFramesOf(shell_).memory},
      {"Nothing like it", kTitleContains, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, c.text, c.mode), c.expected)
        << c.text << " mode " << c.mode;
  // Either of the two "Running:" windows contains the text; the search returns one of them.
  const HWND any = FindWindowByTitle(HWND_DESKTOP, "Running:", kTitleContains);
  EXPECT_TRUE(any == running || any == bare);
  for (HWND f : {running, bare, a, b}) WinDestroyWindow(f);
}

TEST_F(Shell, MissingHelpLibraryIsReportedAndTheCalculatorStarts) {
  // The directory does not exist, so creating help fails during start-up while the windows still
  // open.
  Start(640, 480, nullptr, HelpDirectory() / "absent");
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Help Terminated Due to Error");
  EXPECT_EQ(boxes[0].caption, "Help Creation Error");
  EXPECT_EQ(boxes[0].style, MB_OK | MB_MOVEABLE);
  EXPECT_EQ(boxes[0].id, 1u);
  EXPECT_EQ(boxes[0].owner, HWND_DESKTOP);
  EXPECT_EQ(HelpInstance, 0u);
  EXPECT_TRUE(WinIsWindowVisible(CalcFramesOf(shell_).keypad));
  EXPECT_NE(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), 0u);
  // Without a help instance the request must pass without opening a window.
  ShowHelpPanel(kHelpKeypad);
  TestProcessEvents();
  EXPECT_FALSE(TestHelpWindow().visible);
}

TEST_F(Shell, RefusedHelpInstanceIsReported) {
  Start(640, 480);
  // Start made a working instance. It is destroyed and the boxes are cleared, so that the one box
  // and the zero HelpInstance below can come only from the refused creation.
  DestroyHelp();
  TestClearMessageBoxes();
  // A window that no longer exists has no anchor block: the help manager refuses the instance.
  const HWND gone = CreateFrameWithClient(HWND_DESKTOP, 0, kFlagsAbout, 0, "calc_about", nullptr);
  // The client is looked up while its frame still exists; afterwards the frame could no longer
  // lead to it.
  const HWND goneClient = Client(gone);
  WinDestroyWindow(gone);
  CreateHelp(goneClient);
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Help Not Available");
  EXPECT_EQ(boxes[0].caption, "Help Creation Error");
  EXPECT_EQ(boxes[0].style, MB_OK | MB_MOVEABLE);
  EXPECT_EQ(HelpInstance, 0u);
}

// A line wider than the rectangle starts left of it, by half the excess.
TEST_F(Shell, WideLineIsCentredWithANegativeStart) {
  Start(640, 480);
  const HWND about = Client(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact));
  const HPS hps = WinGetPS(about);
  RECTL all{};
  WinQueryWindowRect(about, &all);
  // Wipes the window's own lines, so that the lit pels found later belong to the test line alone.
  WinFillRect(hps, &all, CLR_BLACK);
  const std::string text(40, 'M');
  POINTL box[TXTBOX_COUNT] = {};
  GpiQueryTextBox(hps, static_cast<LONG>(text.size()), text.c_str(), TXTBOX_COUNT, box);
  const LONG width = box[TXTBOX_BOTTOMRIGHT].x;
  // Odd on purpose of the arithmetic: a width of 100 gives (41 - 100) / 2 = -29, where rounding
  // down would give -30.
  const RECTL narrow{0, 0, 41, 200};
  // Makes the text at least 62 wide, so the start lies at -10 or further left and is clearly
  // negative.
  ASSERT_GT(width, narrow.xRight + 20);
  // The text ends at about half the sum of both widths. That must fall inside the client, or its
  // right end could not be measured.
  ASSERT_LT((narrow.xRight + width) / 2, all.xRight);
  GpiSetColor(hps, CLR_DARKPINK);
  DrawCenteredLine(hps, narrow, 100, text.c_str());
  WinReleasePS(hps);
  TestProcessEvents();
  const LONG x0 = (narrow.xRight - width) / 2;  // truncated toward zero
  ASSERT_LT(x0, 0);
  LONG left = all.xRight, right = -1;
  for (LONG y = 100; y < 100 + box[TXTBOX_TOPLEFT].y / 2; ++y)
    for (LONG x = 0; x < all.xRight; ++x)
      if (TestPixel(about, x, y) != TestColorRGB(CLR_BLACK)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_EQ(left, 0) << "the text runs off the left edge";
  // This is the check that tells centring from a start forced to 0: in that case the text would
  // end near width, not near x0 + width.
  EXPECT_NEAR(right, x0 + width, 6);
}

TEST_F(Shell, HelpPanelsAndHelpErrors) {
  Start(640, 480);
  ASSERT_NE(HelpInstance, 0u);
  // The panel appears only after events are processed, so the window state is read after that.
  ShowHelpPanel(kHelpAscii);
  TestProcessEvents();
  HelpWindowState help = TestHelpWindow();
  EXPECT_TRUE(help.visible);
  EXPECT_EQ(help.panel, kHelpAscii);
  EXPECT_EQ(help.title, "DEVOdid Help Window");

  // A panel the library lacks: reported, and help stays.
  ShowHelpPanel(2999);
  TestProcessEvents();
  auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Help Error Occurred");
  EXPECT_EQ(boxes[0].caption, "Help Error");
  EXPECT_NE(HelpInstance, 0u);

  // Out of memory ends help for the rest of the run.
  TestClearMessageBoxes();
  // Sent straight to the keypad's client, which handles the help manager's error messages; a sent
  // message is done on return, so no events need processing before the boxes are read.
  WinSendMsg(Client(CalcFramesOf(shell_).keypad), HM_ERROR, MPFROMLONG(HMERR_NO_MEMORY), 0);
  boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Help Terminated Due to Error");
  EXPECT_EQ(boxes[0].caption, "Help Error");
  EXPECT_EQ(HelpInstance, 0u);
  ShowHelpPanel(kHelpKeypad);
  TestProcessEvents();
  // Still the one box from the error: asking for help after it has ended is ignored silently, not
  // reported again.
  EXPECT_EQ(TestMessageBoxes().size(), 1u);
}

TEST_F(Shell, AboutTwiceGivesOneWindow) {
  Start(640, 480);
  const HWND first = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact);
  // Takes the focus off the About window first, so that finding it there later is the work of
  // ShowAbout.
  WinSetFocus(HWND_DESKTOP, CalcFramesOf(shell_).tape);
  TestProcessEvents();
  ShowAbout();
  TestProcessEvents();
  EXPECT_EQ(CountTopLevel("About DEVOdid"), 1);
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), first);
  // The focus may sit on a child such as the OK button, so the search climbs through the parents
  // until it meets the About frame or runs out of windows.
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  while (focus != 0 && focus != first) focus = WinQueryWindow(focus, QW_PARENT);
  EXPECT_EQ(focus, first) << "the open About window has the focus";

  // OK destroys the window rather than hiding it, so the next ShowAbout has to create a new one.
  TestPressButton(WinWindowFromID(Client(first), kAboutOkId));
  TestProcessEvents();
  EXPECT_EQ(CountTopLevel("About DEVOdid"), 0);
  EXPECT_FALSE(WinIsWindow(shell_.hab, first));
  ShowAbout();
  TestProcessEvents();
  EXPECT_EQ(CountTopLevel("About DEVOdid"), 1);
}

// What the keypad client saw of its start.
struct KeypadSpy {
  std::vector<ULONG> messages;
  HAB createHab = 0;
  HWND peers[3] = {};
  // Only the selector is kept, since the block itself is gone by the time the test asks for its
  // size.
  SEL block = 0;
};
// A window procedure gets no context from the test, so its findings go through this global, which
// the test clears before it starts the shell.
KeypadSpy spy;

// Records the two messages of interest and then passes each message on to the real keypad
// procedure, so the calculator behaves as usual.
MRESULT SpyingKeypad(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    spy.messages.push_back(msg);
    spy.createHab = *static_cast<const HAB*>(PVOIDFROMMP(mp1));
  } else if (msg == UM_KEYPAD_HANDLES) {
    spy.messages.push_back(msg);
    const auto* handles = static_cast<const HWND*>(PVOIDFROMMP(mp1));
    // The handles have to be copied before WPCALC runs, because it frees the block they lie in.
    std::copy(handles, handles + 3, spy.peers);
    spy.block = SELECTOROF(handles);
  }
  return WPCALC(hwnd, msg, mp1, mp2);
}

TEST_F(Shell, KeypadGetsItsPeersAfterItsCreation) {
  spy = {};
  Start(800, 600, SpyingKeypad);
  // Comparing the whole list proves the order and also that each of the two messages came exactly
  // once.
  EXPECT_EQ(spy.messages, (std::vector<ULONG>{WM_CREATE, UM_KEYPAD_HANDLES}));
  EXPECT_EQ(spy.createHab, shell_.hab);
  // The order in the block is tape client, display frame, registers client; the display is passed
  // as a frame, the other two as clients.
  EXPECT_EQ(spy.peers[0], Client(CalcFramesOf(shell_).tape));
  EXPECT_EQ(spy.peers[1], CalcFramesOf(shell_).display);
  EXPECT_EQ(spy.peers[2], Client(CalcFramesOf(shell_).memory));
  ASSERT_NE(spy.block, 0u);
  EXPECT_EQ(DosSizeSeg(spy.block), 0u) << "the keypad frees the block";
}

TEST_F(Shell, ClosingTheKeypadEndsTheApplication) {
  Start(640, 480);
  const HWND keypadClient = Client(CalcFramesOf(shell_).keypad);
  // Posted rather than sent, so that the close is handled inside RunMessageLoop. The loop
  // returning at all shows that closing the keypad ends the application.
  WinPostMsg(keypadClient, WM_CLOSE, 0, 0);
  RunMessageLoop(shell_.hab);
  EndShell(shell_);
  started_ = false;
  EXPECT_EQ(HelpInstance, 0u);
  EXPECT_FALSE(WinIsWindow(0, keypadClient));
}

// FreeBlock answers 1 when it freed a block and 0 when the pointer names none, as after a second
// call or for an address on the stack.
TEST(Blocks, AllocAndFree) {
  void* block = AllocBlock(3 * sizeof(HWND));
  ASSERT_NE(block, nullptr);
  const SEL sel = SELECTOROF(block);
  EXPECT_EQ(DosSizeSeg(sel), 3 * sizeof(HWND));
  EXPECT_EQ(FreeBlock(block), 1);
  EXPECT_EQ(FreeBlock(block), 0);
  int onStack = 0;
  EXPECT_EQ(FreeBlock(&onStack), 0);
  // A size of 0 stands for a full segment of 65536 bytes, a count that does not fit in 16 bits.
  void* big = AllocBlock(0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(DosSizeSeg(SELECTOROF(big)), 65536u);
  EXPECT_EQ(FreeBlock(big), 1);
  // The offset part of the pointer does not matter.
  void* record = AllocBlock(16);
  ASSERT_NE(record, nullptr);
  // The selector is saved before the call so that the size can be asked for once the block is
  // freed.
  const SEL recordSel = SELECTOROF(record);
  EXPECT_EQ(FreeBlock(static_cast<char*>(record) + 8), 1);
  EXPECT_EQ(DosSizeSeg(recordSel), 0u);
}

}  // namespace
