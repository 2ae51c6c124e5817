// The calculator's four windows, driven as a user drives them: key commands to the keypad,
// clicks on its buttons and on the register buttons, typing into a register. Checked is what the
// user sees: the display's text and where it stands, the tape line by line, the register fields,
// the mode indicator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "platform/os/dos.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/gui_test.h"
#include "tests/resources/help_text.h"
#include "windows/calc/windows.h"

namespace {

// A help library of our own, so that the help keys find their panels whatever is installed.
const std::filesystem::path& HelpDirectory() {
  static const std::filesystem::path dir = WriteHelpLibrary(
      "calc-windows-test", "@panel 2000 Keypad\nThe keys.\n@panel 2003 ASCII\nThe table.\n");
  return dir;
}

class CalcWindows : public WindowTest {
 protected:
  static void TearDownTestSuite() { std::filesystem::remove_all(HelpDirectory()); }

  void StartAt(LONG cx, LONG cy, const std::string& help = HelpDirectory().string()) {
    TestSetScreenSize(cx, cy);
    TestSetHelpDirectories({help});
    ASSERT_TRUE(StartShell(shell_));
    TestProcessEvents();
    keypad_ = WinWindowFromID(CalcFramesOf(shell_).keypad, FID_CLIENT);
    display_ = WinWindowFromID(CalcFramesOf(shell_).display, FID_CLIENT);
    tape_ = WinWindowFromID(CalcFramesOf(shell_).tape, FID_CLIENT);
    memory_ = WinWindowFromID(CalcFramesOf(shell_).memory, FID_CLIENT);
  }
  void SetUp() override {
    WindowTest::SetUp();
    StartAt(1024, 768);
  }
  void TearDown() override {
    EndShell(shell_);
    WindowTest::TearDown();
  }

  void Key(USHORT id) {
    WinSendMsg(keypad_, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  }
  void Keys(std::initializer_list<USHORT> ids) {
    for (USHORT id : ids) Key(id);
    TestProcessEvents();
  }
  void PressRegister(int reg) {
    TestPressButton(WinWindowFromID(memory_, kMemoryButtonId + reg));
    TestProcessEvents();
  }

  // The text the display shows, in reading order.
  std::string Shown() const {
    char text[128] = {};
    WinQueryWindowText(display_, sizeof text, text);
    return text;
  }

  std::vector<std::string> TapeLines() const {
    const HWND edit = WinWindowFromID(tape_, kTapeEditId);
    const LONG length = static_cast<LONG>(WinSendMsg(edit, MLM_QUERYTEXTLENGTH, 0, 0));
    std::string text(static_cast<std::size_t>(length) * 2 + 2, '\0');
    WinSendMsg(edit, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), 0);
    WinSendMsg(edit, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(text.size()));
    LONG offset = 0;
    LONG count = length;
    const LONG n =
        static_cast<LONG>(WinSendMsg(edit, MLM_EXPORT, MPFROMP(&offset), MPFROMP(&count)));
    text.resize(static_cast<std::size_t>(std::max<LONG>(n, 0)));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::string Register(int reg) const {
    char buf[128] = {};
    WinQueryWindowText(WinWindowFromID(memory_, kMemoryFieldId + reg), sizeof buf, buf);
    return buf;
  }

  // Bounding box of the display's yellow text in its image: left, bottom, right, top (inclusive).
  RECTL YellowBox() const {
    RECTL rcl{};
    WinQueryWindowRect(display_, &rcl);
    RECTL box{rcl.xRight, rcl.yTop, -1, -1};
    for (LONG y = 0; y < rcl.yTop; ++y)
      for (LONG x = 0; x < rcl.xRight; ++x) {
        const LONG rgb = TestPixel(display_, x, y);
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        if (rgb < 0 || r < 160 || g < 160 || b > 96) continue;
        box.xLeft = std::min(box.xLeft, x);
        box.yBottom = std::min(box.yBottom, y);
        box.xRight = std::max(box.xRight, x);
        box.yTop = std::max(box.yTop, y);
      }
    return box;
  }

  ShellWindows shell_;
  HWND keypad_ = 0, display_ = 0, tape_ = 0, memory_ = 0;
};

TEST_F(CalcWindows, KeySequencesShowAndLog) {
  struct Case {
    const char* name;
    std::vector<USHORT> keys;
    std::string shown;
    std::vector<std::string> tape;
  };
  const std::vector<Case> cases = {
      {"add",
       {CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS},
       "19.",
       {"12", "+ 7", "= 19."}},
      {"chain",
       {CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_3, CMD_MULTIPLY, CMD_DIGIT_4, CMD_EQUALS},
       "20.",
       {"2", "+ 3", "= 5.", "", "* 4", "= 20."}},
      {"divide",
       {CMD_DIGIT_9, CMD_DIVIDE, CMD_DIGIT_4, CMD_EQUALS},
       "2.25",
       {"9", "÷ 4", "= 2.25"}},
      {"hex and",
       {CMD_HEX, CMD_HEX_F, CMD_AND, CMD_DIGIT_3, CMD_EQUALS},
       "3",
       {"F", "<AND> 3", "= 3"}},
      {"hex shift",
       {CMD_HEX, CMD_DIGIT_4, CMD_DIGIT_0, CMD_DIGIT_0, CMD_DIGIT_0, CMD_DIGIT_0, CMD_DIGIT_0,
        CMD_DIGIT_0, CMD_DIGIT_0, CMD_SHL},
       "80000000",
       {"<SHL>", "= 80000000"}},
      {"to hex and back", {CMD_DIGIT_2, CMD_DIGIT_5, CMD_DIGIT_5, CMD_HEX, CMD_DEC}, "255.", {}},
      {"square root", {CMD_DIGIT_9, CMD_SQRT}, "3.", {"<Square Root>", "= 3."}},
      // The pending addition completes through the keypad's own "=" command first.
      {"square after a pending operation",
       {CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_3, CMD_SQUARE},
       "25.",
       {"2", "+ 3", "= 5.", "<Squared>", "= 25."}},
      {"backspace", {CMD_DIGIT_1, CMD_DIGIT_2, CMD_BACKSPACE}, "1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys({CMD_DEC, CMD_CLEAR, CMD_TAPE_CLEAR});
    // One key at a time, as clicks come: the mode keys' posted display text lands in between.
    for (USHORT id : c.keys) Keys({id});
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(TapeLines(), c.tape);
  }
}

TEST_F(CalcWindows, NumberStandsAtTheBottomRight) {
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS});
  RECTL rcl{};
  WinQueryWindowRect(display_, &rcl);
  const RECTL box = YellowBox();
  ASSERT_GE(box.xRight, 0) << "no yellow text in the display";
  // It ends 5 pels from the right edge and sits on a baseline 4 pels up.
  EXPECT_LE(box.xRight, rcl.xRight - 5);
  EXPECT_GE(box.xRight, rcl.xRight - 9);
  EXPECT_GE(box.yBottom, 3);
  EXPECT_LE(box.yBottom, 6);
  EXPECT_LT(box.yTop, 30) << "a number fits the bottom strip";

  // A repaint draws the same.
  const LONG yellow = TestCountPixels(display_, TestColorRGB(CLR_YELLOW));
  WinInvalidateRect(display_, nullptr, FALSE);
  TestProcessEvents();
  EXPECT_EQ(TestCountPixels(display_, TestColorRGB(CLR_YELLOW)), yellow);
  EXPECT_EQ(Shown(), "19.");
}

TEST_F(CalcWindows, ClearEmptiesTheDisplayAtOnce) {
  Keys({CMD_DIGIT_8, CMD_DIGIT_8});
  const std::string before = Shown();
  Key(CMD_CLEAR);  // no event processing: the display has changed when the key returns
  EXPECT_EQ(before, "88");
  EXPECT_EQ(Shown(), "0");
  EXPECT_EQ(TapeLines().back(), "<Clear>");
}

// A digit, as "C", clears the whole display at once: nothing of what stood above its number (a
// mini-graph) stays.
TEST_F(CalcWindows, NewNumberClearsTheWholeDisplay) {
  for (const USHORT key : {CMD_DIGIT_5, CMD_CLEAR}) {
    SCOPED_TRACE(key);
    HPS hps = WinGetPS(display_);
    const RECTL mark{10, 60, 20, 70};
    WinFillRect(hps, &mark, CLR_WHITE);
    WinReleasePS(hps);
    Key(key);  // no event processing: the display has changed when the key returns
    EXPECT_EQ(TestPixel(display_, 15, 65), TestColorRGB(CLR_DARKGREEN));
    EXPECT_EQ(TestPixel(display_, 2, 2), TestColorRGB(CLR_DARKGREEN));
  }
}

TEST_F(CalcWindows, LongEntryKeepsItsRightEnd) {
  std::string typed;
  for (int i = 0; i < 90; ++i) {
    const int digit = (i * 7) % 10;
    Key(static_cast<USHORT>(CMD_DIGIT_0 + digit));
    typed += static_cast<char>('0' + digit);
  }
  TestProcessEvents();
  EXPECT_EQ(Shown(), typed.substr(typed.size() - kShownTextMax));
  // The text runs off the left edge, clipped, still ending at the right margin.
  RECTL rcl{};
  WinQueryWindowRect(display_, &rcl);
  const RECTL box = YellowBox();
  EXPECT_LE(box.xLeft, 3);
  EXPECT_LE(box.xRight, rcl.xRight - 5);
}

TEST_F(CalcWindows, ModeIndicatorShowsTheMode) {
  // The indicator rectangle of the keypad, in pels.
  const RECTL ind{ScaleToX(190), ScaleToY(228), ScaleToX(210), ScaleToY(240)};
  auto region = [&] {
    std::vector<LONG> px;
    for (LONG y = ind.yBottom; y < ind.yTop; ++y)
      for (LONG x = ind.xLeft; x < ind.xRight; ++x) px.push_back(TestPixel(keypad_, x, y));
    return px;
  };
  auto whites = [&](const std::vector<LONG>& px) {
    return std::count(px.begin(), px.end(), TestColorRGB(CLR_WHITE));
  };
  const std::vector<LONG> dec = region();
  EXPECT_GT(whites(dec), 0) << "a white D";
  Key(CMD_HEX);
  const std::vector<LONG> hex = region();
  EXPECT_GT(whites(hex), 0) << "a white H";
  EXPECT_NE(hex, dec);
  // A full repaint shows the same letter.
  WinInvalidateRect(keypad_, nullptr, FALSE);
  TestProcessEvents();
  EXPECT_EQ(region(), hex);
  Key(CMD_DEC);
  EXPECT_EQ(region(), dec);
}

TEST_F(CalcWindows, PanelsAndIndicatorStandWhereTheyBelong) {
  // Design points between the buttons, and the colour each must show.
  struct Spot {
    double x, y;
    LONG color;
  };
  const Spot spots[] = {
      {4, 4, CLR_PALEGRAY},     {100, 33, CLR_PALEGRAY}, {287, 200, CLR_PALEGRAY},
      {187, 60, CLR_PALEGRAY},  {232, 33, CLR_DARKCYAN}, {189, 8, CLR_DARKCYAN},
      {276, 113, CLR_DARKCYAN}, {52, 141, CLR_DARKBLUE}, {9, 116, CLR_DARKBLUE},
      {276, 167, CLR_DARKBLUE}, {52, 195, CLR_DARKRED},  {160, 235, CLR_DARKRED},
      {9, 170, CLR_DARKRED},    {276, 248, CLR_DARKRED}, {150, 252, CLR_PALEGRAY},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
    EXPECT_EQ(TestPixel(keypad_, ScaleToX(s.x), ScaleToY(s.y)), TestColorRGB(s.color));
  }
  // The letter starts at its point, inside the indicator's rectangle.
  LONG left = 1 << 20, bottom = 1 << 20, right = -1, top = -1;
  for (LONG y = ScaleToY(220); y < ScaleToY(249); ++y)
    for (LONG x = ScaleToX(180); x < ScaleToX(230); ++x)
      if (TestPixel(keypad_, x, y) == TestColorRGB(CLR_WHITE)) {
        left = std::min(left, x), bottom = std::min(bottom, y);
        right = std::max(right, x), top = std::max(top, y);
      }
  ASSERT_GE(right, 0) << "no white letter";
  EXPECT_GE(left, ScaleToX(192));
  EXPECT_LE(left, ScaleToX(192) + 3);
  EXPECT_GE(bottom, ScaleToY(230) - 1);
  EXPECT_LE(bottom, ScaleToY(230) + 1);
  EXPECT_LT(right, ScaleToX(210));
  EXPECT_LT(top, ScaleToY(240));
}

TEST_F(CalcWindows, ModeKeysRepaintTheIndicatorAlone) {
  // Marks on the keypad outside the indicator survive a mode key; a full repaint removes them.
  HPS hps = WinGetPS(keypad_);
  const RECTL marks[] = {{ScaleToX(98), ScaleToY(31), ScaleToX(102), ScaleToY(35)},
                         {ScaleToX(158), ScaleToY(233), ScaleToX(162), ScaleToY(237)}};
  for (const RECTL& m : marks) WinFillRect(hps, &m, CLR_YELLOW);
  WinReleasePS(hps);
  for (USHORT key : {CMD_HEX, CMD_DEC}) {
    Keys({key});
    for (const RECTL& m : marks)
      EXPECT_EQ(TestPixel(keypad_, m.xLeft + 1, m.yBottom + 1), TestColorRGB(CLR_YELLOW));
  }
  WinInvalidateRect(keypad_, nullptr, FALSE);
  TestProcessEvents();
  EXPECT_EQ(TestPixel(keypad_, marks[0].xLeft + 1, marks[0].yBottom + 1),
            TestColorRGB(CLR_PALEGRAY));
  EXPECT_EQ(TestPixel(keypad_, marks[1].xLeft + 1, marks[1].yBottom + 1),
            TestColorRGB(CLR_DARKRED));
}

TEST_F(CalcWindows, RefusedKeyBeeps) {
  Key(CMD_HEX_A);  // a hexadecimal digit in decimal mode
  const std::vector<BeepRecord> beeps = TestBeeps();
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].frequency, 500);
  EXPECT_EQ(beeps[0].duration, 100);
  EXPECT_EQ(Shown(), "");
}

TEST_F(CalcWindows, ButtonsStandOnTheirGridBottomRowFirst) {
  struct Button {
    USHORT id;
    std::string label;
    LONG x, y;
  };
  std::vector<Button> buttons;
  const HENUM henum = WinBeginEnumWindows(keypad_);
  for (HWND child; (child = WinGetNextWindow(henum)) != 0;) {
    if (TestWindowClass(child) != WC_BUTTON) continue;
    char label[32] = {};
    WinQueryWindowText(child, sizeof label, label);
    SWP swp{};
    WinQueryWindowPos(child, &swp);
    buttons.push_back({WinQueryWindowId(child), label, swp.x, swp.y});
    EXPECT_EQ(swp.cx, ScaleToX(40));
    EXPECT_EQ(swp.cy, ScaleToY(20));
  }
  WinEndEnumWindows(henum);
  ASSERT_EQ(buttons.size(), 51u);
  // Each was inserted at the bottom, so z-order, topmost first, is the creation order.
  const Button spots[] = {
      {CMD_DIGIT_0, "0", 10, 10},     {CMD_PROG, "Prog", 235, 10}, {CMD_DIGIT_1, "1", 10, 37},
      {CMD_HELP, "HELP", 190, 37},    {CMD_DIVIDE, "÷", 145, 64},  {CMD_GRAPH, "Graph", 235, 64},
      {CMD_CLEAR, "C", 190, 91},      {CMD_PI, "π", 10, 118},      {CMD_SQUARE, "X²", 55, 118},
      {CMD_POWER, "Xⁿ", 100, 118},    {CMD_SQRT, "√X", 145, 118},  {CMD_BACKSPACE, "◄", 190, 118},
      {CMD_HEX_C, "C", 100, 172},     {CMD_SHL, "«", 190, 199},    {CMD_SHR, "»", 235, 199},
      {CMD_ASCII, "ASCII", 100, 226},
  };
  for (const Button& s : spots) {
    SCOPED_TRACE(s.label);
    auto it =
        std::find_if(buttons.begin(), buttons.end(), [&](const Button& b) { return b.id == s.id; });
    ASSERT_NE(it, buttons.end());
    EXPECT_EQ(it->label, s.label);
    EXPECT_EQ(it->x, ScaleToX(s.x));
    EXPECT_EQ(it->y, ScaleToY(s.y));
  }
  EXPECT_EQ(buttons.front().id, CMD_DIGIT_0);
  EXPECT_EQ(buttons[6].id, CMD_DIGIT_1);
  EXPECT_EQ(buttons.back().id, CMD_ASCII);
}

TEST_F(CalcWindows, EveryButtonCanBeClickedInBothModes) {
  std::vector<HWND> buttons;
  const HENUM henum = WinBeginEnumWindows(keypad_);
  for (HWND child; (child = WinGetNextWindow(henum)) != 0;)
    if (TestWindowClass(child) == WC_BUTTON) buttons.push_back(child);
  WinEndEnumWindows(henum);
  for (USHORT mode : {CMD_DEC, CMD_HEX}) {
    SCOPED_TRACE(mode == CMD_DEC ? "decimal" : "hexadecimal");
    for (HWND button : buttons) {
      Keys({mode});
      // Graph opens its modal dialog: cancelled at once.
      if (WinQueryWindowId(button) == CMD_GRAPH)
        TestOnNextDialog([](HWND dlg) { TestPressButton(WinWindowFromID(dlg, 11020)); });
      TestPressButton(button);
      TestProcessEvents();
    }
  }
  for (const MessageBoxRecord& box : TestMessageBoxes())
    ADD_FAILURE() << box.caption << ": " << box.text;
  // And the calculator goes on as before, one click at a time.
  for (USHORT id : {CMD_DEC, CMD_CLEAR, CMD_DIGIT_1, CMD_ADD, CMD_DIGIT_1, CMD_EQUALS}) Keys({id});
  EXPECT_EQ(Shown(), "2.");
  EXPECT_EQ(TapeLines().back(), "= 2.");
}

TEST_F(CalcWindows, ClicksLeaveTheFocusWhereAUserExpects) {
  // A click on the keypad's own area takes the focus from a register field.
  const HWND field = WinWindowFromID(memory_, kMemoryFieldId);
  WinSetFocus(HWND_DESKTOP, field);
  TestClick(keypad_, ScaleToX(160), ScaleToY(240));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  // A button click does not take it from the keypad.
  TestPressButton(WinWindowFromID(keypad_, CMD_DIGIT_7));
  TestProcessEvents();
  EXPECT_EQ(Shown(), "7");
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  // A click on the display gives it the focus and changes nothing else.
  const HPOINTER pointer = TestCurrentPointer();
  TestClick(display_, 10, 10);
  TestProcessEvents();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), display_);
  EXPECT_EQ(Shown(), "7");
  EXPECT_EQ(TestCurrentPointer(), pointer);
}

TEST_F(CalcWindows, StoreGoesIntoTheNextRegisterOnly) {
  Keys({CMD_DIGIT_5, CMD_MEM_IN});
  EXPECT_EQ(Register(3), "");
  PressRegister(3);
  EXPECT_EQ(Register(3), "5.");
  PressRegister(4);
  EXPECT_EQ(Register(4), "");
  EXPECT_EQ(Register(3), "5.");
}

TEST_F(CalcWindows, RecallComesBackOnEveryPress) {
  Keys({CMD_DIGIT_4, CMD_DIGIT_2, CMD_MEM_IN});
  PressRegister(3);
  Keys({CMD_CLEAR, CMD_TAPE_CLEAR, CMD_MEM_OUT});
  PressRegister(3);
  EXPECT_EQ(Shown(), "42.");
  PressRegister(3);
  EXPECT_EQ(Shown(), "42.");
  EXPECT_EQ(TapeLines(), (std::vector<std::string>{"<MemIn>", "<MemIn>"}));
  // The recalled value is the entry: "+" takes it as the left operand.
  Keys({CMD_ADD, CMD_DIGIT_1, CMD_EQUALS});
  EXPECT_EQ(Shown(), "43.");
}

TEST_F(CalcWindows, LongestValuesAreStoredWhole) {
  // 10 to the 44th prints as 45 digits; with a sign the longest text a register gets.
  std::vector<USHORT> keys = {CMD_SIGN, CMD_DIGIT_1};
  keys.insert(keys.end(), 44, CMD_DIGIT_0);
  keys.insert(keys.end(), {CMD_ADD, CMD_DIGIT_0, CMD_EQUALS, CMD_MEM_IN});
  for (USHORT id : keys) Key(id);
  PressRegister(1);
  const std::string expected = "-1" + std::string(44, '0');
  EXPECT_EQ(Register(1), expected);
  Keys({CMD_CLEAR, CMD_MEM_OUT});
  PressRegister(1);
  EXPECT_EQ(Shown(), expected);
}

TEST_F(CalcWindows, RegisterControlsStandOnTheirRows) {
  struct Control {
    USHORT id;
    std::string cls, text;
    SWP pos;
  };
  std::vector<Control> controls;
  const HENUM henum = WinBeginEnumWindows(memory_);
  for (HWND child; (child = WinGetNextWindow(henum)) != 0;) {
    char text[64] = {};
    WinQueryWindowText(child, sizeof text, text);
    SWP swp{};
    WinQueryWindowPos(child, &swp);
    controls.push_back({WinQueryWindowId(child), TestWindowClass(child), text, swp});
  }
  WinEndEnumWindows(henum);
  ASSERT_EQ(controls.size(), 21u);
  // Each went in at the bottom: z-order is creation order, the ten fields first.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const Control& field = controls[static_cast<std::size_t>(i)];
    const Control& button = controls[static_cast<std::size_t>(10 + i)];
    const LONG y = ScaleToY(5 + 25 * i);
    EXPECT_EQ(field.id, kMemoryFieldId + i);
    EXPECT_EQ(field.cls, WC_ENTRYFIELD);
    EXPECT_EQ(field.text, "");
    // Start-up narrows the window beside the keypad; the fields end inside it.
    RECTL client{};
    WinQueryWindowRect(memory_, &client);
    const LONG width = std::min(ScaleToX(120), client.xRight - ScaleToX(66) - ScaleToX(4));
    EXPECT_EQ((std::vector<LONG>{field.pos.x, field.pos.y, field.pos.cx, field.pos.cy}),
              (std::vector<LONG>{ScaleToX(66), y, width, ScaleToY(15)}));
    EXPECT_EQ(button.id, kMemoryButtonId + i);
    EXPECT_EQ(button.cls, WC_BUTTON);
    EXPECT_EQ(button.text, "Reg ~" + std::to_string(i) + " ->");  // the number its mnemonic
    EXPECT_EQ((std::vector<LONG>{button.pos.x, button.pos.y, button.pos.cx, button.pos.cy}),
              (std::vector<LONG>{ScaleToX(4), y, ScaleToX(50), ScaleToY(20)}));
  }
  // Above them the line that says when a store or recall is armed, empty now.
  const Control& line = controls[20];
  EXPECT_EQ(line.cls, WC_STATIC);
  EXPECT_EQ(line.text, "");
  EXPECT_GE(line.pos.y, ScaleToY(250));
  // On a wide screen the register buttons keep the system font.
  EXPECT_EQ(TestFontOf(WinWindowFromID(memory_, kMemoryButtonId)),
            TestFontOf(WinWindowFromID(keypad_, CMD_DIGIT_1)));
  // A click on a register button leaves the focus where it was.
  WinSetFocus(HWND_DESKTOP, keypad_);
  PressRegister(0);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  // At its designed width the window has its fields at theirs.
  WinSetWindowPos(CalcFramesOf(shell_).memory, 0, 0, 0, ScaleToX(200), ScaleToY(296), SWP_SIZE);
  SWP field{};
  WinQueryWindowPos(WinWindowFromID(memory_, kMemoryFieldId + 9), &field);
  EXPECT_EQ(field.cx, ScaleToX(120));
}

TEST_F(CalcWindows, RegisterButtonsFollowTheLastRequest) {
  // Steps: a digit key, "MIn", "MOut", "MC", or 'r' with a register number (its button).
  struct Case {
    const char* name;
    std::string steps;
    std::string reg3, reg4, shown;
  };
  const Case cases[] = {
      {"idle at start", "r3r4", "", "", ""},
      {"store once", "5Ir3r4", "5.", "", "5"},
      {"store replaces the pending value", "5IC6Ir3", "6.", "", "6"},
      {"recall then store", "5Ir3Or3C9Ir4", "5.", "9.", "9"},
      {"recall stays armed", "5Ir3Cr4Or3r4", "5.", "", "0."},
      {"clear keeps the mode", "5Ir3OMr3", " ", " ", "0."},
      {"store after clear", "7IMr4", " ", "7.", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const char step = c.steps[i];
      if (step >= '0' && step <= '9') Keys({static_cast<USHORT>(CMD_DIGIT_0 + (step - '0'))});
      if (step == 'I') Keys({CMD_MEM_IN});
      if (step == 'O') Keys({CMD_MEM_OUT});
      if (step == 'M') Keys({CMD_MEM_CLEAR});
      if (step == 'C') Keys({CMD_CLEAR});
      if (step == 'r') PressRegister(c.steps[++i] - '0');
    }
    EXPECT_EQ(Register(3), c.reg3);
    EXPECT_EQ(Register(4), c.reg4);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(CalcWindows, TypedRegisterRecallsItsValue) {
  const HWND field = WinWindowFromID(memory_, kMemoryFieldId + 7);
  WinSetFocus(HWND_DESKTOP, field);
  TestTypeText(field, "1.5e3");
  TestProcessEvents();
  EXPECT_EQ(Register(7), "1.5e3");
  Keys({CMD_MEM_OUT});
  PressRegister(7);
  EXPECT_EQ(Shown(), "1500.");
  // A never-written register recalls 0, and so does every register after "MC".
  PressRegister(2);
  EXPECT_EQ(Shown(), "0.");
  Keys({CMD_MEM_CLEAR});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Register(i), " ") << i;
  PressRegister(7);
  EXPECT_EQ(Shown(), "0.");
}

TEST_F(CalcWindows, KeysReachTheWindowsSentOrPosted) {
  // What a key changed when it returns (sent) and once the queue has run (posted).
  struct Case {
    const char* name;
    std::vector<USHORT> before;
    USHORT key;
    std::function<std::string()> probe;
    std::string atReturn, afterQueue;
  };
  auto shown = [&] { return Shown(); };
  auto tapeEnd = [&] {
    const std::vector<std::string> lines = TapeLines();
    return lines.empty() ? std::string("<empty>") : lines.back();
  };
  auto reg3 = [&] { return Register(3); };
  const Case cases[] = {
      {"digit", {}, CMD_DIGIT_5, shown, "5", "5"},
      {"operator", {CMD_DIGIT_1, CMD_DIGIT_2}, CMD_ADD, tapeEnd, "12", "12"},
      {"TC", {CMD_DIGIT_1, CMD_ADD}, CMD_TAPE_CLEAR, tapeEnd, "1", "<empty>"},
      {"HEX", {CMD_DIGIT_2, CMD_DIGIT_5, CMD_DIGIT_5}, CMD_HEX, shown, "255", "FF"},
      {"DEC", {CMD_HEX, CMD_HEX_F, CMD_HEX_F}, CMD_DEC, shown, "FF", "255."},
      {"MC", {CMD_DIGIT_7, CMD_MEM_IN}, CMD_MEM_CLEAR, reg3, "7.", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys({CMD_DEC, CMD_CLEAR, CMD_TAPE_CLEAR});
    for (USHORT id : c.before) Keys({id});
    if (c.key == CMD_MEM_CLEAR) PressRegister(3);
    Key(c.key);
    EXPECT_EQ(c.probe(), c.atReturn);
    TestProcessEvents();
    EXPECT_EQ(c.probe(), c.afterQueue);
  }
}

TEST_F(CalcWindows, ValueBlocksPassToTheirReceivers) {
  auto valueBlock = [](double v) {
    void* block = AllocBlock(sizeof v);
    std::memcpy(block, &v, sizeof v);
    return block;
  };
  // To the memory window: it keeps the value for the next register button and frees the block.
  void* store = valueBlock(2.5);
  const SEL storeSel = SELECTOROF(store);
  WinSendMsg(memory_, UM_MEM_STORE, MPFROMP(store), 0);
  EXPECT_EQ(DosSizeSeg(storeSel), 0u);
  PressRegister(6);
  EXPECT_EQ(Register(6), "2.5");
  // To the keypad: the value becomes the entry, and the block is freed.
  void* recall = valueBlock(-0.125);
  const SEL recallSel = SELECTOROF(recall);
  WinSendMsg(keypad_, UM_MEM_RECALL, MPFROMP(recall), 0);
  EXPECT_EQ(DosSizeSeg(recallSel), 0u);
  EXPECT_EQ(Shown(), "-0.125");
  EXPECT_EQ(TapeLines().back(), "<MemIn>");
}

TEST_F(CalcWindows, TapeKeepsLongLinesAndRestartsAfterAClear) {
  const std::string longLine(120, '7');
  WinSendMsg(tape_, UM_TAPE_APPEND, MPFROMP(longLine.c_str()), 0);
  WinSendMsg(tape_, UM_TAPE_APPEND, MPFROMP(""), 0);
  EXPECT_EQ(TapeLines(), (std::vector<std::string>{longLine, ""}));
  WinPostMsg(tape_, UM_TAPE_CLEAR, 0, 0);
  TestProcessEvents();
  EXPECT_EQ(TapeLines(), std::vector<std::string>{});
  // The sender may reuse its text as soon as the send returns.
  char line[] = "ƒ(x) = X";
  WinSendMsg(tape_, UM_TAPE_APPEND, MPFROMP(line), 0);
  std::strcpy(line, "reused");
  EXPECT_EQ(TapeLines(), std::vector<std::string>{"ƒ(x) = X"});
  WinSendMsg(display_, UM_DISPLAY_TEXT, MPFROMP(line), 0);
  std::strcpy(line, "gone");
  EXPECT_EQ(Shown(), "reused");
}

// A note the user types at the end of the tape, without a line end, stays a line of its own: the
// next entry starts a new one. On an empty tape too, with a note of one character, and where the
// note takes the place of the last line end, which leaves the text's length as it was.
TEST_F(CalcWindows, TapeEntriesStartLinesOfTheirOwnAfterATypedNote) {
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  struct Case {
    const char* name;
    bool entriesFirst;
    bool overLineEnd;  // the note is typed over the last line end
    std::vector<std::string> before;
  };
  const Case cases[] = {
      {"on an empty tape", false, false, {"x"}},
      {"after entries", true, false, {"12", "+ 7", "= 19.", "a note"}},
      {"over the last line end", true, true, {"12", "+ 7", "= 19.x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys({CMD_CLEAR});
    WinPostMsg(tape_, UM_TAPE_CLEAR, 0, 0);
    TestProcessEvents();
    if (c.entriesFirst)
      for (const char* line : {"12", "+ 7", "= 19."})
        WinSendMsg(tape_, UM_TAPE_APPEND, MPFROMP(line), 0);
    const auto end = static_cast<LONG>(WinSendMsg(edit, MLM_QUERYTEXTLENGTH, 0, 0));
    WinSendMsg(edit, MLM_SETSEL, MPFROMLONG(c.overLineEnd ? end - 1 : end), MPFROMLONG(end));
    WinSetFocus(HWND_DESKTOP, edit);
    TestTypeText(edit, c.overLineEnd ? "x" : c.before.back().c_str());
    if (c.overLineEnd) {
      ASSERT_EQ(WinSendMsg(edit, MLM_QUERYTEXTLENGTH, 0, 0), MRFROMLONG(end));
    }
    Keys({CMD_DIGIT_1, CMD_ADD, CMD_DIGIT_2, CMD_EQUALS});
    std::vector<std::string> lines = c.before;
    for (const char* line : {"1", "+ 2", "= 3."}) lines.push_back(line);
    std::vector<std::string> shown = TapeLines();
    ASSERT_GE(shown.size(), lines.size());
    shown.resize(lines.size());
    EXPECT_EQ(shown, lines);
  }
}

TEST_F(CalcWindows, TapeIsBlackOnWhiteAndFillsItsWindow) {
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  ASSERT_NE(edit, 0u);
  EXPECT_EQ(TestWindowClass(edit), WC_MLE);
  EXPECT_EQ(TestTextColor(edit), TestColorRGB(CLR_BLACK));
  EXPECT_EQ(TestBackColor(edit), TestColorRGB(CLR_WHITE));
  auto fills = [&] {
    RECTL rcl{};
    WinQueryWindowRect(tape_, &rcl);
    SWP swp{};
    WinQueryWindowPos(edit, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{0, 0, rcl.xRight, rcl.yTop}));
  };
  fills();
  TestUserResize(CalcFramesOf(shell_).tape, 300, 200);
  TestProcessEvents();
  fills();
}

TEST_F(CalcWindows, TapeKeepsItsEndInView) {
  for (int i = 0; i < 200; ++i) Key(CMD_CLEAR);
  TestProcessEvents();
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  const LONG length = static_cast<LONG>(WinSendMsg(edit, MLM_QUERYTEXTLENGTH, 0, 0));
  const LONG first = static_cast<LONG>(WinSendMsg(edit, MLM_QUERYFIRSTCHAR, 0, 0));
  EXPECT_GT(first, 0);
  EXPECT_GE(first, length - 200);
}

TEST_F(CalcWindows, TapeKeepsItsNewestLinesAndSaysWhenOlderOnesWent) {
  // A tape already at its bound (as a long session leaves it), then one more calculation.
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  std::string full;
  for (int i = 0; i < kScrollbackLines; ++i) full += std::to_string(i) + "\n";
  WinSetWindowText(edit, full.c_str());
  EXPECT_EQ(TapeLines().size(), static_cast<std::size_t>(kScrollbackLines));
  Keys({CMD_DIGIT_4, CMD_ADD, CMD_DIGIT_2, CMD_EQUALS});
  const std::vector<std::string> lines = TapeLines();
  EXPECT_LE(lines.size(), static_cast<std::size_t>(kScrollbackLines));
  EXPECT_GT(lines.size(), static_cast<std::size_t>(kScrollbackLines) * 8 / 10);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), kLinesDroppedLine);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{std::to_string(kScrollbackLines - 1), "4", "+ 2", "= 6."}));
  EXPECT_TRUE(HelpQuotes(2000, std::string("\"") + kLinesDroppedLine + "\""));
}

TEST_F(CalcWindows, HelpKeysShowTheirPanels) {
  for (USHORT key : {CMD_HELP, CMD_ASCII}) {
    Keys({key});
    const HelpWindowState help = TestHelpWindow();
    EXPECT_TRUE(help.visible);
    EXPECT_EQ(help.panel, key == CMD_HELP ? 2000 : 2003);
  }
  for (const MessageBoxRecord& box : TestMessageBoxes())
    ADD_FAILURE() << box.caption << ": " << box.text;
  // The help manager's error reports reach the keypad.
  WinSendMsg(keypad_, HM_ERROR, MPFROMLONG(HMERR_INDEX_NOT_FOUND), 0);
  const std::vector<MessageBoxRecord> boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Help Error");
}

// HELP and ASCII bring a minimised help window back with their panel; Escape puts it away.
TEST_F(CalcWindows, HelpKeysBringBackAMinimisedHelpWindowAndEscapeHidesIt) {
  Keys({CMD_HELP});
  for (USHORT key : {CMD_ASCII, CMD_HELP}) {
    SCOPED_TRACE(key);
    TestMinimizeHelpWindow();
    TestProcessEvents();
    ASSERT_TRUE(TestHelpWindow().minimized);
    Keys({key});
    const HelpWindowState help = TestHelpWindow();
    EXPECT_TRUE(help.visible);
    EXPECT_FALSE(help.minimized);
    EXPECT_EQ(help.panel, key == CMD_HELP ? 2000 : 2003);
  }
  TestKeyHelpWindow(27);
  TestProcessEvents();
  EXPECT_FALSE(TestHelpWindow().visible);
  Keys({CMD_ASCII});
  EXPECT_TRUE(TestHelpWindow().visible);
}

// At start the keypad covers none of the tape's lines, which begin at its left edge, and none of
// the register fields; every window lies on the screen.
TEST_F(CalcWindows, TheKeypadHidesNoTextAtStart) {
  for (const auto& [cx, cy] : {std::pair<LONG, LONG>{800, 600}, {1024, 768}, {1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << cx << "x" << cy);
    EndShell(shell_);
    StartAt(cx, cy);
    const CalcFrames frames = CalcFramesOf(shell_);
    SWP keypad{}, tape{}, memory{};
    WinQueryWindowPos(frames.keypad, &keypad);
    WinQueryWindowPos(frames.tape, &tape);
    WinQueryWindowPos(frames.memory, &memory);
    for (const SWP& f : {keypad, tape, memory}) {
      EXPECT_GE(f.x, 0);
      EXPECT_GE(f.y, 0);
      EXPECT_LE(f.x + f.cx, cx);
      EXPECT_LE(f.y + f.cy, cy);
    }
    POINTL lines{0, 0};
    WinMapWindowPoints(WinWindowFromID(tape_, kTapeEditId), HWND_DESKTOP, &lines, 1);
    EXPECT_GE(lines.x, keypad.x + keypad.cx);
    for (int reg = 0; reg < 10; ++reg) {
      const HWND field = WinWindowFromID(memory_, kMemoryFieldId + reg);
      SWP f{};
      WinQueryWindowPos(field, &f);
      POINTL end{f.cx, 0};
      WinMapWindowPoints(field, HWND_DESKTOP, &end, 1);
      EXPECT_LT(end.x, keypad.x) << reg;
    }
    // The keypad stays where it belongs, the tape keeps its height and top.
    EXPECT_EQ(keypad.x, ScaleToX(170));
    EXPECT_EQ(tape.y, ScaleToY(150));
    EXPECT_EQ(tape.cy, ScaleToY(300));
  }
}

TEST_F(CalcWindows, AboutKeyOpensOrFocusesTheOneAboutWindow) {
  const HWND about = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact);
  ASSERT_NE(about, 0u);
  Keys({CMD_ABOUT});
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), about);
  WinDestroyWindow(about);
  TestProcessEvents();
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), 0u);
  Keys({CMD_ABOUT});
  EXPECT_NE(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), 0u);
}

class SmallScreen : public CalcWindows {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartAt(640, 480);
  }
};

TEST_F(SmallScreen, RegisterButtonsUseTheSmallFont) {
  const std::string regFont = TestFontOf(WinWindowFromID(memory_, kMemoryButtonId));
  const std::string keyFont = TestFontOf(WinWindowFromID(keypad_, CMD_DIGIT_1));
  EXPECT_NE(regFont, keyFont);
  // And the calculator works at this size too.
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS});
  EXPECT_EQ(Shown(), "19.");
}

class TallScreen : public CalcWindows {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartAt(3840, 2160);
  }
};

TEST_F(TallScreen, NewNumberLeavesNothingOfTheOld) {
  // The font grows with the screen: its digits reach above a 30-pel strip here.
  Keys({CMD_DIGIT_8});
  const LONG one = TestCountPixels(display_, TestColorRGB(CLR_YELLOW));
  ASSERT_GT(YellowBox().yTop, 30);
  Keys({CMD_DIGIT_8, CMD_BACKSPACE});
  EXPECT_EQ(Shown(), "8");
  EXPECT_EQ(TestCountPixels(display_, TestColorRGB(CLR_YELLOW)), one);
}

// What the user sees after a step: the display, the tape, the beeps, the help panel shown.
struct Seen {
  std::string shown;
  std::vector<std::string> tape;
  std::size_t beeps;
  USHORT helpPanel;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  out << "shown \"" << s.shown << "\", tape";
  for (const std::string& line : s.tape) out << " \"" << line << "\"";
  return out << ", " << s.beeps << " beeps, help panel " << s.helpPanel;
}

// The tape and the registers have no system menu; a close button the desktop draws all the same
// puts them away. Where the desktop gives no minimised window back (Wayland) they are hidden
// instead, and the keys that write to them show them again; elsewhere they stay minimised
// until the user restores them.
TEST_F(CalcWindows, ClosedTapeAndRegistersComeBackWithTheKeysThatUseThemWhereMinimisingHides) {
  const auto minimized = [](HWND frame) {
    SWP swp{};
    return WinQueryWindowPos(frame, &swp) && (swp.fl & SWP_MINIMIZE);
  };
  const HWND tape = CalcFramesOf(shell_).tape, memory = CalcFramesOf(shell_).memory;
  for (const bool desktopPlaces : {false, true}) {
    SCOPED_TRACE(desktopPlaces ? "hidden in place of minimised" : "minimised");
    TestSetDesktopPlacesWindows(desktopPlaces);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_MINIMIZEHIDES), desktopPlaces ? 1 : 0);
    Keys({CMD_CLEAR});
    TestCloseButton(tape);
    TestCloseButton(memory);
    for (HWND frame : {tape, memory}) {
      EXPECT_TRUE(minimized(frame));
      EXPECT_FALSE(TestOnScreen(frame));
    }
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    Keys({CMD_DIGIT_1, CMD_DIGIT_2});  // nothing for the tape or the registers yet
    EXPECT_FALSE(TestOnScreen(tape));
    Keys({CMD_ADD});
    EXPECT_EQ(TapeLines().back(), "12");
    EXPECT_EQ(TestOnScreen(tape), desktopPlaces);
    EXPECT_FALSE(TestOnScreen(memory));
    Keys({CMD_MEM_IN});
    EXPECT_EQ(TestOnScreen(memory), desktopPlaces);
    EXPECT_EQ(minimized(memory), !desktopPlaces);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), focus) << "coming back takes no keyboard";
    PressRegister(3);
    EXPECT_EQ(Register(3), "12.");
    for (HWND frame : {tape, memory}) WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    TestProcessEvents();
  }
}

class Keyboard : public CalcWindows {
 protected:
  Seen Now() const {
    TestProcessEvents();
    return {Shown(), TapeLines(), TestBeeps().size(), TestHelpWindow().panel};
  }
  // The same start for each row: a mode, a cleared calculator and tape, "1 2" typed.
  void Fresh(USHORT mode) {
    TestCloseHelpWindow();
    // A mode key converts the number shown: clear it first.
    Keys({CMD_CLEAR, mode, CMD_CLEAR, CMD_TAPE_CLEAR, CMD_DIGIT_1, CMD_DIGIT_2});
    TestClearBeeps();
  }
};

TEST_F(Keyboard, EveryKeyDoesWhatItsClickDoes) {
  struct Row {
    const char* name;
    int ch;
    USHORT vk, flags;
    bool numericKeypad;
    USHORT command;
  };
  const Row rows[] = {
      {"digit", '7', 0, 0, false, CMD_DIGIT_7},
      {"keypad digit", '4', 0, 0, true, CMD_DIGIT_4},
      {"hex digit", 'b', 0, 0, false, CMD_HEX_B},
      {"hex digit upper case", 'F', 0, 0, false, CMD_HEX_F},
      {"point", '.', 0, 0, false, CMD_POINT},
      {"decimal comma", ',', 0, 0, false, CMD_POINT},
      {"keypad comma", ',', 0, 0, true, CMD_POINT},
      {"add", '+', 0, 0, false, CMD_ADD},
      {"subtract", '-', 0, 0, true, CMD_SUBTRACT},
      {"multiply", '*', 0, 0, false, CMD_MULTIPLY},
      {"divide", '/', 0, 0, true, CMD_DIVIDE},
      {"power", '^', 0, 0, false, CMD_POWER},
      {"equals", '=', 0, 0, false, CMD_EQUALS},
      {"Enter", 0, VK_NEWLINE, 0, false, CMD_EQUALS},
      {"keypad Enter", 0, VK_ENTER, 0, true, CMD_EQUALS},
      {"Escape", 0, VK_ESC, 0, false, CMD_CLEAR},
      {"Backspace", 0, VK_BACKSPACE, 0, false, CMD_BACKSPACE},
      {"F1", 0, VK_F1, 0, false, CMD_HELP},
      {"Shift+F1", 0, VK_F1, KC_SHIFT, false, CMD_ASCII},
      {"F9", 0, VK_F9, 0, false, CMD_SIGN},
      {"F5", 0, VK_F5, 0, false, CMD_HEX},
      {"F6", 0, VK_F6, 0, false, CMD_DEC},
      {"sine", 's', 0, 0, false, CMD_SIN},
      {"square root", '@', 0, 0, false, CMD_SQRT},
      {"square", 'q', 0, 0, false, CMD_SQUARE},
      {"pi", 'p', 0, 0, false, CMD_PI},
      {"and", '&', 0, 0, false, CMD_AND},
      {"not", '~', 0, 0, false, CMD_NOT},
      {"shift left", '<', 0, 0, false, CMD_SHL},
      {"memory store", 'm', 0, KC_CTRL, false, CMD_MEM_IN},
      {"exclusive or", 'x', 0, 0, false, CMD_XOR},
      {"clear tape", 0, VK_DELETE, KC_CTRL | KC_SHIFT, false, CMD_TAPE_CLEAR},
  };
  for (const USHORT mode : {CMD_DEC, CMD_HEX}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.name << (mode == CMD_DEC ? " decimal" : " hex"));
      Fresh(mode);
      TestPressButton(WinWindowFromID(keypad_, r.command));
      const Seen clicked = Now();
      Fresh(mode);
      TestKeyStroke(keypad_, r.ch, r.vk, r.flags, r.numericKeypad);
      EXPECT_EQ(Now(), clicked);
    }
  }
  // A character with no key is refused with the beep, and nothing else changes.
  Fresh(CMD_DEC);
  const Seen before = Now();
  TestKey(keypad_, 'z');
  Seen after = Now();
  EXPECT_EQ(after.beeps, 1u);
  after.beeps = 0;
  EXPECT_EQ(after, before);
}

TEST_F(Keyboard, KeypadHasTheKeyboardOnceAboutIsClosed) {
  const HWND about = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact);
  ASSERT_NE(about, 0u);
  TestKey(WinWindowFromID(about, FID_CLIENT), 13);
  TestProcessEvents();
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  // Escape closes it too; typing goes on into the keypad, and on from the display.
  Keys({CMD_ABOUT});
  const HWND again = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact);
  ASSERT_NE(again, 0u);
  TestKey(WinWindowFromID(again, FID_CLIENT), 27);
  TestProcessEvents();
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact), 0u);
  TestTypeText(keypad_, "12+7");
  TestClick(display_, 10, 10);
  TestKey(display_, 13);
  TestProcessEvents();
  EXPECT_EQ(Shown(), "19.");
  EXPECT_EQ(TapeLines(), (std::vector<std::string>{"12", "+ 7", "= 19."}));
}

TEST_F(Keyboard, PasteTypesTheClipboard) {
  struct Row {
    const char* text;
    USHORT mode;
    std::string typed;  // what typing it is
  };
  const Row rows[] = {
      {"12.5", CMD_DEC, "12.5"}, {"1,5", CMD_DEC, "1,5"},     {"-3", CMD_DEC, "-3"},
      {"FF", CMD_HEX, "FF"},     {"12abc", CMD_DEC, "12abc"}, {"", CMD_DEC, ""},
      {" 42\n", CMD_DEC, "42"},  {"7x", CMD_DEC, "7x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Keys({CMD_CLEAR, r.mode, CMD_CLEAR, CMD_TAPE_CLEAR});
    TestClearBeeps();
    TestTypeText(keypad_, r.typed.c_str());
    const Seen typed = Now();
    Keys({CMD_CLEAR, r.mode, CMD_CLEAR, CMD_TAPE_CLEAR});
    TestClearBeeps();
    TestSetClipboardText(r.text);
    TestKeyStroke(keypad_, 'v', 0, KC_CTRL);
    EXPECT_EQ(Now(), typed);
  }
  // Each refused character beeps once: three hex digits in decimal mode.
  Keys({CMD_DEC, CMD_CLEAR});
  TestClearBeeps();
  TestSetClipboardText("12abc");
  TestKeyStroke(keypad_, 'v', 0, KC_CTRL);
  TestProcessEvents();
  EXPECT_EQ(Shown(), "12");
  EXPECT_EQ(TestBeeps().size(), 3u);
  // A text far longer than any entry is refused whole, with one beep.
  TestClearBeeps();
  TestSetClipboardText(std::string(100000, '1'));
  TestKeyStroke(keypad_, 'v', 0, KC_CTRL);
  TestProcessEvents();
  EXPECT_EQ(Shown(), "12");
  EXPECT_EQ(TestBeeps().size(), 1u);
}

// With the program that copied gone, the clipboard holds no format at all.
TEST_F(Keyboard, AnEmptyClipboardPastesNothingAnywhere) {
  Keys({CMD_DIGIT_7, CMD_ADD, CMD_MEM_IN});
  std::vector<HWND> controls = {keypad_, WinWindowFromID(tape_, kTapeEditId)};
  for (int reg = 0; reg < 10; ++reg)
    controls.push_back(WinWindowFromID(memory_, kMemoryFieldId + reg));
  std::vector<std::string> registers;
  for (int reg = 0; reg < 10; ++reg) registers.push_back(Register(reg));
  const Seen before = Now();
  TestEmptyClipboard();
  for (const HWND control : controls) {
    WinSetFocus(HWND_DESKTOP, control);
    TestKeyStroke(control, 'v', 0, KC_CTRL);
  }
  EXPECT_EQ(Now(), before);
  for (int reg = 0; reg < 10; ++reg) EXPECT_EQ(Register(reg), registers[static_cast<size_t>(reg)]);
}

TEST_F(Keyboard, CopyTakesTheNumberShown) {
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS});
  TestSetClipboardText("old");
  TestKeyStroke(keypad_, 'c', 0, KC_CTRL);
  EXPECT_EQ(TestClipboardText(), "19.");
  // The display's context menu copies too.
  Keys({CMD_DIGIT_5});
  TestContextMenu(display_, 20, 10);
  EXPECT_EQ(TestOpenMenuItems(), std::vector<std::string>{"Copy"});
  EXPECT_TRUE(TestChooseMenuItem("Copy"));
  TestProcessEvents();
  EXPECT_EQ(TestClipboardText(), "5");
}

TEST_F(Keyboard, ScreenReadersHearWhatEachKeyDoes) {
  std::vector<std::string> names;
  const HENUM henum = WinBeginEnumWindows(keypad_);
  for (HWND child; (child = WinGetNextWindow(henum)) != 0;)
    if (TestWindowClass(child) == WC_BUTTON) {
      char label[32] = {};
      WinQueryWindowText(child, sizeof label, label);
      const std::string name = TestAccessibleText(child, false);
      // A name, and for every key that is no digit, words rather than its symbol.
      EXPECT_FALSE(name.empty()) << label;
      if (std::strlen(label) > 1 || !std::isdigit(static_cast<unsigned char>(label[0]))) {
        EXPECT_NE(name, label) << label;
      }
      names.push_back(name);
    }
  WinEndEnumWindows(henum);
  EXPECT_EQ(names.size(), 51u);
  const std::pair<USHORT, const char*> expected[] = {
      {CMD_BACKSPACE, "Backspace"}, {CMD_SQRT, "Square root"},  {CMD_POWER, "Power"},
      {CMD_DIVIDE, "Divide"},       {CMD_SHL, "Shift left"},    {CMD_SHR, "Shift right"},
      {CMD_MULTIPLY, "Multiply"},   {CMD_HEX_C, "Hex digit C"}, {CMD_CLEAR, "Clear"},
      {CMD_DIGIT_7, "7"},
  };
  for (const auto& [id, name] : expected)
    EXPECT_EQ(TestAccessibleText(WinWindowFromID(keypad_, id), false), name);
  EXPECT_EQ(TestAccessibleText(WinWindowFromID(memory_, kMemoryButtonId + 3), false), "Register 3");
  EXPECT_EQ(TestAccessibleText(WinWindowFromID(memory_, kMemoryFieldId + 3), false),
            "Register 3 value");
  EXPECT_EQ(TestAccessibleText(WinWindowFromID(tape_, kTapeEditId), false), "Ticker tape");

  // The display: its number is its value, and each new one is announced.
  TestRecordAnnouncements(true);
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS});
  EXPECT_EQ(TestAccessibleText(display_, false), "Display");
  EXPECT_EQ(TestAccessibleText(display_, true), "19.");
  EXPECT_EQ(TestAnnouncements(), (std::vector<std::string>{"1", "12", "7", "19."}));
  TestRecordAnnouncements(false);

  // Every name the help quotes for screen readers is one a control has.
  names.push_back(TestAccessibleText(display_, false));
  names.push_back(TestAccessibleText(WinWindowFromID(tape_, kTapeEditId), false));
  for (USHORT i = 0; i < 10; ++i) {
    names.push_back(TestAccessibleText(WinWindowFromID(memory_, kMemoryButtonId + i), false));
    names.push_back(TestAccessibleText(WinWindowFromID(memory_, kMemoryFieldId + i), false));
  }
  const std::string help = Flattened(HelpPanel(2000));
  const size_t from = help.find("## Screen readers");
  ASSERT_NE(from, std::string::npos);
  const std::string section = help.substr(from, help.find("## ", from + 3) - from);
  int quoted = 0;
  for (size_t open = section.find('"'); open != std::string::npos;) {
    const size_t close = section.find('"', open + 1);
    ASSERT_NE(close, std::string::npos);
    const std::string name = section.substr(open + 1, close - open - 1);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    ++quoted;
    open = section.find('"', close + 1);
  }
  EXPECT_GE(quoted, 8);
}

TEST_F(Keyboard, TapeIsSavedAsText) {
  Keys({CMD_DIGIT_1, CMD_DIGIT_2, CMD_ADD, CMD_DIGIT_7, CMD_EQUALS});
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  const auto dir = std::filesystem::temp_directory_path() / ("tape-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    std::filesystem::path file;
    bool saved;
  } rows[] = {
      {"saved", dir / "tape ƒ.txt", true},
      {"folder missing", dir / "missing" / "tape.txt", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TestClearMessageBoxes();
    TestContextMenu(edit, 10, 10);
    const std::vector<std::string> items = TestOpenMenuItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "Save Tape As...");
    EXPECT_GT(items.size(), 1u) << "the editing items stay";
    TestQueueFileDialogAnswer(r.file.string());
    ASSERT_TRUE(TestChooseMenuItem("Save Tape As..."));
    TestProcessEvents();
    const std::vector<MessageBoxRecord> boxes = TestMessageBoxes();
    if (r.saved) {
      std::ifstream in(r.file, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "12\n+ 7\n= 19.\n");
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Save Tape As");
      EXPECT_NE(boxes[0].text.find("could not be saved"), std::string::npos) << boxes[0].text;
    }
  }
  // Cancelled, nothing is written and nothing is said.
  TestClearMessageBoxes();
  TestContextMenu(edit, 10, 10);
  TestQueueFileDialogAnswer("");
  ASSERT_TRUE(TestChooseMenuItem("Save Tape As..."));
  TestProcessEvents();
  EXPECT_TRUE(TestMessageBoxes().empty());
  std::filesystem::remove_all(dir);
}

// Shift+F10, the context menu key's stand-in on every keyboard.
constexpr USHORT kF10 = VK_F1 + 9;

// The registers by keys alone: store and recall from the keypad by Alt and the register's
// number, the line that says what a register key does now (heard by screen readers too), and the
// registers window's own keys once it is activated.
TEST_F(Keyboard, RegistersByKeysAlone) {
  TestRecordAnnouncements(true);
  TestKeyToFocus(13);  // About, which has the keyboard at start
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  const HWND line = WinWindowFromID(memory_, kMemoryArmedId);
  TestTypeToFocus("12+7=");
  EXPECT_EQ(WindowText(line), "");
  TestKeyToFocus('m', 0, KC_CTRL);
  EXPECT_EQ(WindowText(line), "Choose a register to store into");
  TestKeyToFocus('3', 0, KC_ALT);
  EXPECT_EQ(Register(3), "19.");
  EXPECT_EQ(WindowText(line), "");
  TestKeyToFocus(27);
  TestKeyToFocus('r', 0, KC_CTRL);
  EXPECT_EQ(WindowText(line), "Choose a register to recall");
  TestKeyToFocus('3', 0, KC_ALT);
  EXPECT_EQ(Shown(), "19.");
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_) << "the registers take no keyboard";
  const std::vector<std::string> heard = TestAnnouncements();
  for (const char* said : {"Choose a register to store into", "Choose a register to recall"})
    EXPECT_NE(std::find(heard.begin(), heard.end(), said), heard.end()) << said;
  TestRecordAnnouncements(false);

  // Activated, the registers window has the keyboard on its first control, register 9's button;
  // Down goes to the register below, Tab to its field, and Alt with a number presses that
  // register's button there too (recall is still armed).
  TestUserActivate(CalcFramesOf(shell_).memory);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(memory_, kMemoryButtonId + 9));
  TestKeyToFocus(0, VK_DOWN);
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(memory_, kMemoryFieldId + 8));
  TestTypeToFocus("42");
  EXPECT_EQ(Register(8), "42");
  TestKeyToFocus('8', 0, KC_ALT);
  EXPECT_EQ(Shown(), "42.");
  EXPECT_EQ(Register(8), "42") << "Alt and a number is no text";
  // Up and Down go from register to register; Space presses the focused button.
  TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  TestKeyToFocus(0, VK_UP);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(memory_, kMemoryButtonId + 9));
  for (int row = 9; row > 3; --row) TestKeyToFocus(0, VK_DOWN);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(memory_, kMemoryButtonId + 3));
  TestKeyToFocus(' ');
  EXPECT_EQ(Shown(), "19.");
}

// The tape activated by the window manager has the keyboard in its text: Ctrl+A Ctrl+C copy it,
// Shift+F10 opens its menu; Ctrl+Shift+Delete is TC there and in the keypad.
TEST_F(Keyboard, TheTapeByKeysAlone) {
  TestKeyToFocus(13);
  TestTypeToFocus("12+7=");
  TestUserActivate(CalcFramesOf(shell_).tape);
  const HWND edit = WinWindowFromID(tape_, kTapeEditId);
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), edit);
  TestKeyToFocus('a', 0, KC_CTRL);
  TestKeyToFocus('c', 0, KC_CTRL);
  EXPECT_EQ(TestClipboardText(), "12\n+ 7\n= 19.\n");
  TestKeyToFocus(0, kF10, KC_SHIFT);
  const std::vector<std::string> items = TestOpenMenuItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Save Tape As...");
  const auto file =
      std::filesystem::temp_directory_path() / ("tape-keys-" + std::to_string(getpid()) + ".txt");
  TestQueueFileDialogAnswer(file.string());
  ASSERT_TRUE(TestChooseMenuItem("Save Tape As..."));
  TestProcessEvents();
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), edit) << "back in the text after the file dialog";

  TestKeyToFocus(0, VK_DELETE, KC_CTRL | KC_SHIFT);
  EXPECT_TRUE(TapeLines().empty());
  TestUserActivate(CalcFramesOf(shell_).keypad);
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  TestTypeToFocus("5+");
  EXPECT_EQ(TapeLines(), std::vector<std::string>{"5"});
  TestKeyToFocus(0, VK_DELETE, KC_CTRL);  // not TC: Ctrl+Delete alone is no key of the keypad
  EXPECT_EQ(TapeLines(), std::vector<std::string>{"5"});
  TestKeyToFocus(0, VK_DELETE, KC_CTRL | KC_SHIFT);
  EXPECT_TRUE(TapeLines().empty());
}

// Tab is a character in the keypad; Ctrl+Tab goes on to the display and then the keys in reading
// order, where Space and Enter press the key that has the focus and typing still types.
TEST_F(Keyboard, CtrlTabGoesThroughTheDisplayAndTheKeysInReadingOrder) {
  TestKeyToFocus(13);
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_);
  EXPECT_TRUE(TestBeeps().empty());
  // Shift+F10 in the keypad opens the display's menu.
  TestKeyToFocus(0, kF10, KC_SHIFT);
  EXPECT_EQ(TestOpenMenuItems(), std::vector<std::string>{"Copy"});
  std::vector<HWND> expected = {keypad_, display_};
  for (const USHORT id :
       {CMD_DEC,      CMD_HEX,        CMD_ASCII,     CMD_AND,     CMD_OR,      CMD_XOR,
        CMD_NOT,      CMD_SHL,        CMD_SHR,       CMD_HEX_A,   CMD_HEX_B,   CMD_HEX_C,
        CMD_HEX_D,    CMD_HEX_E,      CMD_HEX_F,     CMD_COS,     CMD_SIN,     CMD_TAN,
        CMD_LOG,      CMD_LN,         CMD_MEM_OUT,   CMD_PI,      CMD_SQUARE,  CMD_POWER,
        CMD_SQRT,     CMD_BACKSPACE,  CMD_MEM_IN,    CMD_DIGIT_7, CMD_DIGIT_8, CMD_DIGIT_9,
        CMD_MULTIPLY, CMD_CLEAR,      CMD_MEM_CLEAR, CMD_DIGIT_4, CMD_DIGIT_5, CMD_DIGIT_6,
        CMD_DIVIDE,   CMD_TAPE_CLEAR, CMD_GRAPH,     CMD_DIGIT_1, CMD_DIGIT_2, CMD_DIGIT_3,
        CMD_SUBTRACT, CMD_HELP,       CMD_ABOUT,     CMD_DIGIT_0, CMD_POINT,   CMD_SIGN,
        CMD_ADD,      CMD_EQUALS,     CMD_PROG})
    expected.push_back(WinWindowFromID(keypad_, id));
  std::vector<HWND> visited;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    visited.push_back(WinQueryFocus(HWND_DESKTOP));
    TestKeyToFocus(0, VK_TAB, KC_CTRL);
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), keypad_) << "round to the keypad";
  TestKeyToFocus(0, VK_TAB, KC_CTRL | KC_SHIFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(keypad_, CMD_PROG));
  // From "Prog" back to "7", which Space presses; "+" typed there, and Enter on "=".
  while (WinQueryFocus(HWND_DESKTOP) != WinWindowFromID(keypad_, CMD_DIGIT_7))
    TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  TestKeyToFocus(' ');
  TestTypeToFocus("+1");
  EXPECT_EQ(Shown(), "1");
  while (WinQueryFocus(HWND_DESKTOP) != WinWindowFromID(keypad_, CMD_EQUALS))
    TestKeyToFocus(0, VK_TAB);
  TestKeyToFocus(13);
  EXPECT_EQ(Shown(), "8.");
}

class HelpAtOnce : public CalcWindows {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The real library, with its long chart.
    StartAt(1920, 1080, DEVODID_HELP_DIRECTORY);
  }
};

TEST_F(HelpAtOnce, AsciiChartAfterHelpDoesNotFreeze) {
  Keys({CMD_HELP});
  TestPaintHelpWindow();
  const auto start = std::chrono::steady_clock::now();
  Keys({CMD_ASCII});
  ASSERT_TRUE(TestPaintHelpWindow());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A bound for the slowest machine and sanitizers; the freeze it catches took many seconds.
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(TestHelpWindow().panel, 2003);
  EXPECT_NE(TestHelpWindow().text.find("exclamation mark"), std::string::npos);
  for (const MessageBoxRecord& box : TestMessageBoxes())
    ADD_FAILURE() << box.caption << ": " << box.text;
}

// Sixty characters of the help's text, in the platform's font.
LONG SixtyCharacters(HWND hwnd) {
  static constexpr char kSixty[] = "The keys of the table above work in the keypad only. In a di";
  static_assert(sizeof kSixty == 61);
  const HPS hps = WinGetPS(hwnd);
  POINTL box[TXTBOX_COUNT] = {};
  GpiQueryTextBox(hps, 60, kSixty, TXTBOX_COUNT, box);
  WinReleasePS(hps);
  return box[TXTBOX_BOTTOMRIGHT].x;
}

// The help window lies on the screen and is at least sixty characters wide. Where neither side of
// the keypad has room for that, it stands against the screen's edge on the side with more room,
// covering as little of the keypad as it can.
void ExpectReadableBesideTheKeypad(const ShellWindows& shell, LONG cx, LONG cy) {
  const RECTL help = TestHelpWindowRect();
  SWP keypad{};
  WinQueryWindowPos(CalcFramesOf(shell).keypad, &keypad);
  EXPECT_GE(help.xLeft, 0);
  EXPECT_GE(help.yBottom, 0);
  EXPECT_LE(help.xRight, cx);
  EXPECT_LE(help.yTop, cy);
  EXPECT_GE(help.xRight - help.xLeft,
            SixtyCharacters(WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT)));
  const LONG right = cx - (keypad.x + keypad.cx), left = keypad.x;
  if (help.xLeft < keypad.x + keypad.cx && help.xRight > keypad.x) {
    if (right >= left)
      EXPECT_EQ(help.xRight, cx);
    else
      EXPECT_EQ(help.xLeft, 0);
  }
}

TEST_F(HelpAtOnce, HelpIsReadableBesideTheKeypadAndKeepsItsPlace) {
  Keys({CMD_HELP});
  ExpectReadableBesideTheKeypad(shell_, 1920, 1080);
  const RECTL help = TestHelpWindowRect();
  TestCloseHelpWindow();
  TestProcessEvents();
  Keys({CMD_ASCII});
  const RECTL again = TestHelpWindowRect();
  EXPECT_EQ((std::vector<LONG>{again.xLeft, again.yBottom, again.xRight, again.yTop}),
            (std::vector<LONG>{help.xLeft, help.yBottom, help.xRight, help.yTop}));
}

class SmallHelp : public HelpAtOnce {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartAt(800, 600, DEVODID_HELP_DIRECTORY);
  }
};

TEST_F(SmallHelp, HelpIsReadableOnASmallScreen) {
  Keys({CMD_HELP});
  ExpectReadableBesideTheKeypad(shell_, 800, 600);
}

}  // namespace
