#include "windows/graph/graph_window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "graph/picture.h"
#include "library/files.h"

#include "platform/os/dos.h"
#include "shell/blocks.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_surface.h"

std::atomic<HMQ> GraphThreadQueue{0};

namespace {

// Set while the thread starts; cleared once its queue exists (or could not be made).
std::uint32_t g_threadStarted = 0;
std::atomic<bool> g_threadRunning{false};

// A window's own definition, in its window word 0.
struct GraphRecord {
  GraphSpec def;
};
using Record = WindowRecord<GraphRecord>;

void Draw(const QMSG& qmsg) {
  const HPS hps = static_cast<HPS>(qmsg.mp2);
  if (const std::optional<GraphSpec> def = TakeBlock<GraphSpec>(qmsg.mp1)) DrawGraph(hps, *def);
  WinReleasePS(hps);
}

void GraphThread() {
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  // The regular class at its lowest delta: drawings come after everything else the user runs,
  // yet still get their share while a build keeps every processor busy.
  DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, PRTYD_MINIMUM, 0);
  if (hmq == 0) {
    WinTerminate(hab);
    g_threadRunning = false;
    DosSemClear(&g_threadStarted);
    DosExit(EXIT_THREAD, 0);
  }
  GraphThreadQueue = hmq;
  DosSemClear(&g_threadStarted);
  // For ever: a WM_QUIT does not end it, and only this thread could end its queue.
  QMSG qmsg{};
  for (;;) {
    WinGetMsg(hab, &qmsg, 0, 0, 0);
    if (qmsg.msg == UM_GRAPH_DRAW) Draw(qmsg);
  }
}

void Redraw(HWND hwnd, const GraphRecord& rec) {
  const HPS hps = WinGetPS(hwnd);
  if (hps == 0) return;
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, CLR_DARKGREEN);
  // The thread gets its own copy of the definition. Without a thread the window draws itself
  // rather than stay empty.
  if (!Block<GraphSpec>(rec.def).PostQueue(GraphThreadQueue, UM_GRAPH_DRAW, hps)) {
    DrawGraph(hps, rec.def);
    WinReleasePS(hps);
  }
}

// The frame's title, and the name screen readers give the window.
void ShowTitle(HWND client, const GraphSpec& def) {
  WinSetWindowText(WinQueryWindow(client, QW_PARENT), GraphTitle(def).c_str());
  WinSetAccessibleName(client, ("Graph of " + GraphTitle(def)).c_str());
}

void OpenDialog(HWND hwnd, const GraphRecord& rec) {
  // The dialog reads a copy: whatever arrives while it is open cannot change what it started on.
  GraphSpec opener = rec.def;
  opener.targetWindow = hwnd;
  ShowGraphDialog(hwnd, opener);
}

constexpr USHORT kGraphCopyId = 9110;
constexpr USHORT kGraphSavePictureId = 9111;
constexpr MENUITEMDEF kGraphMenu[] = {{kGraphCopyId, "~Copy"},
                                      {kGraphSavePictureId, "Save ~Picture As..."}};

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = s[s.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// The picture of what the window shows: the SVG drawn anew from the window's definition, the
// PNG as the window's pels are. Empty when there is none.
std::string PictureOf(HWND hwnd, const GraphSpec& def, bool svg) {
  std::string bytes;
  if (!svg) return WinQueryWindowPng(hwnd, &bytes) ? bytes : std::string();
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  const HPS hps = WinGetPS(hwnd);
  if (hps == 0) return bytes;
  PictureStyle style;
  style.width = rcl.xRight;
  style.height = rcl.yTop;
  style.background = static_cast<std::uint32_t>(GpiQueryRGBColor(hps, 0, CLR_DARKGREEN));
  style.ink = static_cast<std::uint32_t>(GpiQueryRGBColor(hps, 0, CLR_YELLOW));
  WinReleasePS(hps);
  // The diamonds' size as the platform draws GpiMarker's.
  style.markerRadius =
      std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(3.0 * ScaleY)));
  return GraphSvg(def, GraphScale{ScaleX, ScaleY}, style);
}

// "Save Picture As...": a PNG, or an SVG for a name that ends in ".svg", in one step, so that a
// failed save leaves an older file as it was.
void SavePictureAs(HWND hwnd, const GraphSpec& def) {
  FILEDLG dlg{};
  dlg.fl = FDS_SAVEAS_DIALOG;
  dlg.pszTitle = "Save Picture As";
  dlg.szFullFile = "graph.png";
  if (WinFileDlg(HWND_DESKTOP, hwnd, &dlg) == 0 || dlg.lReturn != DID_OK) return;
  const std::string picture = PictureOf(hwnd, def, EndsWithNoCase(dlg.szFullFile, ".svg"));
  const int e = picture.empty() ? ENODATA : ReplaceFileContents(dlg.szFullFile, picture);
  if (e == 0) return;
  const std::string text =
      "The picture could not be saved as " + dlg.szFullFile + ": " + ErrorText(e) + ".";
  WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), "Save Picture As", 0,
                MB_OK | MB_ERROR | MB_MOVEABLE);
}

// Ctrl+C, or Ctrl+Insert, in a WM_CHAR's parameters.
bool IsCopyKey(MPARAM mp1, MPARAM mp2) {
  const USHORT flags = SHORT1FROMMP(mp1);
  const USHORT ch = SHORT1FROMMP(mp2);
  const USHORT vk = SHORT2FROMMP(mp2);
  if (flags & KC_KEYUP) return false;
  const USHORT mods = flags & (KC_SHIFT | KC_CTRL | KC_ALT);
  return ((flags & KC_CTRL) && !(flags & KC_ALT) && (ch == 'c' || ch == 'C')) ||
         (vk == VK_INSERT && mods == KC_CTRL);
}

}  // namespace

std::string GraphTitle(const GraphSpec& def) {
  return "ƒ(x) = " + std::string(GetGraphText(def.functionText));
}

BOOL CopyGraphPicture(HWND hwnd) {
  const HAB hab = WinQueryAnchorBlock(hwnd);
  if (!WinOpenClipbrd(hab)) return FALSE;
  WinEmptyClipbrd(hab);
  const BOOL copied = WinSetClipbrdData(hab, hwnd, CF_BITMAP, CFI_HANDLE);
  WinCloseClipbrd(hab);
  return copied;
}

void StartGraphThread() {
  if (g_threadRunning.exchange(true)) return;
  DosSemSet(&g_threadStarted);
  TID tid = 0;
  if (DosCreateThread(GraphThread, &tid, nullptr) != NO_ERROR) {
    g_threadRunning = false;
    return;
  }
  DosSemWait(&g_threadStarted, 5000);
}

namespace {

// A new graph window's frame, titled, not yet placed.
HWND NewGraphFrame(const GraphSpec& source) {
  GraphSpec def = DefinitionOf(source);
  const HWND frame = CreateFrameWithClient(HWND_DESKTOP, kGraphFrameId, kFlagsGraph, kGraphFrameId,
                                           kGraphClass.name, &def);
  ShowTitle(WinWindowFromID(frame, FID_CLIENT), def);
  return frame;
}

}  // namespace

HWND CreateGraphWindow(LONG x, LONG y, const GraphSpec& source) {
  const HWND frame = NewGraphFrame(source);
  const LONG cx = ScaleToX(kGraphWidth), cy = ScaleToY(kGraphHeight);
  LONG left = x - 100, bottom = y - 80;
  KeepOnWorkArea(frame, left, bottom, cx, cy);
  WinSetWindowPos(frame, HWND_TOP, left, bottom, cx, cy, kPlaceFlags);
  return frame;
}

HWND ReopenGraphWindow(LONG x, LONG y, const GraphSpec& source) {
  const HWND frame = NewGraphFrame(source);
  const LONG cx = ScaleToX(kGraphWidth), cy = ScaleToY(kGraphHeight);
  KeepOnWorkArea(frame, x, y, cx, cy);
  WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, kPlaceFlags);
  return frame;
}

bool GraphWindowDefinition(HWND client, GraphSpec& def) {
  const GraphRecord* rec = IsOfClass(client, kGraphClass.name) ? Record::Get(client) : nullptr;
  if (rec == nullptr) return false;
  def = rec->def;
  return true;
}

MRESULT WPGRAPH(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      // The creation data is the caller's; the window keeps its own copy.
      if (const auto* def = static_cast<const GraphSpec*>(PVOIDFROMMP(mp1)))
        Record::Create(hwnd, *def);
      else
        Record::Create(hwnd);
      return 0;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
    case WM_PAINT: {
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
      WinEndPaint(hps);
      WinPostMsg(hwnd, UM_GRAPH_REDRAW, 0, 0);
      return 0;
    }
    case WM_CLOSE:
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
      return 0;
    case WM_BUTTON1DBLCLK:
      if (GraphRecord* rec = Record::Get(hwnd)) OpenDialog(hwnd, *rec);
      return 0;
    case WM_CHAR: {
      const USHORT flags = SHORT1FROMMP(mp1);
      if (IsCopyKey(mp1, mp2))
        CopyGraphPicture(hwnd);
      else if ((flags & KC_CHAR) && !(flags & KC_KEYUP) && SHORT1FROMMP(mp2) == 13)
        WinPostMsg(hwnd, WM_BUTTON1DBLCLK, 0, 0);
      return 0;
    }
    case UM_GRAPH_SET:
      if (const std::optional<GraphSpec> def = TakeBlock<GraphSpec>(mp1)) {
        if (GraphRecord* rec = Record::Get(hwnd)) {
          rec->def = *def;
          ShowTitle(hwnd, rec->def);
          WinPostMsg(hwnd, WM_PAINT, 0, 0);
        }
      }
      return 0;
    case WM_CONTEXTMENU:
      WinPopupMenuItems(hwnd, hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                        static_cast<SHORT>(SHORT2FROMMP(mp1)), kGraphMenu, 2);
      return TRUE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kGraphCopyId) {
        CopyGraphPicture(hwnd);
      } else if (SHORT1FROMMP(mp1) == kGraphSavePictureId) {
        // The dialog is modal: the window may get a new definition meanwhile, not lose this copy.
        if (const GraphRecord* rec = Record::Get(hwnd)) SavePictureAs(hwnd, GraphSpec(rec->def));
      }
      return 0;
    case UM_GRAPH_REDRAW:
      if (const GraphRecord* rec = Record::Get(hwnd)) Redraw(hwnd, *rec);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
