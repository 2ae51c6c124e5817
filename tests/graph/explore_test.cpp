// Exploring a graph window as a user does: the readout under the pointer and at the cursor keys,
// the wheel's zoom about the pointer, a drag's pan, Home and the original view, functions added
// over the first in their colours, and a fast wheel that leaves one drawing to finish.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "calc/format.h"
#include "graph/function.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/graph/definition.h"
#include "tests/gui_test.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"

namespace {

const std::filesystem::path& HelpDirectory() {
  static const std::filesystem::path dir =
      WriteHelpLibrary("graph-explore-test", "@panel 2002 Graph\nGraphing a function.\n");
  return dir;
}

HWND ClientOf(HWND frame) {
  return WinWindowFromID(frame, FID_CLIENT);
}

// Where (x, y) lands with the origin at design point (originX, originY): whole design units,
// then pels at 1024 x 768 (1.6 pels a design unit).
POINTL Pel(double x, double y, double zoom = 1, double originX = 100, double originY = 78) {
  return POINTL{ScaleToX(static_cast<LONG>(zoom * x + originX)),
                ScaleToY(static_cast<LONG>(zoom * y + originY))};
}

// The dialog's five fields as a graph window's dialog shows them.
struct Fields {
  std::string function, start, end, by, zoom;
  bool operator==(const Fields&) const = default;
};
void PrintTo(const Fields& f, std::ostream* os) {
  *os << f.function << " / " << f.start << " / " << f.end << " / " << f.by << " / " << f.zoom;
}

class ExploreGraph : public WindowTest {
 protected:
  static void TearDownTestSuite() { std::filesystem::remove_all(HelpDirectory()); }

  void SetUp() override {
    WindowTest::SetUp();
    TestSetScreenSize(1024, 768);
    TestSetHelpDirectories({HelpDirectory().string()});
    ASSERT_TRUE(StartShell(shell_));
    TestProcessEvents();
    yellow_ = TestColorRGB(CLR_YELLOW);
    green_ = TestColorRGB(CLR_DARKGREEN);
  }
  void TearDown() override {
    EndShell(shell_);
    EXPECT_TRUE(WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 60000));
    WindowTest::TearDown();
  }

  // A graph window of def, drawn; returns its client.
  static HWND Open(const GraphSpec& def, LONG x = 600, LONG y = 400) {
    const HWND client = ClientOf(CreateGraphWindow(x, y, def));
    EXPECT_TRUE(Drawn());
    return client;
  }
  static bool Drawn() {
    const bool done = WaitUntil([] { return TestPresentationSpacesOut() == 0; }, 60000);
    TestProcessEvents();
    return done;
  }
  static std::vector<LONG> Image(HWND client) {
    RECTL rcl{};
    WinQueryWindowRect(client, &rcl);
    std::vector<LONG> pels;
    for (LONG y = 0; y < rcl.yTop; ++y)
      for (LONG x = 0; x < rcl.xRight; ++x) pels.push_back(TestPixel(client, x, y));
    return pels;
  }
  // Pels the screen shows otherwise than the image holds them: the readout's.
  static LONG Overlaid(HWND client) {
    RECTL rcl{};
    WinQueryWindowRect(client, &rcl);
    LONG n = 0;
    for (LONG y = 0; y < rcl.yTop; ++y)
      for (LONG x = 0; x < rcl.xRight; ++x)
        n += TestShownPixel(client, x, y) != TestPixel(client, x, y);
    return n;
  }
  // Opens the window's dialog with a double click and runs `script` in it.
  static void InDialog(HWND client, std::function<void(HWND)> script) {
    TestOnNextDialog(std::move(script));
    TestDoubleClick(client, 30, 30);
    TestProcessEvents();
  }
  static Fields Shown(HWND client) {
    Fields f;
    InDialog(client, [&f](HWND dlg) {
      auto text = [dlg](USHORT id) { return WindowText(WinWindowFromID(dlg, id)); };
      f = {text(kGraphFunctionField), text(kGraphStartField), text(kGraphEndField),
           text(kGraphByField), text(kGraphZoomField)};
      TestPressButton(WinWindowFromID(dlg, kGraphCancelButton));
    });
    return f;
  }
  // Types the function (and any numbers given) and presses the button.
  static void Graph(HWND client, USHORT button, const Fields& typed) {
    InDialog(client, [button, typed](HWND dlg) {
      const std::pair<USHORT, const std::string*> fields[] = {
          {kGraphFunctionField, &typed.function},
          {kGraphStartField, &typed.start},
          {kGraphEndField, &typed.end},
          {kGraphByField, &typed.by},
          {kGraphZoomField, &typed.zoom}};
      for (const auto& [id, text] : fields)
        if (!text->empty()) WinSetDlgItemText(dlg, id, text->c_str());
      TestPressButton(WinWindowFromID(dlg, button));
      // A refused definition leaves the dialog open.
      if (WinIsWindowVisible(dlg)) TestPressButton(WinWindowFromID(dlg, kGraphCancelButton));
    });
  }
  static double Number(const std::string& text) { return DecimalTextToDouble(text); }

  ShellWindows shell_;
  LONG yellow_ = 0, green_ = 0;
};

TEST_F(ExploreGraph, TheReadoutGivesXAndTheValueUnderThePointerNeverInAPicture) {
  const HWND client = Open(Definition("X^2", -10, 10, 0.5, 1));
  TestRecordAnnouncements(true);
  // Pel 168 is design unit 105: x = 5.
  TestMouse(client, WM_MOUSEMOVE, 168, 100);
  EXPECT_EQ(GraphReadoutText(client), "x = 5.\nƒ(x) = 25.");
  // The cross-hair's arms around the curve's pel, on the screen only.
  const POINTL p = Pel(5, 25);
  const LONG arm = std::max<LONG>(2, ScaleToY(2)) + 1;
  EXPECT_EQ(TestShownPixel(client, p.x + arm, p.y), yellow_);
  EXPECT_EQ(TestPixel(client, p.x + arm, p.y), green_);
  EXPECT_GT(Overlaid(client), 100);  // the box and its text
  // Copied, the picture is the image's: no readout.
  TestKeyStroke(client, 'c', 0, KC_CTRL);
  EXPECT_EQ(TestClipboardPixel(p.x + arm, p.y), green_);
  EXPECT_EQ(TestClipboardPixel(p.x, p.y), yellow_);

  // Between two design units' pels the next one's x; far left, the window's edge.
  const struct {
    LONG px;
    const char* readout;
  } columns[] = {
      {177, "x = 11.\nƒ(x) = 121."}, {0, "x = -100.\nƒ(x) = 10000."}, {161, "x = 1.\nƒ(x) = 1."}};
  for (const auto& c : columns) {
    TestMouse(client, WM_MOUSEMOVE, c.px, 20);
    EXPECT_EQ(GraphReadoutText(client), c.readout) << c.px;
  }
  // The pointer's readout is not read out to screen readers; the cursor keys' is.
  EXPECT_TRUE(TestAnnouncements().empty());
  TestKeyStroke(client, 0, VK_RIGHT, 0);
  TestKeyStroke(client, 0, VK_RIGHT, 0);
  TestKeyStroke(client, 0, VK_LEFT, 0);
  EXPECT_EQ(GraphReadoutText(client), "x = 1.5\nƒ(x) = 2.25");
  EXPECT_EQ(
      TestAnnouncements(),
      (std::vector<std::string>{"x = 1.5, X^2 = 2.25", "x = 2., X^2 = 4.", "x = 1.5, X^2 = 2.25"}));
  // The cursor stays when the pointer leaves; gone with both, nothing is left over the image.
  TestMouse(client, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(GraphReadoutText(client), "x = 1.5\nƒ(x) = 2.25");
  TestMouse(client, WM_MOUSEMOVE, 50, 50);
  TestMouse(client, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(GraphReadoutText(client), "");
  EXPECT_EQ(Overlaid(client), 0);
  TestRecordAnnouncements(false);

  // Where the function has no value: said, and no cross-hair.
  const HWND none = Open(Definition("9^999*X-9^999*X", -10, 10, 0.5, 1), 300, 300);
  TestMouse(none, WM_MOUSEMOVE, 176, 100);
  EXPECT_EQ(GraphReadoutText(none), "x = 10.\nƒ(x) = undefined");
  TestMouse(none, WM_MOUSEMOVE, 161, 100);
  EXPECT_EQ(GraphReadoutText(none), "x = 1.\nƒ(x) = 0.");
}

TEST_F(ExploreGraph, AWheelNotchZoomsAboutThePointerAndHomeRestoresTheFirstPicture) {
  const HWND client = Open(Definition("X^2/10", -10, 10, 0.5, 1));
  const std::vector<LONG> first = Image(client);
  RECTL rcl{};
  WinQueryWindowRect(client, &rcl);

  // One notch at pel (176, 125), design (110.3, 78.4): the origin goes to design unit
  // round(110.3 + 1.25 * (100 - 110.3)) = 97 and stays at 78 for y.
  TestWheel(client, 176, 125, WHEEL_DELTA);
  ASSERT_TRUE(Drawn());
  const Fields shown = Shown(client);
  EXPECT_EQ(shown.function, "X^2/10");
  // From the left edge, -77.6, to the right one, on the grid of -10 and By; By is 0.5, as
  // 0.5 / 1.25 is finer than a pel column (0.5 at this zoom).
  const double right = (rcl.xRight / static_cast<double>(ScaleX) - 97) / 1.25;
  EXPECT_EQ(shown.start, "-77.5");
  EXPECT_EQ(Number(shown.end), -77.5 + std::floor((right + 77.5) / 0.5) * 0.5);
  EXPECT_EQ(shown.by, "0.5");
  EXPECT_EQ(shown.zoom, "1.25");
  // Drawn anew from the function: x = 4 where the new zoom puts it, and x = 12, beyond the first
  // domain, too.
  for (const double x : {4.0, 12.0}) {
    const POINTL p = Pel(x, x * x / 10, 1.25, 97);
    EXPECT_EQ(TestPixel(client, p.x, p.y), yellow_) << x;
  }
  EXPECT_EQ(TestPixel(client, Pel(4, 1.6).x, Pel(4, 1.6).y), green_);

  // Home, and the menu's Original view, give back the first picture pel for pel.
  TestKeyStroke(client, 0, VK_HOME, 0);
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(Image(client), first);
  EXPECT_EQ(Shown(client), (Fields{"X^2/10", "-10.", "10.", "0.5", "1."}));
  TestWheel(client, 176, 125, -WHEEL_DELTA);  // out: zoom 0.8
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(Shown(client).zoom, "0.8");
  TestContextMenu(client, 20, 20);
  EXPECT_TRUE(TestChooseMenuItem("Original view"));
  TestProcessEvents();
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(Image(client), first);
}

TEST_F(ExploreGraph, ADragPansByTheDistanceDraggedAndGraphItKeepsTheView) {
  const HWND client = Open(Definition("X", -10, 10, 1, 1));
  // The y axis at design unit 100, pel 160.
  EXPECT_EQ(TestPixel(client, 160, 200), yellow_);
  // A double click still opens the dialog and moves nothing.
  EXPECT_EQ(Shown(client), (Fields{"X", "-10.", "10.", "1.", "1."}));

  // 32 pels right and 16 up: 20 and 10 design units.
  TestMouse(client, WM_BUTTON1DOWN, 100, 100);
  TestMouse(client, WM_MOUSEMOVE, 101, 101);  // a tremble is not a drag
  TestMouse(client, WM_BUTTON1UP, 101, 101);
  TestProcessEvents();
  EXPECT_EQ(Shown(client).start, "-10.");
  TestMouse(client, WM_BUTTON1DOWN, 100, 100);
  TestMouse(client, WM_MOUSEMOVE, 116, 108);
  TestMouse(client, WM_MOUSEMOVE, 132, 116);
  TestMouse(client, WM_BUTTON1UP, 132, 116);
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(TestPixel(client, 192, 200), yellow_);  // the y axis, 32 pels on
  EXPECT_EQ(TestPixel(client, 160, 200), green_);
  EXPECT_EQ(TestPixel(client, 50, Pel(0, 0, 1, 120, 88).y), yellow_);  // the x axis, 16 up
  // The curve with it: x = 30, beyond the first domain, lies where the moved origin puts it.
  EXPECT_EQ(TestPixel(client, Pel(30, 30, 1, 120, 88).x, Pel(30, 30, 1, 120, 88).y), yellow_);
  const Fields moved = Shown(client);
  EXPECT_EQ(moved.start, "-120.");
  EXPECT_EQ(moved.by, "1.");
  const std::vector<LONG> view = Image(client);

  // Graph It with the view's numbers: the new function in the same view.
  Graph(client, kGraphItButton, {"2*X", "", "", "", ""});
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(WindowText(WinQueryWindow(client, QW_PARENT)), "ƒ(x) = 2*X");
  EXPECT_EQ(TestPixel(client, 192, 200), yellow_);
  EXPECT_EQ(TestPixel(client, Pel(10, 20, 1, 120, 88).x, Pel(10, 20, 1, 120, 88).y), yellow_);
  // It is the window's original now: Home stays.
  Graph(client, kGraphItButton, {"X", "", "", "", ""});
  ASSERT_TRUE(Drawn());
  TestKeyStroke(client, 0, VK_HOME, 0);
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(Image(client), view);
  // A domain of its own is a new graph: the origin in the middle again.
  Graph(client, kGraphItButton, {"X", "-10", "10", "", ""});
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(TestPixel(client, 160, 200), yellow_);
  EXPECT_EQ(Shown(client), (Fields{"X", "-10.", "10.", "1.", "1."}));
}

TEST_F(ExploreGraph, AddDrawsOverTheFirstInTheNextColourAndTheMenuRemovesOne) {
  const HWND client = Open(Definition("X^2", -10, 10, 0.5, 1));
  const HWND frame = WinQueryWindow(client, QW_PARENT);
  const LONG white = TestColorRGB(kGraphColors[1]), cyan = TestColorRGB(kGraphColors[2]);

  // The keypad's dialog has no Add.
  bool keypadAdd = true;
  TestOnNextDialog([&keypadAdd](HWND dlg) {
    keypadAdd = WinWindowFromID(dlg, kGraphAddButton) != 0;
    TestPressButton(WinWindowFromID(dlg, kGraphCancelButton));
  });
  WinSendMsg(ClientOf(CalcFramesOf(shell_).keypad), WM_COMMAND, MPFROMSHORT(CMD_GRAPH),
             MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  TestProcessEvents();
  EXPECT_FALSE(keypadAdd);

  // Add checks as Graph It does and says the same.
  Graph(client, kGraphAddButton, {"X*/2", "", "", "", ""});
  Graph(client, kGraphAddButton, {"X", "5", "5", "", ""});
  const std::vector<MessageBoxRecord> boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Function Error");
  EXPECT_EQ(boxes[1].text, "The END must be greater than the BEGIN.");
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2");

  Graph(client, kGraphAddButton, {"x", "", "", "", ""});
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2; X");
  EXPECT_EQ(TestAccessibleText(client, false), "Graph of ƒ(x) = X^2; X");
  EXPECT_EQ(TestPixel(client, Pel(5, 25).x, Pel(5, 25).y), yellow_);
  EXPECT_EQ(TestPixel(client, Pel(-5, -5).x, Pel(-5, -5).y), white);
  EXPECT_EQ(Shown(client).function, "X^2");
  TestMouse(client, WM_MOUSEMOVE, 176, 100);
  EXPECT_EQ(GraphReadoutText(client), "x = 10.\nƒ(x) = 100.\nƒ(x) = 10.");

  // Saved as a picture: both functions, no readout.
  const auto dir = std::filesystem::temp_directory_path() / ("explore-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto png = dir / "both.png";
  TestContextMenu(client, 20, 20);
  TestQueueFileDialogAnswer(png.string());
  EXPECT_TRUE(TestChooseMenuItem("Save Picture As..."));
  TestProcessEvents();
  const ImageFile image = TestReadImageFile(png.string());
  ASSERT_GT(image.cx, 0);
  LONG differ = 0;
  for (LONG y = 0; y < image.cy; ++y)
    for (LONG x = 0; x < image.cx; ++x) differ += image.Pixel(x, y) != TestPixel(client, x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(Overlaid(client), 0);
  const auto svg = dir / "both.svg";
  TestContextMenu(client, 20, 20);
  TestQueueFileDialogAnswer(svg.string());
  EXPECT_TRUE(TestChooseMenuItem("Save Picture As..."));
  TestProcessEvents();
  std::ifstream in(svg, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto elements = TestReadXml(text, nullptr);
  ASSERT_TRUE(elements.has_value());
  std::vector<std::string> fills;
  for (const XmlElement& e : *elements)
    if (e.name == "g" && e.Attribute("id").rfind("points", 0) == 0)
      fills.push_back(e.Attribute("fill"));
  EXPECT_EQ(fills, (std::vector<std::string>{"#ffff00", "#ffffff"}));
  std::filesystem::remove_all(dir);

  // Up to four: then Add is greyed.
  Graph(client, kGraphAddButton, {"~X", "", "", "", ""});
  Graph(client, kGraphAddButton, {"1", "", "", "", ""});
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^2; X; ~X; 1");
  EXPECT_EQ(TestPixel(client, Pel(-5, 5).x, Pel(-5, 5).y), cyan);
  bool addEnabled = true;
  InDialog(client, [&addEnabled](HWND dlg) {
    addEnabled = WinIsWindowEnabled(WinWindowFromID(dlg, kGraphAddButton)) != FALSE;
    TestPressButton(WinWindowFromID(dlg, kGraphCancelButton));
  });
  EXPECT_FALSE(addEnabled);

  // The menu removes one; those after it take the colours on.
  TestContextMenu(client, 20, 20);
  EXPECT_EQ(TestOpenMenuItems(),
            (std::vector<std::string>{"Copy", "Save Picture As...", "Original view", "Remove X^2",
                                      "Remove X", "Remove ~X", "Remove 1"}));
  EXPECT_TRUE(TestChooseMenuItem("Remove X^2"));
  TestProcessEvents();
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X; ~X; 1");
  EXPECT_EQ(TestPixel(client, Pel(-5, -5).x, Pel(-5, -5).y), yellow_);
  EXPECT_EQ(TestPixel(client, Pel(5, 25).x, Pel(5, 25).y), green_);
  // Graph It makes it one function again.
  Graph(client, kGraphItButton, {"X^3", "", "", "", ""});
  ASSERT_TRUE(Drawn());
  EXPECT_EQ(WindowText(frame), "ƒ(x) = X^3");
}

TEST_F(ExploreGraph, TwentyNotchesIn100MsLeaveOneDrawingToFinish) {
  const HWND client = Open(Definition("X^2", -10, 10, 0.5, 1));
  // Other windows' millions of points of a slow function keep the one drawing thread busy (for
  // some 600 ms here), so that the notches' drawings wait behind them.
  const GraphSpec slow =
      Definition("SIN(X)^COS(X)^SIN(X)^COS(X)^SIN(X)^COS(X)^SIN(X)^COS(X)", -100, 100, 0.0002, 1);
  const GraphDrawingCounts before = GraphDrawings();
  constexpr int kSlow = 3;
  for (int i = 0; i < kSlow; ++i) CreateGraphWindow(300 + 50 * i, 300, slow);
  TestProcessEvents();
  const auto start = std::chrono::steady_clock::now();
  for (int notch = 0; notch < 20; ++notch) {
    TestWheel(client, 176, 125, WHEEL_DELTA);
    TestProcessEvents();
    std::this_thread::sleep_until(start + std::chrono::milliseconds(5 * (notch + 1)));
  }
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // The slow drawings were still under way: none had finished.
  EXPECT_EQ(GraphDrawings().finished, before.finished);
  ASSERT_TRUE(Drawn());
  const GraphDrawingCounts after = GraphDrawings();
  EXPECT_EQ(after.finished - before.finished, kSlow + 1u);  // the slow ones and the last view
  EXPECT_EQ(after.cancelled - before.cancelled, 19u);
  // What is shown is the last view: 1.25 to the twentieth.
  EXPECT_EQ(Shown(client).zoom, FormatGeneral(std::pow(1.25, 20), 45));
}

}  // namespace
