// The keypad: the client of the calculator's main frame. It owns the engine state, creates the 51
// buttons, paints the panels and the mode indicator, and turns every button command into a key
// of the engine, whose output it carries to the display, the tape and the memory window.

#include <optional>
#include <string>
#include <string_view>

#include "calc/engine.h"
#include "calc/windows/windows.h"
#include "library/windows/windows.h"
#include "platform/dos.h"
#include "platform/pm.h"
#include "shell/about.h"
#include "shell/blocks.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"

namespace {

// Grid rows, bottom first, as the buttons are created; columns left to right.
constexpr USHORT kColumns[] = {10, 55, 100, 145, 190, 235};
constexpr USHORT kRows[] = {10, 37, 64, 91, 118, 145, 172, 199, 226};
constexpr USHORT kButtonWidth = 40;
constexpr USHORT kButtonHeight = 20;
constexpr int kColumnCount = 6;
constexpr int kRowCount = 9;

// Command id of each grid cell, bottom row first; 0 is an empty cell.
constexpr USHORT kGrid[kRowCount][kColumnCount] = {
    {CMD_DIGIT_0, CMD_POINT, CMD_SIGN, CMD_ADD, CMD_EQUALS, CMD_PROG},
    {CMD_DIGIT_1, CMD_DIGIT_2, CMD_DIGIT_3, CMD_SUBTRACT, CMD_HELP, CMD_ABOUT},
    {CMD_DIGIT_4, CMD_DIGIT_5, CMD_DIGIT_6, CMD_DIVIDE, CMD_TAPE_CLEAR, CMD_GRAPH},
    {CMD_DIGIT_7, CMD_DIGIT_8, CMD_DIGIT_9, CMD_MULTIPLY, CMD_CLEAR, CMD_MEM_CLEAR},
    {CMD_PI, CMD_SQUARE, CMD_POWER, CMD_SQRT, CMD_BACKSPACE, CMD_MEM_IN},
    {CMD_COS, CMD_SIN, CMD_TAN, CMD_LOG, CMD_LN, CMD_MEM_OUT},
    {CMD_HEX_A, CMD_HEX_B, CMD_HEX_C, CMD_HEX_D, CMD_HEX_E, CMD_HEX_F},
    {CMD_AND, CMD_OR, CMD_XOR, CMD_NOT, CMD_SHL, CMD_SHR},
    {CMD_DEC, CMD_HEX, CMD_ASCII, 0, 0, 0},
};

struct Panel {
  double left, bottom, right, top;
  LONG color;
};
// Painted after the pale grey of the whole client, in this order.
constexpr Panel kPanels[] = {
    {188, 7, 277, 114, CLR_DARKCYAN},  // the two right columns of the four bottom rows
    {8, 115, 277, 168, CLR_DARKBLUE},  // the two function rows
    {8, 169, 277, 249, CLR_DARKRED},   // hexadecimal, bitwise and mode rows
};
constexpr Panel kIndicatorBackground = {190, 228, 210, 240, CLR_DARKRED};
constexpr double kIndicatorX = 192;
constexpr double kIndicatorY = 230;

// The keypad's record in window word 0: the engine state first, then what only the window needs.
struct KeypadRecord {
  CalcState state;
  // The text of a posted display update ("DEC", "HEX"); it stays here, unchanged, until the
  // display has read it, whatever the engine does to its entry meanwhile.
  std::string postedText;
};

using Record = WindowRecord<KeypadRecord>;

// The engine names the panels of its help keys without the window kit.
static_assert(HELP_PANEL_KEYPAD == kHelpKeypad && HELP_PANEL_ASCII == kHelpAscii);

RECTL ScaledRect(const Panel& p) {
  return RECTL{ScaleToX(p.left), ScaleToY(p.bottom), ScaleToX(p.right), ScaleToY(p.top)};
}

void DrawIndicator(HPS hps, const CalcState& st) {
  const char* letter = st.mode == MODE_HEX ? "H" : "D";
  const POINTL at{ScaleToX(kIndicatorX), ScaleToY(kIndicatorY)};
  GpiSetColor(hps, CLR_WHITE);
  GpiCharStringAt(hps, &at, 1, letter);
}

void RepaintIndicator(HWND hwnd, const CalcState& st) {
  HPS hps = WinGetPS(hwnd);
  const RECTL rcl = ScaledRect(kIndicatorBackground);
  WinFillRect(hps, &rcl, kIndicatorBackground.color);
  DrawIndicator(hps, st);
  WinReleasePS(hps);
}

void Paint(HWND hwnd, const CalcState* st) {
  RECTL rcl{};
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, CLR_PALEGRAY);
  for (const Panel& p : kPanels) {
    const RECTL r = ScaledRect(p);
    WinFillRect(hps, &r, p.color);
  }
  if (st) DrawIndicator(hps, *st);
  WinEndPaint(hps);
}

void CreateButtons(HWND hwnd) {
  for (int row = 0; row < kRowCount; ++row)
    for (int col = 0; col < kColumnCount; ++col)
      if (const USHORT id = kGrid[row][col])
        CreatePushButton(hwnd, CalcKeyLabel(id), kColumns[col], kRows[row], kButtonWidth,
                         kButtonHeight, id, BS_NOPOINTERFOCUS);
}

// The engine's output, carried by the application's messages. Texts handed to a sent message
// stay valid for the call; the posted display text lives in the keypad's record.
class KeypadOutput final : public CalcOutput {
 public:
  KeypadOutput(HWND hwnd, KeypadRecord& rec) : hwnd_(hwnd), rec_(rec) {}

  void ShowText(std::string_view text) override {
    const std::string copy(text);
    WinSendMsg(rec_.state.hwndDisplay, UM_DISPLAY_TEXT, MPFROMP(copy.c_str()), 0);
  }
  void PostText(std::string_view text) override {
    rec_.postedText.assign(text);
    WinPostMsg(rec_.state.hwndDisplay, UM_DISPLAY_TEXT, MPFROMP(rec_.postedText.c_str()), 0);
  }
  void ClearDisplay(std::string_view text) override {
    const std::string copy(text);
    WinSendMsg(rec_.state.hwndDisplay, UM_DISPLAY_CLEAR, MPFROMP(copy.c_str()), 0);
  }
  void TapeAppend(std::string_view line) override {
    const std::string copy(line);
    WinSendMsg(rec_.state.hwndTape, UM_TAPE_APPEND, MPFROMP(copy.c_str()), 0);
  }
  void TapeClear() override { WinPostMsg(rec_.state.hwndTape, UM_TAPE_CLEAR, 0, 0); }
  void MemStore(double value) override {
    Block<double>(value).Send(rec_.state.hwndMemory, UM_MEM_STORE);
  }
  void MemRecall() override {
    WinSendMsg(rec_.state.hwndMemory, UM_MEM_RECALL, MPFROMHWND(hwnd_), 0);
  }
  void MemClear() override { WinPostMsg(rec_.state.hwndMemory, UM_MEM_CLEAR, 0, 0); }
  void CompletePending() override {
    WinSendMsg(hwnd_, WM_COMMAND, MPFROMSHORT(CMD_EQUALS), MPFROM2SHORT(CMDSRC_OTHER, 0));
  }
  void Beep(unsigned frequency_hz, unsigned duration_ms) override {
    DosBeep(static_cast<std::uint16_t>(frequency_hz), static_cast<std::uint16_t>(duration_ms));
  }
  void OpenProgramDirectory() override { ::OpenProgramDirectory(); }
  // The graph dialog arrives with its own window.
  void OpenGraphDialog() override {}
  void ShowHelpPanel(std::uint16_t panel) override { ::ShowHelpPanel(panel); }
  void OpenAbout() override { ShowAbout(); }

 private:
  HWND hwnd_;
  KeypadRecord& rec_;
};

void StoreHandles(KeypadRecord& rec, const PeerHandles& peers) {
  rec.state.hwndTape = peers.tapeClient;
  // The display's messages are handled by its client; the block names its frame.
  const HWND client = WinWindowFromID(peers.displayFrame, FID_CLIENT);
  rec.state.hwndDisplay = client ? client : peers.displayFrame;
  rec.state.hwndMemory = peers.memoryClient;
}

}  // namespace

MRESULT WPCALC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      KeypadRecord& rec = Record::Create(hwnd);
      if (const auto* hab = static_cast<const HAB*>(PVOIDFROMMP(mp1))) rec.state.hab = *hab;
      CreateButtons(hwnd);
      WinSetFocus(HWND_DESKTOP, hwnd);
      CreateHelp(hwnd);
      return 0;
    }
    case WM_DESTROY:
      Record::Free(hwnd);
      DestroyHelp();
      return 0;
    case WM_COMMAND:
      if (KeypadRecord* rec = Record::Get(hwnd)) {
        KeypadOutput out(hwnd, *rec);
        if (CalcCommand(SHORT1FROMMP(mp1), rec->state, out) != 0)
          RepaintIndicator(hwnd, rec->state);
      }
      return 0;
    case WM_PAINT: {
      const KeypadRecord* rec = Record::Get(hwnd);
      Paint(hwnd, rec ? &rec->state : nullptr);
      return 0;
    }
    case WM_BUTTON1DOWN:
      WinSetFocus(HWND_DESKTOP, hwnd);
      return 0;
    case HM_ERROR:
      HandleHelpError(LONGFROMMP(mp1));
      return 0;
    case UM_KEYPAD_HANDLES:
      if (const std::optional<PeerHandles> peers = TakeBlock<PeerHandles>(mp1)) {
        if (KeypadRecord* rec = Record::Get(hwnd)) StoreHandles(*rec, *peers);
      }
      return 0;
    case UM_MEM_RECALL:
      if (const std::optional<double> value = TakeBlock<double>(mp1)) {
        if (KeypadRecord* rec = Record::Get(hwnd)) {
          KeypadOutput out(hwnd, *rec);
          CalcRecallValue(rec->state, out, *value);
        }
      }
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
