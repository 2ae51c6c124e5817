// The calculator display: in number mode the engine's text, right-aligned along the bottom edge,
// yellow on dark green; in graph mode the mini-graph of the function last graphed from the
// keypad, which the user drags out into graph windows.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/utf8.h"
#include "platform/pm.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_surface.h"
#include "windows/graph/graph_window.h"

namespace {

// The text ends this far from the right edge, its baseline this far above the bottom (pels).
constexpr LONG kTextRightMargin = 5;
constexpr LONG kTextBaseline = 4;

using Record = WindowRecord<DisplayState>;

// Keeps the right end of a text that does not fit: that is where the digits being typed are.
std::string_view RightEnd(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  return text.substr(BoundaryAtOrAfter(text, text.size() - max));
}

void DrawNumber(HPS hps, const RECTL& rcl, const DisplayState& st) {
  GpiSetColor(hps, CLR_YELLOW);
  GpiSetCharDirection(hps, CHDIRN_RIGHTLEFT);
  const POINTL at{rcl.xRight - kTextRightMargin, kTextBaseline};
  GpiCharStringAt(hps, &at, static_cast<LONG>(st.shownText.size()), st.shownText.data());
}

// UM_DISPLAY_TEXT and UM_DISPLAY_CLEAR: the whole display is cleared, so that nothing of a
// mini-graph stays on the screen once it can no longer be dragged out.
void ShowNumber(HWND hwnd, DisplayState& st, const char* text) {
  st.graphMode = 0;
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  HPS hps = WinGetPS(hwnd);
  WinFillRect(hps, &rcl, CLR_DARKGREEN);
  const std::string_view shown = RightEnd(text ? text : "", kShownTextMax);
  st.shownText = ReverseCharacters(shown);
  // The window's text is what it shows, in reading order, for anyone who asks; a screen reader
  // hears it again once the graph has gone.
  WinSetAccessibleValue(hwnd, nullptr);
  WinSetWindowText(hwnd, std::string(shown).c_str());
  DrawNumber(hps, rcl, st);
  WinReleasePS(hps);
}

// What is shown, onto the clipboard: the number, or in graph mode the mini-graph's picture.
void CopyShown(HWND hwnd, const DisplayState& st) {
  if (st.graphMode) {
    CopyGraphPicture(hwnd);
    return;
  }
  const std::string text = ReverseCharacters(st.shownText);
  const HAB hab = WinQueryAnchorBlock(hwnd);
  if (!WinOpenClipbrd(hab)) return;
  WinEmptyClipbrd(hab);
  WinSetClipbrdData(hab, reinterpret_cast<std::uintptr_t>(text.c_str()), CF_TEXT, CFI_POINTER);
  WinCloseClipbrd(hab);
}

constexpr MENUITEMDEF kDisplayMenu[] = {{kDisplayCopyId, "~Copy"}};

// The pointer resource shown while the mini-graph is dragged out.
constexpr ULONG kDragPointerId = 10000;

// UM_GRAPH_SET: the definition is copied, its block freed, and the mini-graph drawn at once.
void ShowGraph(HWND hwnd, DisplayState& st, const GraphSpec& def) {
  st.graphMode = 1;
  st.graph = DefinitionOf(def);
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  HPS hps = WinGetPS(hwnd);
  WinFillRect(hps, &rcl, CLR_DARKGREEN);
  DrawGraph(hps, st.graph);
  WinReleasePS(hps);
  // The window's text stays the number shown last; a screen reader is told of the graph.
  WinSetAccessibleValue(hwnd, ("Graph of " + GraphTitle(st.graph)).c_str());
}

void StartDrag(HWND hwnd, DisplayState& st) {
  st.dragPointer = WinLoadPointer(HWND_DESKTOP, 0, kDragPointerId);
  WinSetPointer(HWND_DESKTOP, st.dragPointer);
  st.dragging = 1;
  WinSetCapture(HWND_DESKTOP, hwnd);
}

// The release point comes in the display's coordinates, possibly outside it; the new window goes
// where it is on the desktop.
void EndDrag(HWND hwnd, DisplayState& st, MPARAM mp1) {
  WinSetCapture(HWND_DESKTOP, NULLHANDLE);
  POINTL pt{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &pt, 1);
  CreateGraphWindow(static_cast<SHORT>(pt.x), static_cast<SHORT>(pt.y), st.graph);
  st.dragPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  WinSetPointer(HWND_DESKTOP, st.dragPointer);
  st.dragging = 0;
}

// The keyboard's drag-out: the window opens as if the small graph were clicked in its middle.
void OpenGraphWindowAtMiddle(HWND hwnd, const DisplayState& st) {
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  POINTL pt{rcl.xRight / 2, rcl.yTop / 2};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &pt, 1);
  CreateGraphWindow(pt.x, pt.y, st.graph);
}

}  // namespace

MRESULT WPDISP(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      Record::Create(hwnd);
      WinSetAccessibleName(hwnd, "Display");
      return 0;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
    case WM_PAINT: {
      DisplayState* st = Record::Get(hwnd);
      RECTL rcl{};
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
      WinQueryWindowRect(hwnd, &rcl);
      WinFillRect(hps, &rcl, CLR_DARKGREEN);
      GpiSetColor(hps, CLR_YELLOW);
      if (st && st->graphMode) DrawGraph(hps, st->graph);
      if (st && !st->graphMode) DrawNumber(hps, rcl, *st);
      WinEndPaint(hps);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The captured mouse may be over any window: the drag pointer stays up all the same.
      if (const DisplayState* st = Record::Get(hwnd); st && st->dragging)
        WinSetPointer(HWND_DESKTOP, st->dragPointer);
      return 0;
    case WM_BUTTON1DOWN:
      if (DisplayState* st = Record::Get(hwnd); st && st->graphMode)
        StartDrag(hwnd, *st);
      else
        WinSetFocus(HWND_DESKTOP, hwnd);
      return 0;
    case WM_BUTTON1UP:
      if (DisplayState* st = Record::Get(hwnd); st && st->dragging) EndDrag(hwnd, *st, mp1);
      return 0;
    case UM_GRAPH_SET:
      if (const std::optional<GraphSpec> def = TakeBlock<GraphSpec>(mp1)) {
        if (DisplayState* st = Record::Get(hwnd)) ShowGraph(hwnd, *st, *def);
      }
      return 0;
    case WM_CONTEXTMENU:
      WinPopupMenuItems(hwnd, hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                        static_cast<SHORT>(SHORT2FROMMP(mp1)), kDisplayMenu, 1);
      return TRUE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kDisplayCopyId)
        if (const DisplayState* st = Record::Get(hwnd)) CopyShown(hwnd, *st);
      if (SHORT1FROMMP(mp1) == kDisplayGraphWindowId) {
        const DisplayState* st = Record::Get(hwnd);
        if (st == nullptr || !st->graphMode) return FALSE;
        OpenGraphWindowAtMiddle(hwnd, *st);
        return TRUE;
      }
      return 0;
    case WM_CHAR:
      // Keys typed while the display has the focus are the keypad's (its client holds the
      // display's frame).
      return WinSendMsg(WinQueryWindow(WinQueryWindow(hwnd, QW_PARENT), QW_PARENT), WM_CHAR, mp1,
                        mp2);
    case UM_DISPLAY_TEXT:
    case UM_DISPLAY_CLEAR:
      if (DisplayState* st = Record::Get(hwnd))
        ShowNumber(hwnd, *st, static_cast<const char*>(PVOIDFROMMP(mp1)));
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
