#include "windows/graph/graph_dialog.h"

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "calc/format.h"
#include "graph/function.h"
#include "graph/plotter.h"
#include "platform/os/utf8.h"
#include "shell/blocks.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/graph/function_error.h"
#include "windows/graph/graph_window.h"

namespace {

constexpr ULONG kStaticStyle = WS_VISIBLE | WS_GROUP | SS_TEXT;

constexpr DLGTITEM kFields[] = {
    {WC_STATIC, "ƒ(X) = ", kStaticStyle, 0, 7, 119, 26, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kGraphFunctionField, 40, 119, 149, 8},
    {WC_STATIC, "DOMAIN", kStaticStyle, 0, 6, 102, 36, 8},
    {WC_STATIC, "Start :", kStaticStyle, 0, 7, 86, 26, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kGraphStartField, 41, 86, 57, 8},
    {WC_STATIC, "End :", kStaticStyle, 0, 10, 71, 24, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kGraphEndField, 41, 71, 56, 8},
    {WC_STATIC, "By :", kStaticStyle, 0, 16, 56, 18, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kGraphByField, 41, 56, 28, 8},
    {WC_STATIC, "Zoom", kStaticStyle, 0, 115, 102, 25, 8},
    {WC_ENTRYFIELD, "1", kDialogEntryStyle, kGraphZoomField, 149, 102, 22, 8},
};

constexpr DLGTITEM kButtons[] = {
    {WC_BUTTON, "~Graph It", kDialogButtonStyle, kGraphItButton, 17, 9, 48, 13},
    {WC_BUTTON, "~Help", kDialogButtonStyle, kGraphHelpButton, 73, 9, 48, 13},
    {WC_BUTTON, "~Cancel", kDialogButtonStyle, kGraphCancelButton, 129, 9, 49, 13},
};
// Opened from a graph window: Add beside Graph It, the four buttons across the same width.
constexpr DLGTITEM kButtonsWithAdd[] = {
    {WC_BUTTON, "~Graph It", kDialogButtonStyle, kGraphItButton, 8, 9, 42, 13},
    {WC_BUTTON, "~Add", kDialogButtonStyle, kGraphAddButton, 54, 9, 42, 13},
    {WC_BUTTON, "~Help", kDialogButtonStyle, kGraphHelpButton, 100, 9, 42, 13},
    {WC_BUTTON, "~Cancel", kDialogButtonStyle, kGraphCancelButton, 146, 9, 43, 13},
};

// The fields, then the buttons, in template (tab) order.
template <std::size_t N>
constexpr std::array<DLGTITEM, std::size(kFields) + N> WithButtons(const DLGTITEM (&buttons)[N]) {
  std::array<DLGTITEM, std::size(kFields) + N> items{};
  for (std::size_t i = 0; i < std::size(kFields); ++i) items[i] = kFields[i];
  for (std::size_t i = 0; i < N; ++i) items[std::size(kFields) + i] = buttons[i];
  return items;
}
constexpr auto kItems = WithButtons(kButtons);
constexpr auto kItemsWithAdd = WithButtons(kButtonsWithAdd);

template <std::size_t N>
constexpr DLGTEMPLATE GraphTemplate(const std::array<DLGTITEM, N>& items) {
  return DLGTEMPLATE{kGraphDialogId,
                     "Graph ƒ(x)",
                     FCF_TITLEBAR,
                     FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS,
                     112,
                     48,
                     197,
                     137,
                     items.data(),
                     items.size()};
}

// The function field takes more than Graph It reads, as the old dialog did.
constexpr LONG kFunctionFieldLimit = 99;
// Significant digits of the numbers shown in the fields.
constexpr int kFieldDigits = 45;

// Where Graph It sends the new definition and the tape line; kept from the opener's definition.
struct DialogRecord {
  HWND target = 0;
  HWND tape = 0;
  bool adds = false;  // Add is offered
};
using Record = WindowRecord<DialogRecord>;

// A definition that has been graphed: the keypad's new one has neither text nor domain.
bool Graphed(const GraphSpec& def) {
  return !GetGraphText(def.functionText).empty() || def.start < def.end;
}

void SetNumber(HWND hwnd, USHORT id, double value) {
  WinSetDlgItemText(hwnd, id, FormatGeneral(value, kFieldDigits).c_str());
}

void Init(HWND hwnd, const GraphDialogOpening* opening) {
  WinSendDlgItemMsg(hwnd, kGraphFunctionField, EM_SETTEXTLIMIT, MPFROMSHORT(kFunctionFieldLimit),
                    0);
  DialogRecord& rec = Record::Create(hwnd);
  if (opening == nullptr || opening->def == nullptr) return;
  const GraphSpec* opener = opening->def;
  rec.adds = opening->add != GraphDialogAdd::kNone;
  if (opening->add == GraphDialogAdd::kFull)
    WinEnableWindow(WinWindowFromID(hwnd, kGraphAddButton), FALSE);
  rec.target = opener->targetWindow;
  rec.tape = opener->tapeWindow;
  if (!Graphed(*opener)) return;
  WinSetDlgItemText(hwnd, kGraphFunctionField,
                    std::string(GetGraphText(opener->functionText)).c_str());
  SetNumber(hwnd, kGraphStartField, opener->start);
  SetNumber(hwnd, kGraphEndField, opener->end);
  SetNumber(hwnd, kGraphByField, opener->by);
  SetNumber(hwnd, kGraphZoomField, opener->zoom);
}

// A field's text, at most the characters Graph It reads.
std::string FieldText(HWND hwnd, USHORT id) {
  std::string text = WindowText(WinWindowFromID(hwnd, id));
  text.resize(CharactersPrefix(text, kFunctionInputMax));
  return text;
}

double FieldNumber(HWND hwnd, USHORT id) {
  return DecimalTextToDouble(FieldText(hwnd, id));
}

void FocusField(HWND hwnd, USHORT id) {
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, id));
}

// Points counted before a domain is refused as more than can be drawn anyway.
constexpr long long kPointsCounted = 1'000'000'000;

// n with a comma between each three digits.
std::string Grouped(long long n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string TooManyPointsText(long long points) {
  return "This step gives " +
         (points > kPointsCounted ? "more than " + Grouped(kPointsCounted) : Grouped(points)) +
         " points; at most " + Grouped(kMaxPlotPoints) + " can be drawn. Use a larger step.";
}

void DomainError(HWND hwnd, const char* text, USHORT field) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Domain Error", 0, MB_ENTER | MB_ICONEXCLAMATION);
  FocusField(hwnd, field);
}

// Every check first; only a definition that passes them all goes anywhere: to the target with
// UM_GRAPH_SET (Graph It) or UM_GRAPH_ADD (Add), the same checks and messages for both.
void GraphIt(HWND hwnd, ULONG msg) {
  const DialogRecord* rec = Record::Get(hwnd);
  if (rec == nullptr) return;
  GraphSpec def{};
  if (const std::uint16_t code = PrepareGraphFunction(FieldText(hwnd, kGraphFunctionField), def);
      code != kFunctionOk) {
    ShowFunctionError(code);
    FocusField(hwnd, kGraphFunctionField);
    return;
  }
  def.start = FieldNumber(hwnd, kGraphStartField);
  def.end = FieldNumber(hwnd, kGraphEndField);
  def.by = FieldNumber(hwnd, kGraphByField);
  def.zoom = FieldNumber(hwnd, kGraphZoomField);
  // A bound too large for a number (1e999) is no domain: the field that holds it is to correct.
  constexpr char kEndText[] = "The END must be greater than the BEGIN.";
  if (!std::isfinite(def.start)) {
    DomainError(hwnd, kEndText, kGraphStartField);
    return;
  }
  if (!std::isfinite(def.end) || !(def.start < def.end)) {
    DomainError(hwnd, kEndText, kGraphEndField);
    return;
  }
  if (!std::isfinite(def.by) || !(def.by > 0.0)) {
    DomainError(hwnd, "By must be greater than zero.", kGraphByField);
    return;
  }
  // A drawing stops after kMaxPlotPoints: told now rather than half a graph later.
  if (const long long points = CountPlotPoints(def.start, def.end, def.by, kPointsCounted);
      points > kMaxPlotPoints) {
    DomainError(hwnd, TooManyPointsText(points).c_str(), kGraphByField);
    return;
  }
  // Both handles stay with the dialog until it closes.
  const HWND target = rec->target, tape = rec->tape;
  if (tape != 0) {
    const std::string line = GraphTitle(def);
    WinSendMsg(tape, UM_TAPE_APPEND, MPFROMP(line.c_str()), 0);
  }
  Block<GraphSpec>(def).Post(target, msg);
  WinDismissDlg(hwnd, 1);
}

// The graph dialog on the screen, if one is: a dialog is a top-level window with its template's
// id.
HWND OpenGraphDialog() {
  HWND found = 0;
  const HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  while (const HWND hwnd = WinGetNextWindow(henum)) {
    WinLockWindow(hwnd, FALSE);
    if (WinQueryWindowId(hwnd) == kGraphDialogId && WinIsWindowVisible(hwnd)) {
      found = hwnd;
      break;
    }
  }
  WinEndEnumWindows(henum);
  return found;
}

}  // namespace

const DLGTEMPLATE kGraphDialogTemplate = GraphTemplate(kItems);

namespace {
// The same dialog, the same id, with Add.
constexpr DLGTEMPLATE kGraphDialogWithAdd = GraphTemplate(kItemsWithAdd);
}  // namespace

void ShowGraphDialog(HWND owner, GraphSpec& opener, GraphDialogAdd add) {
  if (const HWND open = OpenGraphDialog()) {
    WinSetFocus(HWND_DESKTOP, open);
    return;
  }
  GraphDialogOpening opening{&opener, add};
  if (add == GraphDialogAdd::kNone)
    WinDlgBox(HWND_DESKTOP, owner, DPGRAPH, 0, kGraphDialogId, &opening);
  else
    WinDlgBoxIndirect(HWND_DESKTOP, owner, DPGRAPH, &kGraphDialogWithAdd, &opening);
}

MRESULT DPGRAPH(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      Init(hwnd, static_cast<const GraphDialogOpening*>(PVOIDFROMMP(mp2)));
      return FALSE;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
    case WM_CLOSE:
      // The frame asks for no close control, but a desktop may show one anyway: it is Cancel, so no
      // control on screen is dead. Escape stays a cancel command, which the dialog ignores.
      WinDismissDlg(hwnd, 1);
      return 0;
    case WM_CHAR:
      // Enter draws nothing and presses no button, not even the one with the focus: Graph It is
      // pressed on purpose (Alt+G).
      if ((SHORT1FROMMP(mp1) & KC_CHAR) && SHORT1FROMMP(mp2) == 13) return TRUE;
      break;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kGraphHelpButton:
          ShowHelpPanel(kHelpGraph);
          break;
        case kGraphCancelButton:
          WinDismissDlg(hwnd, 1);
          break;
        case kGraphItButton:
          GraphIt(hwnd, UM_GRAPH_SET);
          break;
        case kGraphAddButton:
          if (const DialogRecord* rec = Record::Get(hwnd); rec != nullptr && rec->adds)
            GraphIt(hwnd, UM_GRAPH_ADD);
          break;
        default:  // Escape's cancel among them: only the Cancel button closes without graphing
          break;
      }
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
