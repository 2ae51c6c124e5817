// The keypad: the client of the calculator's main frame. It owns the engine state, creates the 51
// buttons, paints the panels and the mode indicator, and turns every button command into a key
// of the engine, whose output it carries to the display, the tape and the memory window.

#include <optional>
#include <string>
#include <string_view>

#include "calc/engine.h"
#include "graph/function.h"
#include "platform/os/dos.h"
#include "platform/os/utf8.h"
#include "platform/pm.h"
#include "shell/about.h"
#include "shell/blocks.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_dialog.h"
#include "windows/library/windows.h"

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

// What a screen reader says for each key: what it does, not its label.
struct KeyName {
  USHORT id;
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {CMD_DEC, "Decimal mode"},
    {CMD_HEX, "Hexadecimal mode"},
    {CMD_ASCII, "ASCII chart"},
    {CMD_AND, "And"},
    {CMD_OR, "Or"},
    {CMD_XOR, "Exclusive or"},
    {CMD_NOT, "Not"},
    {CMD_SHL, "Shift left"},
    {CMD_SHR, "Shift right"},
    {CMD_HEX_A, "Hex digit A"},
    {CMD_HEX_B, "Hex digit B"},
    {CMD_HEX_C, "Hex digit C"},
    {CMD_HEX_D, "Hex digit D"},
    {CMD_HEX_E, "Hex digit E"},
    {CMD_HEX_F, "Hex digit F"},
    {CMD_COS, "Cosine"},
    {CMD_SIN, "Sine"},
    {CMD_TAN, "Tangent"},
    {CMD_LOG, "Common logarithm"},
    {CMD_LN, "Natural logarithm"},
    {CMD_MEM_OUT, "Memory recall"},
    {CMD_PI, "Pi"},
    {CMD_SQUARE, "Square"},
    {CMD_POWER, "Power"},
    {CMD_SQRT, "Square root"},
    {CMD_BACKSPACE, "Backspace"},
    {CMD_MEM_IN, "Memory store"},
    {CMD_MULTIPLY, "Multiply"},
    {CMD_CLEAR, "Clear"},
    {CMD_MEM_CLEAR, "Memory clear"},
    {CMD_DIVIDE, "Divide"},
    {CMD_TAPE_CLEAR, "Clear tape"},
    {CMD_GRAPH, "Graph a function"},
    {CMD_SUBTRACT, "Subtract"},
    {CMD_HELP, "Help"},
    {CMD_ABOUT, "About DEVOdid"},
    {CMD_POINT, "Decimal point"},
    {CMD_SIGN, "Change sign"},
    {CMD_ADD, "Add"},
    {CMD_EQUALS, "Equals"},
    {CMD_PROG, "Programs"},
};

const char* KeyAccessibleName(USHORT id) {
  for (const KeyName& k : kKeyNames)
    if (k.id == id) return k.name;
  return CalcKeyLabel(id);  // the digits say themselves
}

void CreateButtons(HWND hwnd) {
  for (int row = 0; row < kRowCount; ++row)
    for (int col = 0; col < kColumnCount; ++col)
      if (const USHORT id = kGrid[row][col]) {
        const HWND button = CreatePushButton(hwnd, CalcKeyLabel(id), kColumns[col], kRows[row],
                                             kButtonWidth, kButtonHeight, id, BS_NOPOINTERFOCUS);
        WinSetAccessibleName(button, KeyAccessibleName(id));
      }
}

// The keyboard: a character typed (or pasted) is the key whose command it sends.
struct CharKey {
  char32_t ch;
  USHORT id;
};
constexpr CharKey kCharKeys[] = {
    {'0', CMD_DIGIT_0},  {'1', CMD_DIGIT_1},      {'2', CMD_DIGIT_2},  {'3', CMD_DIGIT_3},
    {'4', CMD_DIGIT_4},  {'5', CMD_DIGIT_5},      {'6', CMD_DIGIT_6},  {'7', CMD_DIGIT_7},
    {'8', CMD_DIGIT_8},  {'9', CMD_DIGIT_9},      {'a', CMD_HEX_A},    {'b', CMD_HEX_B},
    {'c', CMD_HEX_C},    {'d', CMD_HEX_D},        {'e', CMD_HEX_E},    {'f', CMD_HEX_F},
    {'A', CMD_HEX_A},    {'B', CMD_HEX_B},        {'C', CMD_HEX_C},    {'D', CMD_HEX_D},
    {'E', CMD_HEX_E},    {'F', CMD_HEX_F},        {'.', CMD_POINT},    {',', CMD_POINT},
    {'+', CMD_ADD},      {'-', CMD_SUBTRACT},     {'*', CMD_MULTIPLY}, {U'\u00D7', CMD_MULTIPLY},
    {'/', CMD_DIVIDE},   {U'\u00F7', CMD_DIVIDE}, {'^', CMD_POWER},    {'=', CMD_EQUALS},
    {'\r', CMD_EQUALS},  {27, CMD_CLEAR},         {8, CMD_BACKSPACE},  {'p', CMD_PI},
    {U'\u03C0', CMD_PI}, {'s', CMD_SIN},          {'o', CMD_COS},      {'t', CMD_TAN},
    {'l', CMD_LOG},      {'n', CMD_LN},           {'@', CMD_SQRT},     {U'\u221A', CMD_SQRT},
    {'q', CMD_SQUARE},   {U'\u00B2', CMD_SQUARE}, {'&', CMD_AND},      {'|', CMD_OR},
    {'~', CMD_NOT},      {'<', CMD_SHL},          {'>', CMD_SHR},      {'x', CMD_XOR},
    {'X', CMD_XOR},
};

// Keys without a character of their own: a virtual key with these of Shift and Ctrl held.
struct VirtualKey {
  USHORT vk;
  USHORT flags;  // KC_SHIFT, KC_CTRL
  USHORT id;
};
constexpr VirtualKey kVirtualKeys[] = {
    {VK_F1, 0, CMD_HELP},
    {VK_F1, KC_SHIFT, CMD_ASCII},
    {VK_F5, 0, CMD_HEX},
    {VK_F6, 0, CMD_DEC},
    {VK_F9, 0, CMD_SIGN},
    // Three keys at once: the tape is not lost to a key hit by mistake.
    {VK_DELETE, KC_SHIFT | KC_CTRL, CMD_TAPE_CLEAR},
};

// Ctrl with a letter.
struct CtrlKey {
  char ch;
  USHORT id;
};
constexpr CtrlKey kCtrlKeys[] = {
    {'m', CMD_MEM_IN}, {'r', CMD_MEM_OUT}, {'l', CMD_MEM_CLEAR}, {'g', CMD_GRAPH}, {'p', CMD_PROG},
};

// The longest clipboard text that is typed: a longer one is refused whole with one beep.
constexpr std::size_t kPasteMax = 256;

USHORT CommandOfChar(char32_t ch) {
  for (const CharKey& k : kCharKeys)
    if (k.ch == ch) return k.id;
  return 0;
}

void Refuse() {
  DosBeep(REFUSAL_BEEP_HZ, REFUSAL_BEEP_MS);
}

// Where minimising a window hides it (the desktop would give it back to no one), the tape and
// the registers, once put away, come back when a key uses them. Not activated: the keyboard
// stays where it was, for the next key.
void BringBack(HWND client) {
  if (WinQuerySysValue(HWND_DESKTOP, SV_MINIMIZEHIDES) == 0) return;
  const HWND frame = WinQueryWindow(client, QW_PARENT);
  SWP swp{};
  if (WinQueryWindowPos(frame, &swp) && (swp.fl & SWP_MINIMIZE))
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
}

// Exactly what a click on the key sends.
void Press(HWND hwnd, USHORT id) {
  WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
}

// The clipboard's text, typed character by character. The line end that a copied line brings
// along, and blanks around the text, are not typed.
void Paste(HWND hwnd) {
  const HAB hab = WinQueryAnchorBlock(hwnd);
  if (!WinOpenClipbrd(hab)) return;
  std::string text;
  if (const auto p = WinQueryClipbrdData(hab, CF_TEXT)) text = reinterpret_cast<const char*>(p);
  WinCloseClipbrd(hab);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::u32string chars = Utf8ToChars(text);
  if (chars.size() > kPasteMax) {
    Refuse();
    return;
  }
  for (const char32_t ch : chars) {
    if (const USHORT id = CommandOfChar(ch))
      Press(hwnd, id);
    else
      Refuse();
  }
}

// WM_CHAR: TRUE when the key meant something here.
BOOL KeyPressed(HWND hwnd, const KeypadRecord& rec, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  const USHORT ch = SHORT1FROMMP(mp2);
  const USHORT vk = SHORT2FROMMP(mp2);
  if (fs & KC_KEYUP) return FALSE;
  const USHORT mods = fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  const bool ctrl = (fs & KC_CTRL) != 0;
  if ((ctrl && (ch == 'c' || ch == 'C')) || (vk == VK_INSERT && mods == KC_CTRL)) {
    WinSendMsg(rec.state.hwndDisplay, WM_COMMAND, MPFROMSHORT(kDisplayCopyId),
               MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return TRUE;
  }
  if ((ctrl && (ch == 'v' || ch == 'V')) || (vk == VK_INSERT && mods == KC_SHIFT)) {
    Paste(hwnd);
    return TRUE;
  }
  for (const VirtualKey& k : kVirtualKeys)
    if (vk == k.vk && (mods & (KC_SHIFT | KC_CTRL)) == k.flags) {
      Press(hwnd, k.id);
      return TRUE;
    }
  if (mods == KC_CTRL && ch == 13) {
    // What a click on the small graph does; without a graph in the display there is none.
    if (!WinSendMsg(rec.state.hwndDisplay, WM_COMMAND, MPFROMSHORT(kDisplayGraphWindowId),
                    MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)))
      Refuse();
    return TRUE;
  }
  if (ctrl && !(fs & KC_ALT)) {
    for (const CtrlKey& k : kCtrlKeys)
      if (k.ch == ch || k.ch == ch + ('a' - 'A')) {
        Press(hwnd, k.id);
        return TRUE;
      }
    return FALSE;
  }
  if ((fs & KC_ALT) && (fs & KC_CHAR) && ch >= '0' && ch <= '9') {
    // The register's button, pressed as a click on it would be: store or recall, as armed.
    WinSendMsg(rec.state.hwndMemory, WM_COMMAND, MPFROMSHORT(kMemoryButtonId + (ch - '0')),
               MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return TRUE;
  }
  if (!(fs & KC_CHAR) || (fs & KC_ALT)) return FALSE;
  if (const USHORT id = CommandOfChar(ch)) {
    Press(hwnd, id);
    return TRUE;
  }
  // A printable character the keypad has no key for is refused as a key would be.
  if (ch >= 32 && ch != 127) {
    Refuse();
    return TRUE;
  }
  return FALSE;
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
    BringBack(rec_.state.hwndTape);
    const std::string copy(line);
    WinSendMsg(rec_.state.hwndTape, UM_TAPE_APPEND, MPFROMP(copy.c_str()), 0);
  }
  void TapeClear() override {
    BringBack(rec_.state.hwndTape);
    WinPostMsg(rec_.state.hwndTape, UM_TAPE_CLEAR, 0, 0);
  }
  void MemStore(double value) override {
    BringBack(rec_.state.hwndMemory);
    Block<double>(value).Send(rec_.state.hwndMemory, UM_MEM_STORE);
  }
  void MemRecall() override {
    BringBack(rec_.state.hwndMemory);
    WinSendMsg(rec_.state.hwndMemory, UM_MEM_RECALL, MPFROMHWND(hwnd_), 0);
  }
  void MemClear() override {
    BringBack(rec_.state.hwndMemory);
    WinPostMsg(rec_.state.hwndMemory, UM_MEM_CLEAR, 0, 0);
  }
  void CompletePending() override {
    WinSendMsg(hwnd_, WM_COMMAND, MPFROMSHORT(CMD_EQUALS), MPFROM2SHORT(CMDSRC_OTHER, 0));
  }
  void Beep(unsigned frequency_hz, unsigned duration_ms) override {
    DosBeep(static_cast<std::uint16_t>(frequency_hz), static_cast<std::uint16_t>(duration_ms));
  }
  void OpenProgramDirectory() override { ::OpenProgramDirectory(); }
  // A new definition, graphed into the display and logged on the tape; it lives here for the
  // modal dialog, which keeps the two handles.
  void OpenGraphDialog() override {
    GraphSpec def{};
    def.targetWindow = rec_.state.hwndDisplay;
    def.tapeWindow = rec_.state.hwndTape;
    ShowGraphDialog(hwnd_, def);
  }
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

bool KeypadNumber(HWND keypadClient, USHORT& mode, std::string& shown) {
  const KeypadRecord* rec =
      IsOfClass(keypadClient, kKeypadClass.name) ? Record::Get(keypadClient) : nullptr;
  if (rec == nullptr) return false;
  mode = rec->state.mode;
  shown = WindowText(rec->state.hwndDisplay);
  return true;
}

MRESULT WPCALC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      KeypadRecord& rec = Record::Create(hwnd);
      if (const auto* hab = static_cast<const HAB*>(PVOIDFROMMP(mp1))) rec.state.hab = *hab;
      CreateButtons(hwnd);
      // The keypad itself takes the keys: among its buttons it is a stop of its own, the first.
      WinSetWindowBits(hwnd, QWL_STYLE, WS_TABSTOP, WS_TABSTOP);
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
    case WM_CONTEXTMENU:
      // The menu key in the keypad opens the display's menu: the keypad has none of its own.
      if (!SHORT2FROMMP(mp2))
        if (const KeypadRecord* rec = Record::Get(hwnd)) {
          RECTL rcl{};
          WinQueryWindowRect(rec->state.hwndDisplay, &rcl);
          WinSendMsg(
              rec->state.hwndDisplay, WM_CONTEXTMENU,
              MPFROM2SHORT(static_cast<USHORT>(rcl.xRight / 2), static_cast<USHORT>(rcl.yTop / 2)),
              MPFROM2SHORT(0, FALSE));
        }
      return TRUE;
    case WM_CHAR:
      // A key the keypad has no use for moves between its keys (Up, Down) where one has the focus.
      if (const KeypadRecord* rec = Record::Get(hwnd); rec && KeyPressed(hwnd, *rec, mp1, mp2))
        return TRUE;
      break;
    case HM_ERROR:
      HandleHelpError(LONGFROMMP(mp1));
      return 0;
    case UM_KEYPAD_HANDLES:
      if (const std::optional<PeerHandles> peers = TakeBlock<PeerHandles>(mp1)) {
        if (KeypadRecord* rec = Record::Get(hwnd)) StoreHandles(*rec, *peers);
      }
      return 0;
    case UM_KEYPAD_RESUME:
      if (const std::optional<KeypadResume> resume = TakeBlock<KeypadResume>(mp1)) {
        if (KeypadRecord* rec = Record::Get(hwnd)) {
          KeypadOutput out(hwnd, *rec);
          CalcResume(rec->state, out, resume->mode, resume->shown);
          RepaintIndicator(hwnd, rec->state);
        }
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
