#include "windows/graph/graph_window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calc/format.h"
#include "graph/picture.h"
#include "library/files.h"
#include "platform/os/dos.h"
#include "shell/blocks.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_readout.h"
#include "windows/graph/graph_surface.h"

std::atomic<HMQ> GraphThreadQueue{0};

namespace {

// Set while the thread starts; cleared once its queue exists (or could not be made).
std::uint32_t g_threadStarted = 0;
std::atomic<bool> g_threadRunning{false};

std::atomic<std::uint64_t> g_finished{0};
std::atomic<std::uint64_t> g_cancelled{0};

// Shared by a window and the thread for each drawing request: set, the drawing is given up.
struct DrawingTicket {
  std::atomic<bool> cancelled{false};
};

// What the thread gets: all it draws, copied.
struct DrawRequest {
  GraphPicture picture;
  GraphArea area;
  std::shared_ptr<DrawingTicket> ticket;
};

// A window's own state, in its window word 0.
struct GraphRecord {
  GraphRecord() = default;
  explicit GraphRecord(const GraphSpec& d) : def(d), original(DefinitionView(d)), view(original) {}

  GraphSpec def;                           // the first function and the numbers of Graph It or Add
  std::vector<GraphSpec> added;            // the functions drawn over it: text and form
  GraphView original;                      // def's own view, at the origin Graph It left it
  GraphView view;                          // what the window shows
  std::shared_ptr<DrawingTicket> drawing;  // of the latest request
  bool redrawPending = false;              // a UM_GRAPH_REDRAW is on its way
  std::optional<GraphView> dialogView;     // the view whose numbers the dialog showed
  bool pointerIn = false;
  POINTL pointer{};
  std::optional<double> cursor;  // x of the cursor the keys move, until the pointer moves
  bool pressed = false;          // button 1 went down here and is not up yet
  bool dragging = false;
  POINTL pressedAt{};
  GraphView viewAtPress;
  std::string readout;  // as shown, a line each
};
using Record = WindowRecord<GraphRecord>;

// A press that moves less than this is a click, not a drag.
constexpr LONG kDragStart = 3;

std::size_t FunctionCount(const GraphRecord& rec) {
  return 1 + rec.added.size();
}

// Function i of the window: 0 its definition's, then those drawn over it.
const GraphSpec& FunctionOf(const GraphRecord& rec, std::size_t i) {
  return i == 0 ? rec.def : rec.added[i - 1];
}

GraphArea AreaOf(HWND hwnd) {
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  return GraphArea{rcl.xRight, rcl.yTop, GraphScale{ScaleX, ScaleY}};
}

GraphPicture PictureOf(const GraphRecord& rec) {
  GraphPicture picture;
  picture.view = rec.view;
  picture.axesColor = kGraphColors[0];
  picture.count = static_cast<int>(std::min<std::size_t>(FunctionCount(rec), kMaxGraphFunctions));
  for (int i = 0; i < picture.count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    picture.layers[at] = GraphLayer{FunctionOf(rec, at).compiledForm, kGraphColors[at]};
  }
  return picture;
}

void Draw(const QMSG& qmsg) {
  const HPS hps = static_cast<HPS>(qmsg.mp2);
  if (std::optional<DrawRequest> request = TakeBlock<DrawRequest>(qmsg.mp1)) {
    const std::atomic<bool>& cancelled = request->ticket->cancelled;
    bool finished = false;
    if (!cancelled.load()) {
      PsGraphSurface surface(hps);
      finished = DrawGraphPicture(surface, request->picture, request->area, &cancelled);
    }
    (finished ? g_finished : g_cancelled).fetch_add(1);
  }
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

void Redraw(HWND hwnd, GraphRecord& rec) {
  const HPS hps = WinGetPS(hwnd);
  if (hps == 0) return;
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, CLR_DARKGREEN);
  if (rec.drawing) rec.drawing->cancelled = true;
  rec.drawing = std::make_shared<DrawingTicket>();
  // The thread gets its own copy of the picture. Without a thread the window draws itself
  // rather than stay empty.
  const DrawRequest request{PictureOf(rec), AreaOf(hwnd), rec.drawing};
  if (!Block<DrawRequest>(request).PostQueue(GraphThreadQueue, UM_GRAPH_DRAW, hps)) {
    {
      PsGraphSurface surface(hps);
      DrawGraphPicture(surface, request.picture, request.area);
    }
    WinReleasePS(hps);
  }
}

// A drawing still under way is given up at once; the new one is asked for once, however often
// the view changes before the window gets to it.
void RequestRedraw(HWND hwnd, GraphRecord& rec) {
  if (rec.drawing) rec.drawing->cancelled = true;
  if (!rec.redrawPending) rec.redrawPending = WinPostMsg(hwnd, UM_GRAPH_REDRAW, 0, 0) != FALSE;
}

std::vector<ReadoutFunction> ReadoutFunctions(const GraphRecord& rec) {
  std::vector<ReadoutFunction> functions;
  for (std::size_t i = 0; i < FunctionCount(rec) && i < kMaxGraphFunctions; ++i) {
    const GraphSpec& f = FunctionOf(rec, i);
    functions.push_back({f.functionText, f.compiledForm, kGraphColors[i]});
  }
  return functions;
}

// The readout at the cursor, or else under the pointer, or none; screen readers are told when
// the keys moved it.
void ShowReadout(HWND hwnd, GraphRecord& rec, bool spoken) {
  std::optional<double> x = rec.cursor;
  if (double at = 0; !x && rec.pointerIn &&
                     ViewXAtColumn(rec.view, rec.pointer.x, GraphScale{ScaleX, ScaleY}, at)) {
    x = at;
  }
  if (!x) {
    if (!rec.readout.empty()) ClearReadout(hwnd);
    rec.readout.clear();
    return;
  }
  const std::vector<ReadoutFunction> functions = ReadoutFunctions(rec);
  const ReadoutText text = ReadoutAt(*x, functions);
  DrawReadout(hwnd, rec.view, *x, functions, text, rec.pointerIn ? &rec.pointer : nullptr);
  rec.readout.clear();
  for (const std::string& line : text.lines)
    rec.readout += (rec.readout.empty() ? "" : "\n") + line;
  if (spoken) WinSetAccessibleValue(hwnd, text.spoken.c_str());
}

void SetView(HWND hwnd, GraphRecord& rec, const GraphView& view) {
  if (view == rec.view) return;
  rec.view = view;
  RequestRedraw(hwnd, rec);
  ShowReadout(hwnd, rec, false);
}

// Left (-1) or Right (+1): the cursor one step on, from where it is, or from under the pointer,
// or from the middle; the view follows it past an edge.
void StepCursor(HWND hwnd, GraphRecord& rec, int direction) {
  const GraphArea area = AreaOf(hwnd);
  double x = 0;
  if (rec.cursor) {
    x = *rec.cursor;
  } else if (!(rec.pointerIn && ViewXAtColumn(rec.view, rec.pointer.x, area.scale, x)) &&
             !ViewXAtColumn(rec.view, area.cx / 2, area.scale, x)) {
    return;
  }
  x = RoundTo15Digits(x + direction * rec.view.by);
  rec.cursor = x;
  if (GraphView moved;
      ViewShowingX(rec.original, rec.view, x, area, moved) && !(moved == rec.view)) {
    rec.view = moved;
    RequestRedraw(hwnd, rec);
  }
  ShowReadout(hwnd, rec, true);
}

// The number a field of the dialog gives back for one it was shown.
double AsShown(double v) {
  return DecimalTextToDouble(FormatGeneral(v, 45));
}

// Where a definition from the dialog puts the origin: where the window's view has it while
// Start, End and Zoom are those the dialog showed (a new function over the same view), else in
// the middle, as every new graph.
std::pair<double, double> OriginFor(const GraphRecord& rec, const GraphSpec& def) {
  if (const std::optional<GraphView>& shown = rec.dialogView;
      shown && def.start == AsShown(shown->start) && def.end == AsShown(shown->end) &&
      def.zoom == AsShown(shown->zoom)) {
    return {rec.view.originX, rec.view.originY};
  }
  return {100.0, 78.0};
}

// The frame's title, and the name screen readers give the window.
void ShowTitle(HWND client, const GraphRecord& rec) {
  const std::string title = GraphTitle(rec.def, rec.added);
  WinSetWindowText(WinQueryWindow(client, QW_PARENT), title.c_str());
  WinSetAccessibleName(client, ("Graph of " + title).c_str());
}

void OpenDialog(HWND hwnd, GraphRecord& rec) {
  // The dialog reads a copy: whatever arrives while it is open cannot change what it started on.
  // It shows the view's numbers.
  GraphSpec opener = rec.def;
  opener.start = rec.view.start;
  opener.end = rec.view.end;
  opener.by = rec.view.by;
  opener.zoom = rec.view.zoom;
  opener.targetWindow = hwnd;
  rec.dialogView = rec.view;
  const GraphDialogAdd add =
      FunctionCount(rec) < kMaxGraphFunctions ? GraphDialogAdd::kOffered : GraphDialogAdd::kFull;
  ShowGraphDialog(hwnd, opener, add);  // the record may be gone once this returns
}

// A definition of Graph It (adding = false) or of Add: both set the numbers and the view.
void TakeDefinition(HWND hwnd, GraphRecord& rec, const GraphSpec& def, bool adding) {
  const auto [originX, originY] = OriginFor(rec, def);
  rec.dialogView.reset();
  if (adding) {
    GraphSpec function{};
    function.functionText = def.functionText;
    function.compiledForm = def.compiledForm;
    rec.added.push_back(function);
    const GraphSpec first = rec.def;
    rec.def = def;
    rec.def.functionText = first.functionText;
    rec.def.compiledForm = first.compiledForm;
  } else {
    rec.def = def;
    rec.added.clear();
  }
  rec.original = DefinitionView(rec.def, originX, originY);
  rec.view = rec.original;
  ShowTitle(hwnd, rec);
  RequestRedraw(hwnd, rec);
  ShowReadout(hwnd, rec, false);
}

void RemoveFunction(HWND hwnd, GraphRecord& rec, std::size_t i) {
  if (FunctionCount(rec) < 2 || i >= FunctionCount(rec)) return;
  if (i == 0) {
    rec.def.functionText = rec.added.front().functionText;
    rec.def.compiledForm = rec.added.front().compiledForm;
    rec.added.erase(rec.added.begin());
  } else {
    rec.added.erase(rec.added.begin() + static_cast<std::ptrdiff_t>(i - 1));
  }
  ShowTitle(hwnd, rec);
  RequestRedraw(hwnd, rec);
  ShowReadout(hwnd, rec, false);
}

constexpr USHORT kGraphCopyId = 9110;
constexpr USHORT kGraphSavePictureId = 9111;
constexpr USHORT kGraphOriginalViewId = 9112;
constexpr USHORT kGraphRemoveId = 9120;  // + the function's place, while there are several

void ShowMenu(HWND hwnd, const GraphRecord& rec, MPARAM mp1) {
  std::vector<std::string> removes;
  if (FunctionCount(rec) > 1) {
    for (std::size_t i = 0; i < FunctionCount(rec); ++i) {
      // A "~" of the function is shown as it is, not taken for a mnemonic.
      std::string text = "Remove ";
      for (const char c : GetGraphText(FunctionOf(rec, i).functionText))
        text += c == '~' ? std::string("~~") : std::string(1, c);
      removes.push_back(std::move(text));
    }
  }
  std::vector<MENUITEMDEF> items = {{kGraphCopyId, "~Copy"},
                                    {kGraphSavePictureId, "Save ~Picture As..."},
                                    {kGraphOriginalViewId, "~Original view"}};
  for (std::size_t i = 0; i < removes.size(); ++i)
    items.push_back({static_cast<USHORT>(kGraphRemoveId + i), removes[i].c_str()});
  WinPopupMenuItems(hwnd, hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                    static_cast<SHORT>(SHORT2FROMMP(mp1)), items.data(),
                    static_cast<ULONG>(items.size()));
}

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = s[s.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// The picture of what the window shows: the SVG drawn anew from the window's functions in its
// view, the PNG as the window's pels are (the readout is not among them). Empty when there is
// none.
std::string SavedPicture(HWND hwnd, const GraphPicture& picture, bool svg) {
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
  for (const LONG color : kGraphColors)
    style.inks.emplace_back(color, static_cast<std::uint32_t>(GpiQueryRGBColor(hps, 0, color)));
  WinReleasePS(hps);
  // The diamonds' size as the platform draws GpiMarker's.
  style.markerRadius =
      std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(3.0 * ScaleY)));
  return GraphPictureSvg(picture, GraphScale{ScaleX, ScaleY}, style);
}

// "Save Picture As...": a PNG, or an SVG for a name that ends in ".svg", in one step, so that a
// failed save leaves an older file as it was.
void SavePictureAs(HWND hwnd, const GraphPicture& picture) {
  FILEDLG dlg{};
  dlg.fl = FDS_SAVEAS_DIALOG;
  dlg.pszTitle = "Save Picture As";
  dlg.szFullFile = "graph.png";
  if (WinFileDlg(HWND_DESKTOP, hwnd, &dlg) == 0 || dlg.lReturn != DID_OK) return;
  const std::string bytes = SavedPicture(hwnd, picture, EndsWithNoCase(dlg.szFullFile, ".svg"));
  const int e = bytes.empty() ? ENODATA : ReplaceFileContents(dlg.szFullFile, bytes);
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

std::string GraphTitle(const GraphSpec& def, const std::vector<GraphSpec>& added) {
  std::string title = "ƒ(x) = " + std::string(GetGraphText(def.functionText));
  for (const GraphSpec& f : added) title += "; " + std::string(GetGraphText(f.functionText));
  return title;
}

GraphDrawingCounts GraphDrawings() {
  return GraphDrawingCounts{g_finished.load(), g_cancelled.load()};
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
  const HWND client = WinWindowFromID(frame, FID_CLIENT);
  if (const GraphRecord* rec = Record::Get(client)) ShowTitle(client, *rec);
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

HWND ReopenGraphWindow(LONG x, LONG y, const GraphWindowContents& contents) {
  const HWND frame = NewGraphFrame(contents.def);
  const HWND client = WinWindowFromID(frame, FID_CLIENT);
  if (GraphRecord* rec = Record::Get(client)) {
    for (const GraphSpec& f : contents.added)
      if (FunctionCount(*rec) < kMaxGraphFunctions) rec->added.push_back(DefinitionOf(f));
    if (SoundView(contents.original)) rec->original = contents.original;
    rec->view = SoundView(contents.view) ? contents.view : rec->original;
    ShowTitle(client, *rec);
  }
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

bool GraphWindowContentsOf(HWND client, GraphWindowContents& contents) {
  const GraphRecord* rec = IsOfClass(client, kGraphClass.name) ? Record::Get(client) : nullptr;
  if (rec == nullptr) return false;
  contents = GraphWindowContents{rec->def, rec->added, rec->original, rec->view};
  return true;
}

std::string GraphReadoutText(HWND client) {
  const GraphRecord* rec = IsOfClass(client, kGraphClass.name) ? Record::Get(client) : nullptr;
  return rec == nullptr ? std::string() : rec->readout;
}

namespace {

POINTL PointOf(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

void EndDrag(GraphRecord& rec) {
  if (!rec.pressed) return;
  if (rec.dragging)
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  rec.pressed = rec.dragging = false;
  WinSetCapture(HWND_DESKTOP, 0);
}

void MouseMove(HWND hwnd, GraphRecord& rec, POINTL at) {
  rec.pointerIn = true;
  rec.pointer = at;
  rec.cursor.reset();  // the pointer takes the readout back
  if (rec.pressed) {
    const LONG dx = at.x - rec.pressedAt.x, dy = at.y - rec.pressedAt.y;
    if (!rec.dragging && std::max(std::abs(dx), std::abs(dy)) >= kDragStart) {
      rec.dragging = true;
      WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_MOVE, FALSE));
    }
    // From where the press was, so that the view follows the pointer wherever it goes.
    if (GraphView moved;
        rec.dragging && PanView(rec.original, rec.viewAtPress, dx, dy, AreaOf(hwnd), moved)) {
      SetView(hwnd, rec, moved);
    }
  }
  ShowReadout(hwnd, rec, false);
}

void Wheel(HWND hwnd, GraphRecord& rec, POINTL at, SHORT turn) {
  const double factor = std::pow(kWheelZoomStep, static_cast<double>(turn) / WHEEL_DELTA);
  rec.pointerIn = true;
  rec.pointer = at;
  rec.cursor.reset();
  if (GraphView zoomed;
      ZoomView(rec.original, rec.view, factor, at.x, at.y, AreaOf(hwnd), zoomed)) {
    SetView(hwnd, rec, zoomed);
  }
  // A drag under way goes on from the new view.
  rec.pressedAt = at;
  rec.viewAtPress = rec.view;
  ShowReadout(hwnd, rec, false);
}

// A key down without Ctrl or Alt: its virtual key, else 0.
USHORT PlainVirtualKey(MPARAM mp1, MPARAM mp2) {
  const USHORT flags = SHORT1FROMMP(mp1);
  if ((flags & KC_KEYUP) || (flags & (KC_CTRL | KC_ALT)) || !(flags & KC_VIRTUALKEY)) return 0;
  return SHORT2FROMMP(mp2);
}

}  // namespace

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
      if (GraphRecord* rec = Record::Get(hwnd)) {
        // Nobody will see what is left to draw.
        if (rec->drawing) rec->drawing->cancelled = true;
        EndDrag(*rec);
      }
      Record::Free(hwnd);
      return 0;
    case WM_PAINT: {
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
      WinEndPaint(hps);
      if (GraphRecord* rec = Record::Get(hwnd)) RequestRedraw(hwnd, *rec);
      return 0;
    }
    case WM_CLOSE:
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
      return 0;
    case WM_BUTTON1DOWN:
      if (GraphRecord* rec = Record::Get(hwnd)) {
        rec->pressed = true;
        rec->dragging = false;
        rec->pressedAt = PointOf(mp1);
        rec->viewAtPress = rec->view;
        WinSetCapture(HWND_DESKTOP, hwnd);
      }
      return 0;
    case WM_BUTTON1UP:
      if (GraphRecord* rec = Record::Get(hwnd)) EndDrag(*rec);
      return 0;
    case WM_MOUSEMOVE:
      if (GraphRecord* rec = Record::Get(hwnd)) MouseMove(hwnd, *rec, PointOf(mp1));
      return 0;
    case WM_MOUSEWHEEL:
      if (GraphRecord* rec = Record::Get(hwnd))
        Wheel(hwnd, *rec, PointOf(mp1), static_cast<SHORT>(SHORT1FROMMP(mp2)));
      return 0;
    case WM_MOUSELEAVE:
      if (GraphRecord* rec = Record::Get(hwnd); rec != nullptr && !rec->pressed) {
        rec->pointerIn = false;
        ShowReadout(hwnd, *rec, false);
      }
      return 0;
    case WM_BUTTON1DBLCLK:
      if (GraphRecord* rec = Record::Get(hwnd)) {
        EndDrag(*rec);
        OpenDialog(hwnd, *rec);
      }
      return 0;
    case WM_CHAR: {
      const USHORT flags = SHORT1FROMMP(mp1);
      GraphRecord* rec = Record::Get(hwnd);
      if (IsCopyKey(mp1, mp2)) {
        CopyGraphPicture(hwnd);
      } else if ((flags & KC_CHAR) && !(flags & KC_KEYUP) && SHORT1FROMMP(mp2) == 13) {
        WinPostMsg(hwnd, WM_BUTTON1DBLCLK, 0, 0);
      } else if (rec != nullptr) {
        switch (PlainVirtualKey(mp1, mp2)) {
          case VK_HOME:
            SetView(hwnd, *rec, rec->original);
            break;
          case VK_LEFT:
            StepCursor(hwnd, *rec, -1);
            break;
          case VK_RIGHT:
            StepCursor(hwnd, *rec, +1);
            break;
          default:
            break;
        }
      }
      return 0;
    }
    case UM_GRAPH_SET:
    case UM_GRAPH_ADD:
      if (const std::optional<GraphSpec> def = TakeBlock<GraphSpec>(mp1)) {
        if (GraphRecord* rec = Record::Get(hwnd)) {
          const bool adding = msg == UM_GRAPH_ADD;
          // A window that shows all it can takes no more; the Add button says so already.
          if (!adding || FunctionCount(*rec) < kMaxGraphFunctions)
            TakeDefinition(hwnd, *rec, *def, adding);
        }
      }
      return 0;
    case WM_CONTEXTMENU:
      if (const GraphRecord* rec = Record::Get(hwnd)) ShowMenu(hwnd, *rec, mp1);
      return TRUE;
    case WM_COMMAND: {
      GraphRecord* rec = Record::Get(hwnd);
      const USHORT id = SHORT1FROMMP(mp1);
      if (id == kGraphCopyId) {
        CopyGraphPicture(hwnd);
      } else if (rec == nullptr) {
      } else if (id == kGraphSavePictureId) {
        // The dialog is modal: the window may change meanwhile, not this copy.
        SavePictureAs(hwnd, PictureOf(*rec));
      } else if (id == kGraphOriginalViewId) {
        SetView(hwnd, *rec, rec->original);
      } else if (id >= kGraphRemoveId && id < kGraphRemoveId + kMaxGraphFunctions) {
        RemoveFunction(hwnd, *rec, id - kGraphRemoveId);
      }
      return 0;
    }
    case UM_GRAPH_REDRAW:
      if (GraphRecord* rec = Record::Get(hwnd)) {
        rec->redrawPending = false;
        Redraw(hwnd, *rec);
      }
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
