// The grapher as a user meets it: the Graph key's dialog and its refusals, the mini-graph in the
// display, graph windows dragged out of it and drawn by the drawing thread, and their dialog.
// Checked is what the user sees: boxes, focus, the tape, titles, places and pixels.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "graph/function.h"
#include "library/files.h"
#include "platform/os/dos.h"
#include "platform/testing/testing.h"
#include "shell/blocks.h"
#include "shell/help.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/graph/definition.h"
#include "tests/gui_test.h"
#include "tests/resources/help_text.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"

namespace {

const std::filesystem::path& HelpDirectory() {
  static const std::filesystem::path dir =
      WriteHelpLibrary("graph-windows-test", "@panel 2002 Graph\nGraphing a function.\n");
  return dir;
}

// What a user types into the dialog; an empty field stays as it is.
struct Typed {
  std::string function, start, end, by, zoom;
};

HWND ClientOf(HWND frame) {
  return WinWindowFromID(frame, FID_CLIENT);
}

// Where a point of the graph lands, in pels: whole design units first, then the screen's scale.
POINTL PlotPoint(double x, double y, double zoom = 1.0) {
  return POINTL{ScaleToX(static_cast<LONG>(zoom * x + 100.0)),
                ScaleToY(static_cast<LONG>(zoom * y + 78.0))};
}

class GraphWindows : public WindowTest {
 protected:
  static void TearDownTestSuite() { std::filesystem::remove_all(HelpDirectory()); }

  void SetUp() override {
    WindowTest::SetUp();
    StartAt(1024, 768);
  }
  void StartAt(LONG cx, LONG cy) {
    TestSetScreenSize(cx, cy);
    TestSetHelpDirectories({HelpDirectory().string()});
    ASSERT_TRUE(StartShell(shell_));
    TestProcessEvents();
    keypad_ = ClientOf(CalcFramesOf(shell_).keypad);
    display_ = ClientOf(CalcFramesOf(shell_).display);
    tape_ = ClientOf(CalcFramesOf(shell_).tape);
    yellow_ = TestColorRGB(CLR_YELLOW);
    green_ = TestColorRGB(CLR_DARKGREEN);
  }
  void TearDown() override {
    EndShell(shell_);
    // Whatever the thread still has queued is drawn into spaces that have ended.
    EXPECT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 60000));
    WindowTest::TearDown();
  }

  // The Graph key, with `script` run inside its dialog.
  void GraphKey(std::function<void(HWND)> script) {
    TestOnNextDialog(std::move(script));
    WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(CMD_GRAPH), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    TestProcessEvents();
  }
  static void Type(HWND dlg, const Typed& t) {
    const std::pair<USHORT, const std::string*> fields[] = {{kGraphFunctionField, &t.function},
                                                            {kGraphStartField, &t.start},
                                                            {kGraphEndField, &t.end},
                                                            {kGraphByField, &t.by},
                                                            {kGraphZoomField, &t.zoom}};
    for (const auto& [id, text] : fields)
      if (!text->empty()) WinSetDlgItemText(dlg, id, text->c_str());
  }
  static void Press(HWND dlg, USHORT id) { TestPressButton(WinWindowFromID(dlg, id)); }
  // Graphs from the keypad into the display.
  void GraphIt(const Typed& t) {
    GraphKey([t](HWND dlg) {
      Type(dlg, t);
      Press(dlg, kGraphItButton);
    });
  }

  std::vector<std::string> TapeLines() const {
    std::vector<std::string> lines;
    std::istringstream in(WindowText(WinWindowFromID(tape_, kTapeEditId)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The graph windows on the desktop, topmost first.
  static std::vector<HWND> GraphFrames() {
    std::vector<HWND> frames;
    const HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
    for (HWND h; (h = WinGetNextWindow(henum)) != 0;)
      if (TestWindowClass(ClientOf(h)) == kGraphClass.name) frames.push_back(h);
    WinEndEnumWindows(henum);
    return frames;
  }

  // A drag out of the display released at a desktop point; returns the new frame (0 if none).
  HWND DragTo(LONG deskX, LONG deskY) {
    POINTL origin{0, 0};
    WinMapWindowPoints(display_, HWND_DESKTOP, &origin, 1);
    const auto before = GraphFrames().size();
    TestMouse(display_, WM_BUTTON1DOWN, 20, 20);
    TestMouse(display_, WM_BUTTON1UP, deskX - origin.x, deskY - origin.y);
    TestProcessEvents();
    const auto frames = GraphFrames();
    return frames.size() > before ? frames.front() : 0;
  }

  static bool Drawn() {
    return WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 30000);
  }
  LONG Pixel(HWND hwnd, const POINTL& p) const { return TestPixel(hwnd, p.x, p.y); }

  ShellWindows shell_;
  HWND keypad_ = 0, display_ = 0, tape_ = 0;
  LONG yellow_ = 0, green_ = 0;
};

TEST_F(GraphWindows, GraphKeyOpensABlankDialogThatOnlyCancelCloses) {
  std::string caption, fields[5];
  ULONG limit = 0;
  HWND focus = 0, endField = 0;
  bool openAfterEscape = false;
  USHORT helpPanel = 0;
  const std::string shownBefore = WindowText(display_);
  GraphKey([&](HWND dlg) {
    caption = WindowText(dlg);
    const USHORT ids[] = {kGraphFunctionField, kGraphStartField, kGraphEndField, kGraphByField,
                          kGraphZoomField};
    for (int i = 0; i < 5; ++i) fields[i] = WindowText(WinWindowFromID(dlg, ids[i]));
    limit = TestTextLimit(WinWindowFromID(dlg, kGraphFunctionField));
    TestKey(dlg, 27);
    TestKey(dlg, 13);  // no button is the default
    // Nor does Enter press the button that has the focus.
    for (const USHORT button : {kGraphCancelButton, kGraphItButton}) {
      WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, button));
      TestKey(WinQueryFocus(HWND_DESKTOP), 13);
    }
    TestProcessEvents();
    openAfterEscape = WinIsWindowVisible(dlg);
    Press(dlg, kGraphHelpButton);
    helpPanel = TestHelpWindow().panel;
    // Graph It at once: the empty function passes, but start and end are both 0.
    Press(dlg, kGraphItButton);
    focus = WinQueryFocus(HWND_DESKTOP);
    endField = WinWindowFromID(dlg, kGraphEndField);
    Press(dlg, kGraphCancelButton);
  });
  EXPECT_EQ(caption, "Graph ƒ(x)");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fields[i], "") << i;
  EXPECT_EQ(fields[4], "1");
  EXPECT_EQ(limit, 99u);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(helpPanel, kHelpGraph);
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The END must be greater than the BEGIN.");
  EXPECT_EQ(boxes[0].caption, "Domain Error");
  EXPECT_EQ(boxes[0].style, MB_ENTER | MB_ICONEXCLAMATION);
  EXPECT_EQ(focus, endField);
  EXPECT_TRUE(TapeLines().empty());
  EXPECT_EQ(WindowText(display_), shownBefore);
}

// A desktop may show a close button the dialog does not ask for; it cancels, where Escape does not.
TEST_F(GraphWindows, TheTitleBarsCloseButtonCancelsTheDialog) {
  bool closed = false;
  const std::string shownBefore = WindowText(display_);
  GraphKey([&](HWND dlg) {
    WinSetDlgItemText(dlg, kGraphFunctionField, "X");
    WinSetDlgItemText(dlg, kGraphEndField, "10");
    WinSendMsg(dlg, WM_CLOSE, 0, 0);
    TestProcessEvents();
    closed = !WinIsWindowVisible(dlg);
    if (!closed) Press(dlg, kGraphCancelButton);
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(TapeLines().empty());
  EXPECT_EQ(WindowText(display_), shownBefore);
  EXPECT_TRUE(TestMessageBoxes().empty());
}

TEST_F(GraphWindows, AnEmptyClipboardPastesNothingIntoTheFields) {
  std::vector<std::string> after;
  GraphKey([&](HWND dlg) {
    Type(dlg, {"X", "0", "10", "1", "2"});
    TestEmptyClipboard();
    for (const USHORT id :
         {kGraphFunctionField, kGraphStartField, kGraphEndField, kGraphByField, kGraphZoomField}) {
      const HWND field = WinWindowFromID(dlg, id);
      WinSetFocus(HWND_DESKTOP, field);
      TestKeyStroke(field, 'v', 0, KC_CTRL);
      after.push_back(WindowText(field));
    }
    Press(dlg, kGraphCancelButton);
  });
  EXPECT_EQ(after, (std::vector<std::string>{"X", "0", "10", "1", "2"}));
}

TEST_F(GraphWindows, RefusalsSayWhyAndFocusTheFieldToCorrect) {
  std::string sum24 = "X";
  for (int i = 1; i < 24; ++i) sum24 += "+X";  // 70 characters of form, one too many
  struct Case {
    Typed typed;
    std::string text, caption;
    USHORT focus;
  };
  const std::string endText = "The END must be greater than the BEGIN.";
  const std::string byText = "By must be greater than zero.";
  const Case cases[] = {
      {{"X", "5", "5", "1", ""}, endText, "Domain Error", kGraphEndField},
      {{"X", "10", "0", "1", ""}, endText, "Domain Error", kGraphEndField},
      {{"X", "0", "10", "", ""}, byText, "Domain Error", kGraphByField},
      {{"X", "0", "10", "abc", ""}, byText, "Domain Error", kGraphByField},
      {{"X", "0", "10", "0", ""}, byText, "Domain Error", kGraphByField},
      {{"X", "0", "10", "-1", ""}, byText, "Domain Error", kGraphByField},
      // Too large for a number: the field that holds it is the one to correct.
      {{"X", "-1e999", "10", "1", ""}, endText, "Domain Error", kGraphStartField},
      {{"X", "1e999", "1e999", "1", ""}, endText, "Domain Error", kGraphStartField},
      {{"X", "0", "1e999", "1", ""}, endText, "Domain Error", kGraphEndField},
      {{"X", "0", "10", "1e999", ""}, byText, "Domain Error", kGraphByField},
      // More points than a graph holds, counted as the plot would step.
      {{"X", "0", "20000000", "1", ""},
       "This step gives 20,000,001 points; at most 1,000,000 can be drawn. Use a larger step.",
       "Domain Error",
       kGraphByField},
      {{"X", "-100", "100", "0.00001", ""},
       "This step gives 20,000,000 points; at most 1,000,000 can be drawn. Use a larger step.",
       "Domain Error",
       kGraphByField},
      {{"X", "-1e6", "1e6", "1e-4", ""},
       "This step gives more than 1,000,000,000 points; at most 1,000,000 can be drawn. Use a "
       "larger step.",
       "Domain Error",
       kGraphByField},
      {{"X", "0", "1000000", "1", ""},
       "This step gives 1,000,001 points; at most 1,000,000 can be drawn. Use a larger step.",
       "Domain Error",
       kGraphByField},
      // The function is checked first, whatever the domain says.
      {{"X X", "5", "5", "", ""},
       std::string(FunctionErrorText(kFunctionXNextToX)),
       "Function Error",
       kGraphFunctionField},
      {{"X)+(X", "0", "10", "1", ""},
       std::string(FunctionErrorText(kFunctionParenOrder)),
       "Function Error",
       kGraphFunctionField},
      {{std::string(70, '1'), "0", "10", "1", ""},
       std::string(FunctionErrorText(kFunctionTextTooLong)),
       "Function Error",
       kGraphFunctionField},
      {{sum24, "0", "10", "1", ""},
       std::string(FunctionErrorText(kFunctionFormTooLong)),
       "Function Error",
       kGraphFunctionField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.function + " " + c.typed.start + ".." + c.typed.end + " by " + c.typed.by);
    TestClearMessageBoxes();
    HWND focus = 0, expected = 0;
    GraphKey([&](HWND dlg) {
      Type(dlg, c.typed);
      Press(dlg, kGraphItButton);
      focus = WinQueryFocus(HWND_DESKTOP);
      expected = WinWindowFromID(dlg, c.focus);
      Press(dlg, kGraphCancelButton);
    });
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(focus, expected);
    // The help's table of messages, under the box's title, holds the text as shown.
    EXPECT_TRUE(HelpQuotes(2002, "**" + boxes[0].caption + "**"));
    EXPECT_TRUE(
        HelpQuotes(2002, "| " +
                             std::regex_replace(boxes[0].text, std::regex("gives [^p]+ points"),
                                                "gives *N* points") +
                             " |"));
  }
  // Nothing was sent or posted by any of them.
  EXPECT_TRUE(TapeLines().empty());
  EXPECT_EQ(Pixel(display_, {ScaleToX(100), ScaleToY(149)}), green_);
}

TEST_F(GraphWindows, AMillionPointsAreDrawn) {
  GraphIt({"X", "1", "1000000", "1", ""});
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_EQ(TapeLines(), std::vector<std::string>{"ƒ(x) = X"});
}

TEST_F(GraphWindows, GraphItLogsTheFunctionAndShowsItsMiniGraph) {
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_EQ(TapeLines(), std::vector<std::string>{"ƒ(x) = X^2"});
  struct Px {
    POINTL at;
    LONG rgb;
  };
  const Px pixels[] = {
      {{ScaleToX(100), ScaleToY(20)}, yellow_},   // y axis
      {{ScaleToX(20), ScaleToY(78)}, yellow_},    // x axis
      {{ScaleToX(100), ScaleToY(149)}, yellow_},  // top marker
      {{ScaleToX(193), ScaleToY(78)}, yellow_},   // right marker
      {PlotPoint(5, 25), yellow_},                // points of the curve
      {PlotPoint(-3, 9), yellow_},
      {PlotPoint(5, 40), green_},  // off it
      {{ScaleToX(150), ScaleToY(20)}, green_},
  };
  auto check = [&](const char* when) {
    for (const Px& p : pixels)
      EXPECT_EQ(Pixel(display_, p.at), p.rgb) << when << " " << p.at.x << "," << p.at.y;
  };
  check("at once");
  WinInvalidateRect(display_, nullptr, FALSE);
  TestProcessEvents();
  check("repainted");
  // A number ends graph mode, and nothing of the graph stays on the screen.
  EXPECT_TRUE(HelpQuotes(kHelpGraph,
                         "It stays until a key shows a number there again, as a digit "
                         "or **C** does."));
  WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(CMD_DIGIT_7), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  for (const Px& p : pixels) {
    if (p.rgb == yellow_) {
      EXPECT_EQ(Pixel(display_, p.at), green_) << p.at.x << "," << p.at.y;
    }
  }
  EXPECT_EQ(WindowText(display_), "7");
}

TEST_F(GraphWindows, TheDisplayInGraphModeIsHeardAsItsGraphAndCopiedAsAPicture) {
  WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(CMD_DIGIT_7), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  TestProcessEvents();
  TestRecordAnnouncements(true);
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  GraphIt({"x", "-10", "10", "1", ""});
  EXPECT_EQ(TestAccessibleText(display_, true), "Graph of ƒ(x) = X");
  EXPECT_EQ(TestAnnouncements(),
            (std::vector<std::string>{"Graph of ƒ(x) = X^2", "Graph of ƒ(x) = X"}));
  EXPECT_EQ(WindowText(display_), "7");  // the number shown last

  // Ctrl+C and the menu's Copy both take the picture: there is no number to copy.
  RECTL rcl{};
  WinQueryWindowRect(display_, &rcl);
  auto copied = [&](const std::function<void()>& copy) {
    TestSetClipboardText("old");
    copy();
    TestProcessEvents();
    EXPECT_EQ(TestClipboardImageSize(), std::make_pair(rcl.xRight, rcl.yTop));
    EXPECT_EQ(TestClipboardPixel(PlotPoint(5, 5).x, PlotPoint(5, 5).y), yellow_);
    EXPECT_EQ(TestClipboardPixel(PlotPoint(5, 25).x, PlotPoint(5, 25).y), green_);
    EXPECT_EQ(TestClipboardText(), "");
  };
  copied([&] { TestKeyStroke(keypad_, 'c', 0, KC_CTRL); });
  copied([&] {
    TestContextMenu(display_, 20, 10);
    EXPECT_TRUE(TestChooseMenuItem("Copy"));
  });

  // A digit (the entry goes on) brings the number back, to the ear and to the clipboard.
  WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(CMD_DIGIT_5), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  TestProcessEvents();
  EXPECT_EQ(TestAccessibleText(display_, true), "75");
  EXPECT_EQ(TestAnnouncements().back(), "75");
  TestRecordAnnouncements(false);
  TestKeyStroke(keypad_, 'c', 0, KC_CTRL);
  EXPECT_EQ(TestClipboardText(), "75");
  EXPECT_FALSE(TestClipboardHasImage());
}

TEST_F(GraphWindows, DragsMakeGraphWindowsWhereTheButtonIsReleased) {
  // A release without a press in graph mode makes nothing.
  TestMouse(display_, WM_BUTTON1UP, 10, 10);
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  TestMouse(display_, WM_BUTTON1UP, 10, 10);
  TestProcessEvents();
  EXPECT_TRUE(GraphFrames().empty());

  const HPOINTER drag = WinLoadPointer(HWND_DESKTOP, 0, 10000);
  const HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  TestMouse(display_, WM_BUTTON1DOWN, 20, 20);
  EXPECT_EQ(TestCurrentPointer(), drag);
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), display_);
  WinSetPointer(HWND_DESKTOP, arrow);
  TestMouse(display_, WM_MOUSEMOVE, -200, 500);  // far outside: the capture still brings it
  EXPECT_EQ(TestCurrentPointer(), drag);
  POINTL origin{0, 0};
  WinMapWindowPoints(display_, HWND_DESKTOP, &origin, 1);
  TestMouse(display_, WM_BUTTON1UP, 600 - origin.x, 300 - origin.y);
  TestProcessEvents();
  EXPECT_EQ(TestCurrentPointer(), arrow);
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);

  auto frames = GraphFrames();
  ASSERT_EQ(frames.size(), 1u);
  const HWND frame = frames[0];
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2");
  SWP swp{};
  WinQueryWindowPos(frame, &swp);
  EXPECT_EQ(swp.x, 500);
  EXPECT_EQ(swp.y, 220);
  EXPECT_EQ(swp.cx, ScaleToX(206));
  EXPECT_EQ(swp.cy, ScaleToY(181));
  // The thread draws it: the same graph as the display's.
  ASSERT_TRUE(Drawn());
  TestProcessEvents();
  const HWND client = ClientOf(frame);
  EXPECT_EQ(Pixel(client, PlotPoint(5, 25)), yellow_);
  EXPECT_EQ(Pixel(client, {ScaleToX(100), ScaleToY(149)}), yellow_);
  EXPECT_EQ(Pixel(client, PlotPoint(5, 40)), green_);

  // A second drag, a second window; the display stays in graph mode. Closing one leaves the rest.
  const HWND second = DragTo(700, 400);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(GraphFrames().size(), 2u);
  EXPECT_EQ(WindowText(second), "ƒ(x) = X^2");
  EXPECT_EQ(Pixel(display_, PlotPoint(5, 25)), yellow_);
  WinSendMsg(ClientOf(second), WM_CLOSE, 0, 0);
  TestProcessEvents();
  EXPECT_EQ(GraphFrames(), std::vector<HWND>{frame});
  EXPECT_TRUE(WinIsWindow(shell_.hab, CalcFramesOf(shell_).keypad));
}

class SmallScreenGraphWindows : public GraphWindows {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartAt(800, 600);
  }
};

// A window goes to the drop point less (100, 80) where it fits there, and is moved by the least
// that puts all of it, title bar and close button included, on the screen where it does not.
TEST_F(SmallScreenGraphWindows, AWindowDroppedAnywhereLiesWhollyOnTheScreen) {
  GraphIt({"X", "-10", "10", "1", ""});
  const LONG cx = ScaleToX(206), cy = ScaleToY(181);
  const struct {
    POINTL drop, place;
  } cases[] = {
      {{400, 300}, {300, 220}},  // it fits
      {{0, 0}, {0, 0}},          // the four corners
      {{799, 0}, {800 - cx, 0}},
      {{0, 599}, {0, 600 - cy}},
      {{799, 599}, {800 - cx, 600 - cy}},
      {{700, 300}, {800 - cx, 220}},  // its close button would be off the right edge
      {{300, 40}, {200, 0}},          // its bottom edge below the screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dropped at " << c.drop.x << ", " << c.drop.y);
    const HWND frame = DragTo(c.drop.x, c.drop.y);
    ASSERT_NE(frame, 0u);
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{c.place.x, c.place.y, cx, cy}));
    WinDestroyWindow(frame);
  }
}

TEST_F(GraphWindows, AGraphWindowReopensTheDialogOnItsOwnDefinition) {
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  const HWND frame = DragTo(600, 300);
  ASSERT_NE(frame, 0u);
  const HWND client = ClientOf(frame);
  ASSERT_TRUE(Drawn());
  const auto tape = TapeLines();

  // Enter and a double click both open it, with the window's numbers in the fields.
  std::vector<std::vector<std::string>> opened;
  auto readAndCancel = [&](HWND dlg) {
    std::vector<std::string> f;
    for (USHORT id :
         {kGraphFunctionField, kGraphStartField, kGraphEndField, kGraphByField, kGraphZoomField})
      f.push_back(WindowText(WinWindowFromID(dlg, id)));
    opened.push_back(f);
    Press(dlg, kGraphCancelButton);
  };
  TestOnNextDialog(readAndCancel);
  TestKey(client, 13);
  TestProcessEvents();
  TestOnNextDialog(readAndCancel);
  TestDoubleClick(client, 30, 30);
  TestProcessEvents();
  const std::vector<std::string> shown = {"X^2", "-10.", "10.", "0.5", "1."};
  EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{shown, shown}));
  // Cancel changed nothing.
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2");
  EXPECT_EQ(TestAccessibleText(client, false), "Graph of ƒ(x) = X^2");
  EXPECT_EQ(Pixel(client, PlotPoint(5, 25)), yellow_);

  // Graph It: retitled and redrawn, and no tape line from a graph window.
  TestOnNextDialog([](HWND dlg) {
    Type(dlg, {"x", "", "", "", "2"});
    Press(dlg, kGraphItButton);
  });
  TestDoubleClick(client, 30, 30);
  TestProcessEvents();
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X");
  EXPECT_EQ(TestAccessibleText(client, false), "Graph of ƒ(x) = X");
  ASSERT_TRUE(Drawn());
  TestProcessEvents();
  EXPECT_EQ(Pixel(client, PlotPoint(8, 8, 2)), yellow_);
  EXPECT_EQ(Pixel(client, PlotPoint(5, 25)), green_);
  EXPECT_EQ(TapeLines(), tape);
  // The display keeps its own definition.
  EXPECT_EQ(Pixel(display_, PlotPoint(5, 25)), yellow_);
}

// While a graph dialog is open, asking for another (the keypad's Graph key, a graph window's
// double click) brings the open one forward; its target stays the window that opened it.
TEST_F(GraphWindows, OneGraphDialogAtATime) {
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  const HWND frame = DragTo(600, 300);
  ASSERT_NE(frame, 0u);
  const HWND client = ClientOf(frame);
  const auto tape = TapeLines();
  int seconds = 0;
  // A second dialog, should one open, is counted and cancelled. Where none opens, its script
  // waits for the next dialog, which is cancelled by it.
  const auto countSecond = [&seconds](HWND second) {
    ++seconds;
    Press(second, kGraphCancelButton);
  };
  const std::function<void()> asks[] = {
      [&] {
        WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(CMD_GRAPH), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
      },
      [&] { TestDoubleClick(client, 30, 30); },
  };
  for (int opener = 0; opener < 2; ++opener) {
    SCOPED_TRACE(opener == 0 ? "opened by the graph window" : "opened by the Graph key");
    TestOnNextDialog([&](HWND dlg) {
      TestOnNextDialog(countSecond);
      asks[opener]();  // the other opener asks
      TestProcessEvents();
      EXPECT_EQ(seconds, 0);
      EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dlg);
      Type(dlg, opener == 0 ? Typed{"x", "", "", "", ""} : Typed{"x^3", "-10", "10", "1", ""});
      Press(dlg, kGraphItButton);
    });
    asks[1 - opener]();
    TestProcessEvents();
    // The graph went where the dialog was opened for.
    if (opener == 0) {
      EXPECT_EQ(WindowText(frame), "ƒ(x) = X");
      EXPECT_EQ(TapeLines(), tape);
    } else {
      EXPECT_EQ(WindowText(frame), "ƒ(x) = X");
      EXPECT_EQ(TapeLines().back(), "ƒ(x) = X^3");
    }
    // The script for a second dialog is still waiting: the next dialog takes it.
    asks[1]();
    TestProcessEvents();
    EXPECT_EQ(seconds, 1);
    seconds = 0;
  }
}

TEST_F(GraphWindows, SavePictureAsWritesThePngShownOrAnSvgOfTheSamePoints) {
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  const HWND frame = DragTo(600, 300);
  ASSERT_NE(frame, 0u);
  const HWND client = ClientOf(frame);
  ASSERT_TRUE(Drawn());
  TestProcessEvents();
  RECTL rcl{};
  WinQueryWindowRect(client, &rcl);
  const auto dir =
      std::filesystem::temp_directory_path() / ("pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto save = [&](const std::filesystem::path& file) {
    TestClearMessageBoxes();
    TestContextMenu(client, 20, 20);
    EXPECT_EQ(TestOpenMenuItems(),
              (std::vector<std::string>{"Copy", "Save Picture As...", "Original view"}));
    TestQueueFileDialogAnswer(file.string());
    EXPECT_TRUE(TestChooseMenuItem("Save Picture As..."));
    TestProcessEvents();
    return TestMessageBoxes();
  };

  // The PNG holds the window's pels.
  const auto png = dir / "graph ƒ.png";
  EXPECT_TRUE(save(png).empty());
  const ImageFile image = TestReadImageFile(png.string());
  ASSERT_EQ(std::make_pair(image.cx, image.cy), std::make_pair(rcl.xRight, rcl.yTop));
  LONG differ = 0;
  for (LONG y = 0; y < image.cy; ++y)
    for (LONG x = 0; x < image.cx; ++x) differ += image.Pixel(x, y) != TestPixel(client, x, y);
  EXPECT_EQ(differ, 0);

  // The SVG is XML of the window's size, its points those of the plot, one square each.
  const auto svg = dir / "graph.SVG";
  EXPECT_TRUE(save(svg).empty());
  std::ifstream in(svg, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::string error;
  const auto elements = TestReadXml(text, &error);
  ASSERT_TRUE(elements.has_value()) << error;
  ASSERT_FALSE(elements->empty());
  EXPECT_EQ(elements->front().name, "svg");
  EXPECT_EQ(elements->front().Attribute("width"), std::to_string(rcl.xRight));
  EXPECT_EQ(elements->front().Attribute("viewBox"),
            "0 0 " + std::to_string(rcl.xRight) + " " + std::to_string(rcl.yTop));
  std::set<std::pair<LONG, LONG>> points, plotted;
  int lines = 0, diamonds = 0;
  bool inPoints = false;
  for (const XmlElement& e : *elements) {
    if (e.name == "g") inPoints = e.Attribute("id") == "points";
    lines += e.name == "line";
    diamonds += e.name == "polygon";
    if (inPoints && e.name == "rect") {
      EXPECT_EQ(e.Attribute("width"), "1");
      points.emplace(std::stol(e.Attribute("x")), rcl.yTop - 1 - std::stol(e.Attribute("y")));
    }
  }
  for (double x = -10; x <= 10; x += 0.5) {
    const POINTL p = PlotPoint(x, x * x);
    if (p.x >= 0 && p.y >= 0 && p.x < rcl.xRight && p.y < rcl.yTop) plotted.emplace(p.x, p.y);
  }
  EXPECT_EQ(points, plotted);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(diamonds, 4);
  for (const auto& [x, y] : points) EXPECT_EQ(TestPixel(client, x, y), yellow_);

  // A failed save says why and leaves the older file as it was.
  const auto old = dir / "old.png";
  std::ofstream(old, std::ios::binary) << "an older picture";
  IgnoreFileSizeSignal();
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::vector<MessageBoxRecord> boxes = save(old);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Save Picture As");
  EXPECT_EQ(boxes[0].text,
            "The picture could not be saved as " + old.string() + ": File too large.");
  std::ifstream again(old, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "an older picture");

  // Cancelled: nothing written, nothing said.
  EXPECT_TRUE(save("").empty());
  std::filesystem::remove_all(dir);
}

// A graph by keys alone: Ctrl+G, the dialog's fields by Tab, Alt+G; then Ctrl+Enter in the
// keypad or the display opens a graph window where a click on the small graph's middle would,
// whose Enter and Ctrl+C work at once.
TEST_F(GraphWindows, CtrlEnterOpensAGraphWindowOfTheDisplaysGraph) {
  TestKeyToFocus(13);  // About
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  TestKeyToFocus(13, 0, KC_CTRL);
  EXPECT_TRUE(GraphFrames().empty());
  EXPECT_EQ(TestBeeps().size(), 1u) << "no graph to open yet";
  TestOnNextDialog([](HWND) {
    for (const char* field : {"x^2", "-10", "10", "0.5"}) {
      TestTypeToFocus(field);
      TestKeyToFocus(0, VK_TAB);
    }
    TestKeyToFocus('g', 0, KC_ALT);
  });
  TestKeyToFocus('g', 0, KC_CTRL);
  ASSERT_EQ(TapeLines(), std::vector<std::string>{"ƒ(x) = X^2"});
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_) << "back in the keypad after the dialog";
  TestKeyToFocus(13, 0, KC_CTRL);
  const std::vector<HWND> frames = GraphFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(WindowText(frames[0]), "ƒ(x) = X^2");
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), ClientOf(frames[0]));
  ASSERT_TRUE(Drawn());
  TestKeyToFocus('c', 0, KC_CTRL);
  EXPECT_TRUE(TestClipboardHasImage());
  std::string opened;
  TestOnNextDialog([&opened](HWND dlg) {
    opened = WindowText(WinWindowFromID(dlg, kGraphFunctionField));
    TestKeyToFocus('c', 0, KC_ALT);
  });
  TestKeyToFocus(13);
  EXPECT_EQ(opened, "X^2");
  // From the display as well: Ctrl+Tab there from the keypad.
  TestUserActivate(CalcFramesOf(shell_).keypad);
  TestKeyToFocus(0, VK_TAB, KC_CTRL);
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), display_);
  TestKeyToFocus(13, 0, KC_CTRL);
  ASSERT_EQ(GraphFrames().size(), 2u);
  // Both where a click in the middle of the small graph puts one.
  RECTL rcl{};
  WinQueryWindowRect(display_, &rcl);
  POINTL middle{rcl.xRight / 2, rcl.yTop / 2};
  WinMapWindowPoints(display_, HWND_DESKTOP, &middle, 1);
  const HWND clicked = DragTo(middle.x, middle.y);
  ASSERT_NE(clicked, 0u);
  SWP want{};
  WinQueryWindowPos(clicked, &want);
  for (const HWND frame : GraphFrames()) {
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y}), (std::vector<LONG>{want.x, want.y}));
  }
}

TEST_F(GraphWindows, CtrlCCopiesAGraphWindowsPictureAndOtherKeysDoNothing) {
  GraphIt({"x^2", "-10", "10", "0.5", ""});
  const HWND frame = DragTo(600, 300);
  ASSERT_NE(frame, 0u);
  const HWND client = ClientOf(frame);
  ASSERT_TRUE(Drawn());
  TestProcessEvents();
  RECTL rcl{};
  WinQueryWindowRect(client, &rcl);
  struct Stroke {
    int ch;
    USHORT vk, flags;
    bool copies;
  };
  const Stroke strokes[] = {
      {'c', 0, KC_CTRL, true},         {'C', 0, KC_CTRL | KC_SHIFT, true},
      {0, VK_INSERT, KC_CTRL, true},   {'c', 0, 0, false},
      {'v', 0, KC_CTRL, false},        {'c', 0, KC_CTRL | KC_ALT, false},
      {0, VK_INSERT, KC_SHIFT, false},
  };
  for (const Stroke& k : strokes) {
    SCOPED_TRACE(std::to_string(k.ch) + " " + std::to_string(k.vk) + " " + std::to_string(k.flags));
    TestSetClipboardText("old");
    TestKeyStroke(client, k.ch, k.vk, k.flags);
    TestProcessEvents();
    EXPECT_EQ(TestClipboardHasImage(), k.copies);
    if (k.copies) {
      EXPECT_EQ(TestClipboardImageSize(), std::make_pair(rcl.xRight, rcl.yTop));
      EXPECT_EQ(TestClipboardPixel(PlotPoint(5, 25).x, PlotPoint(5, 25).y), yellow_);
      EXPECT_EQ(TestClipboardPixel(PlotPoint(5, 40).x, PlotPoint(5, 40).y), green_);
    } else {
      EXPECT_EQ(TestClipboardText(), "old");
    }
  }
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2");

  // A million points: the thread is still drawing when the copy takes what is there so far,
  // and the drawing goes on to its end.
  const HWND big = CreateGraphWindow(400, 400, Definition("X", -100, 100, 0.0002, 1));
  TestProcessEvents();
  TestSetClipboardText("old");
  TestKeyStroke(ClientOf(big), 'c', 0, KC_CTRL);
  EXPECT_TRUE(TestClipboardHasImage());
  ASSERT_TRUE(Drawn());
  TestProcessEvents();
  EXPECT_EQ(Pixel(ClientOf(big), PlotPoint(50, 50)), yellow_);
}

TEST_F(GraphWindows, PostedDefinitionsPassToTheirWindowOrAreFreed) {
  GraphIt({"X", "-10", "10", "1", ""});
  const HWND frame = DragTo(600, 300);
  ASSERT_NE(frame, 0u);
  const HWND client = ClientOf(frame);
  // Two in a row: the second one wins, both blocks freed.
  Block<GraphSpec> first(Definition("2*X", -10, 10, 1, 1));
  Block<GraphSpec> second(Definition("3*X", -10, 10, 1, 1));
  const SEL firstSel = SELECTOROF(first.get()), secondSel = SELECTOROF(second.get());
  first.Post(client, UM_GRAPH_SET);
  second.Post(client, UM_GRAPH_SET);
  TestProcessEvents();
  EXPECT_EQ(WindowText(frame), "ƒ(x) = 3*X");
  EXPECT_EQ(DosSizeSeg(firstSel), 0u);
  EXPECT_EQ(DosSizeSeg(secondSel), 0u);
  // One that arrives after its window closed is freed all the same.
  Block<GraphSpec> late(Definition("4*X", -10, 10, 1, 1));
  const SEL lateSel = SELECTOROF(late.get());
  late.Post(client, UM_GRAPH_SET);
  WinDestroyWindow(frame);
  TestProcessEvents();
  EXPECT_EQ(DosSizeSeg(lateSel), 0u);
}

TEST_F(GraphWindows, WhatTheThreadDrawsIsPutOnTheScreenOnceAFrameAtMostAndAllOfIt) {
  const auto start = std::chrono::steady_clock::now();
  const HWND frame = CreateGraphWindow(400, 400, Definition("3.5*SIN(2*X)", -100, 100, 0.0002, 1));
  const HWND client = ClientOf(frame);
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 120000));
  const auto drawnMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  // The last of it too, a frame later at the most.
  ASSERT_TRUE(WaitUntil([&] { return TestImageOnScreen(client); }, 1000));
  EXPECT_LE(TestBlits(client), static_cast<std::uint64_t>(drawnMs / 16 + 4)) << drawnMs << " ms";
  EXPECT_GE(TestBlits(client), 1u);
}

TEST_F(GraphWindows, TheDrawingThreadIsRegularAtTheLowestPriorityNotIdle) {
  // The process's threads by their kernel ids: the drawing thread is the one at nice 19.
  std::vector<int> lowest;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const int tid = std::stoi(task.path().filename().string());
    errno = 0;
    if (getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) == 19 && errno == 0)
      lowest.push_back(tid);
  }
  ASSERT_EQ(lowest.size(), 1u);
  EXPECT_EQ(sched_getscheduler(lowest[0]), SCHED_OTHER);
}

TEST_F(GraphWindows, ClosingOrRedefiningWhileTheThreadDrawsIsSafe) {
  // A million points each: the thread is still drawing when the windows change under it.
  const GraphSpec big = Definition("3.5*SIN(2*X)", -100, 100, 0.0002, 1);
  for (int round = 0; round < 3; ++round) {
    const HWND closed = CreateGraphWindow(400, 400, big);
    const HWND redefined = CreateGraphWindow(600, 400, big);
    const HWND both = CreateGraphWindow(800, 400, big);
    TestProcessEvents();  // each has queued its drawing
    WinSendMsg(ClientOf(closed), WM_CLOSE, 0, 0);
    Block<GraphSpec>(Definition("X", -100, 100, 0.0002, 1)).Post(ClientOf(redefined), UM_GRAPH_SET);
    Block<GraphSpec>(Definition("X", -100, 100, 0.0002, 1)).Post(ClientOf(both), UM_GRAPH_SET);
    TestProcessEvents();  // redefined: the new drawing is queued behind the old one
    WinInvalidateRect(ClientOf(both), nullptr, FALSE);
    TestProcessEvents();
    WinDestroyWindow(both);
    if (round == 2) WinDestroyWindow(redefined);
  }
  ASSERT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 120000));
  // The two redefined windows that stay show their new graph.
  for (HWND frame : GraphFrames()) {
    EXPECT_EQ(WindowText(frame), "ƒ(x) = X");
    TestProcessEvents();
    EXPECT_EQ(Pixel(ClientOf(frame), PlotPoint(50, 50)), yellow_);
  }
  EXPECT_EQ(GraphFrames().size(), 2u);
}

}  // namespace
