// Classes and windows: the window records, geometry and z-order, creation and destruction,
// texts, window words, enumeration and mapping points between windows.
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "platform/internal.h"
#include "platform/os/dos.h"
#include "platform/os/os_internal.h"

namespace devodid::pm {

namespace {

// A window copies the procedure, style and word count out of its entry at creation, so registering
// a name again affects windows created afterwards and leaves existing ones as they were.
std::map<std::string, ClassInfo> g_classes;  // main thread only
std::vector<HWND> g_desktop;                 // top-level windows, topmost first
std::vector<HWND> g_objects;                 // object windows (help instances)
bool g_applying = false;                     // geometry being pushed to Qt: ignore Qt's echo

}  // namespace

bool PushingToQt() {
  return g_applying;
}

void SetPushingToQt(bool on) {
  g_applying = on;
}

// Gives null for a handle that is no longer a window, which callers must test. The shared pointer
// keeps the record alive even if a message handler destroys the window while the caller is still
// working with it.
std::shared_ptr<Window> GetWindow(HWND hwnd) {
  auto w = Find<Window>(hwnd, Kind::Window);
  return w;
}

QWidget* WidgetOf(HWND hwnd) {
  auto w = GetWindow(hwnd);
  return w ? w->widget.data() : nullptr;
}

// Climbs from the given widget to the nearest ancestor that carries a handle, so a helper widget
// nested inside a control still maps to that control's window.
HWND HwndOfWidget(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (auto* h = dynamic_cast<const HasHwnd*>(widget)) return h->hwnd;
  return 0;
}

// Gives the thickness the window rectangle reserves around its content; controls and clients get
// zeros. A sizing or dialog border wins over a plain one when both flags are set. The title height
// scales with the screen and truncates: 18 at a height of 480, 40 at 1080.
void Decor(const Window& w, LONG* border, LONG* title) {
  *border = 0;
  *title = 0;
  if (w.kind != WKind::Frame && w.kind != WKind::Dialog) return;
  if (w.fcf & (FCF_SIZEBORDER | FCF_DLGBORDER))
    *border = 2;
  else if (w.fcf & FCF_BORDER)
    *border = 1;
  // A dialog's items fill its template up to its top edge, so the desktop's own title bar goes
  // above them rather than over the topmost row.
  if ((w.fcf & FCF_TITLEBAR) && w.kind == WKind::Frame)
    *title = static_cast<LONG>(18 * ScreenCy() / 480);
}

namespace {

// Hands out the live list, topmost first, not a copy. For a child window it points into the
// parent's record, so it must not be kept across anything that could destroy that parent. Null
// means the parent is unknown.
std::vector<HWND>* SiblingsOf(HWND parent) {
  if (parent == HWND_DESKTOP) return &g_desktop;
  if (parent == HWND_OBJECT) return &g_objects;
  if (auto p = GetWindow(parent)) return &p->children;
  return nullptr;
}

}  // namespace

bool IsTopLevel(const Window& w) {
  return w.parent == HWND_DESKTOP;
}

// The PM point (in the window) where the window's Qt widget has its top left corner.
namespace {

// For a top-level frame 200 high with border 2 and title 18, the widget starts at x 2 and its top
// edge is at 200 - 2 - 18 = 180, counted up from the bottom. Other windows have no inset, so their
// top edge is simply their height.
void QtOrigin(const Window& w, LONG* offX, LONG* offTop) {
  LONG b, t;
  Decor(w, &b, &t);
  if (IsTopLevel(w) && (w.kind == WKind::Frame || w.kind == WKind::Dialog)) {
    *offX = b;
    *offTop = w.cy - b - t;
  } else {
    *offX = 0;
    *offTop = w.cy;
  }
}

// Converts from a bottom-left origin with y upward to Qt's top-left origin with y downward. With a
// screen height of 480, a top-level frame at y 100, 200 high, border 2 and title 18 gets qy = 480
// - (100 + 200 - 2 - 18) = 200 below the screen origin, and a height of 178.
void ApplyGeometry(const std::shared_ptr<Window>& w) {
  QWidget* qw = w->widget;
  if (qw == nullptr) return;
  PushToQt([&] {
    if (IsTopLevel(*w)) {
      LONG b, t;
      Decor(*w, &b, &t);
      const int width = std::max<LONG>(1, w->cx - 2 * b);
      const int height = std::max<LONG>(1, w->cy - 2 * b - t);
      const QPoint origin = ScreenOrigin();
      const int qx = origin.x() + w->x + b;
      const int qy = origin.y() + ScreenCy() - (w->y + w->cy - b - t);
      // A fixed size sets Qt's minimum and maximum together, and setGeometry is clamped to them.
      // It therefore has to be renewed before the geometry is set, or a program could not resize a
      // window that the user may not.
      if (!(w->fcf & FCF_SIZEBORDER) && (w->kind == WKind::Frame || w->kind == WKind::Dialog))
        qw->setFixedSize(width, height);
      qw->setGeometry(qx, qy, width, height);
    } else if (auto p = GetWindow(w->parent)) {
      LONG offX, offTop;
      QtOrigin(*p, &offX, &offTop);
      QRect r(w->x - offX, offTop - (w->y + w->cy), std::max<LONG>(0, w->cx),
              std::max<LONG>(0, w->cy));
      // The margin lies outside the entry field's nominal rectangle, so the widget grows by 2
      // pixels on each side while the stored x, y, cx and cy stay as the program gave them.
      if (w->kind == WKind::Entry && (w->style & ES_MARGIN)) r.adjust(-2, -2, 2, 2);
      qw->setGeometry(r);
    }
  });
}

}  // namespace

HWND ClientOf(const Window& frame) {
  for (HWND h : frame.children)
    if (auto c = GetWindow(h); c && c->id == FID_CLIENT) return h;
  return 0;
}

namespace {

// Replaces the image under the surface's mutex, so other holders of that lock do not see it half
// copied. The size is at least 1 by 1 because an image with a zero side would be null. An equal
// size returns early and keeps the overlay.
void ResizeSurface(const std::shared_ptr<Window>& w) {
  if (!w->surface) return;
  std::lock_guard lock(w->surface->mutex);
  QImage& old = w->surface->image;
  const int cx = std::max<LONG>(1, w->cx), cy = std::max<LONG>(1, w->cy);
  if (old.width() == cx && old.height() == cy) return;
  w->overlay.reset();  // made again at the new size when next asked for
  QImage img(cx, cy, QImage::Format_RGB32);
  img.fill(RgbOf(CLR_WHITE));
  // Row by row (both images have the one format), keeping the bottom-left origin: a plain copy
  // needs no painter set up.
  const int rows = std::min(old.height(), cy);
  const auto bytes = static_cast<std::size_t>(std::min(old.width(), cx)) * sizeof(QRgb);
  // Rows are matched from the bottom up. Growing from 100 to 150 rows puts old row 99 in new row
  // 149 and leaves the top 50 rows white; shrinking loses rows at the top. Only the narrower of
  // the two widths is copied.
  for (int i = 0; i < rows; ++i)
    std::memcpy(img.scanLine(cy - 1 - i), old.constScanLine(old.height() - 1 - i), bytes);
  old = std::move(img);
}

void PlaceChildren(const std::shared_ptr<Window>& w);

}  // namespace

// Stores the rectangle first, because the helpers below read it from the record. A pure move ends
// after the push to Qt: no repaint, no WM_SIZE. With applyQt false the window's own widget is left
// alone, but its client and children are still placed.
void SetRect(const std::shared_ptr<Window>& w, LONG x, LONG y, LONG cx, LONG cy, bool applyQt) {
  const LONG oldCx = w->cx, oldCy = w->cy;
  w->x = x;
  w->y = y;
  w->cx = std::max<LONG>(0, cx);
  w->cy = std::max<LONG>(0, cy);
  if (applyQt) ApplyGeometry(w);
  if (oldCx == w->cx && oldCy == w->cy) return;
  ResizeSurface(w);
  if (w->kind == WKind::Frame || w->kind == WKind::Dialog) {
    // The client is derived from the frame, not from its own old rectangle: a frame of 300 by 200
    // with border 2 and title 18 gives it 296 by 178 at (2, 2). The nested call also sends the
    // client its own WM_SIZE, before the frame gets one.
    if (HWND hc = ClientOf(*w)) {
      LONG b, t;
      Decor(*w, &b, &t);
      if (auto c = GetWindow(hc)) SetRect(c, b, b, w->cx - 2 * b, w->cy - 2 * b - t, true);
    }
  }
  // Children keep their x and y, yet their Qt positions change with the parent's height, since Qt
  // measures from the top. A child at y 10, 20 high, moves from Qt top 70 to 120 when an
  // undecorated parent grows from 100 to 150.
  PlaceChildren(w);
  if (w->surface) InvalidateAll(w);
  // Sent last, so the handler finds the surface, client and children already at the new size. The
  // handler may destroy the window, so callers must look the handle up again afterwards.
  SendDirect(w, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
             MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
}

namespace {

// Pushes the stored rectangles to Qt again without changing them, so no child receives a size
// message from here. The client is left out of the first loop and placed after its siblings.
void PlaceChildren(const std::shared_ptr<Window>& w) {
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h); c && c->id != FID_CLIENT) ApplyGeometry(c);
  if (HWND hc = ClientOf(*w))
    if (auto c = GetWindow(hc)) ApplyGeometry(c);
}

// True only if the window and its whole chain of parents up to the desktop are visible and not
// minimised. Anything under the object parent counts as not shown.
bool Shown(const Window& w) {
  if (!w.visible || w.minimized) return false;
  if (w.parent == HWND_DESKTOP) return true;
  if (w.parent == HWND_OBJECT) return false;
  auto p = GetWindow(w.parent);
  return p && Shown(*p);
}

}  // namespace

// Windows without a surface are passed through to reach descendants that have one. The child list
// is walked in place, so nothing called from here may add or remove windows.
void InvalidateTree(const std::shared_ptr<Window>& w) {
  if (w->surface) InvalidateAll(w);
  for (HWND h : w->children)
    if (auto c = GetWindow(h)) InvalidateTree(c);
}

// The window is taken out before its new place is looked up: with A, B, C, moving C behind A gives
// A, C, B. If the reference window is not a sibling, or is the window itself, the search fails and
// the window goes to the top.
void MoveInZ(HWND hwnd, HWND behind) {
  auto w = GetWindow(hwnd);
  if (!w) return;
  auto* sib = SiblingsOf(w->parent);
  if (sib == nullptr) return;
  std::erase(*sib, hwnd);
  if (behind == HWND_BOTTOM) {
    sib->push_back(hwnd);
  } else if (behind == HWND_TOP || behind == 0) {
    sib->insert(sib->begin(), hwnd);
  } else {
    auto it = std::find(sib->begin(), sib->end(), behind);
    sib->insert(it == sib->end() ? sib->begin() : it + 1, hwnd);
  }
  // When Offscreen() holds, a top-level widget is not restacked in Qt and the change stays in the
  // list.
  if (QWidget* qw = w->widget; qw != nullptr && !(qw->isWindow() && Offscreen())) {
    if (behind == HWND_BOTTOM)
      qw->lower();
    else
      qw->raise();
  }
}

// A top-level window yields its own handle. A window under the object parent, or an unknown
// handle, yields 0.
HWND TopLevelOf(HWND hwnd) {
  for (auto w = GetWindow(hwnd); w; w = GetWindow(w->parent))
    if (w->parent == HWND_DESKTOP) return w->hwnd;
  return 0;
}

// Asks the window before its minimised state changes; the callers go ahead only on a zero answer.
// The structure is on the stack, so the handler must not keep the pointer beyond the message.
MRESULT SendMinMax(const std::shared_ptr<Window>& w, ULONG fl) {
  SWP swp{fl, w->cy, w->cx, w->y, w->x, HWND_TOP, w->hwnd};
  return SendDirect(w, WM_MINMAXFRAME, MPFROMP(&swp), 0);
}

// Changes the list alone and leaves Qt's stacking untouched, unlike MoveInZ. The handle is
// inserted without a check, so it must belong to a window whose parent is the desktop.
void PutOnTop(HWND top) {
  std::erase(g_desktop, top);
  g_desktop.insert(g_desktop.begin(), top);
}

// Builds and links the bare record; the widget, the surface and all messages are left to the
// caller. The handle is obtained before the sibling list is touched, so a failure leaves no dead
// entry there. Apart from HWND_BOTTOM, every value of behind puts the window on top.
std::shared_ptr<Window> NewWindow(HWND parent, WKind kind, const char* cls, const char* text,
                                  ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
                                  HWND behind, ULONG id) {
  auto* siblings = SiblingsOf(parent);
  if (siblings == nullptr) return nullptr;
  auto w = std::make_shared<Window>();
  w->kind = kind;
  w->className = cls != nullptr ? cls : "";
  w->parent = parent;
  w->owner = owner;
  w->id = id;
  w->style = style;
  w->text = text != nullptr ? text : "";
  w->hwnd = AddHandle(Kind::Window, w);
  if (w->hwnd == 0) return nullptr;
  if (behind == HWND_BOTTOM)
    siblings->push_back(w->hwnd);
  else
    siblings->insert(siblings->begin(), w->hwnd);
  (void)behind;
  w->x = x;
  w->y = y;
  w->cx = std::max<LONG>(0, cx);
  w->cy = std::max<LONG>(0, cy);
  return w;
}

// The widget must be stored before the geometry is applied, as ApplyGeometry does nothing without
// one. The handle written into the widget is what lets HwndOfWidget find the way back.
void AttachWidget(const std::shared_ptr<Window>& w, QWidget* qw) {
  w->widget = qw;
  if (auto* h = dynamic_cast<HasHwnd*>(qw)) h->hwnd = w->hwnd;
  qw->setFont(DefaultFont());
  ApplyGeometry(w);
}

void InvalidateAll(const std::shared_ptr<Window>& w) {
  if (!w->surface) return;
  w->invalid = QRegion(0, 0, std::max<LONG>(1, w->cx), std::max<LONG>(1, w->cy));
  // A hidden window keeps its invalid region but asks for no paint. The request comes later, when
  // WinShowWindow invalidates the tree again.
  if (Shown(*w)) SchedulePaint(w->hwnd);
}

bool WindowNeedsPaint(HWND hwnd) {
  auto w = GetWindow(hwnd);
  return w && w->surface && !w->invalid.isEmpty() && Shown(*w);
}

void InvalidateForPost(HWND hwnd) {
  if (auto w = GetWindow(hwnd)) InvalidateAll(w);
}

namespace {

bool HoldsMultiLineEdit(const Window& w) {
  if (w.kind == WKind::Mle) return true;
  for (HWND h : w.children)
    if (auto c = GetWindow(h); c && HoldsMultiLineEdit(*c)) return true;
  return false;
}

// Second phase of destruction, after each WM_DESTROY has gone out. Only the root (top) is unlinked
// from its siblings and deletes its widget, since Qt deletes child widgets with their parent. The
// handle goes last because the steps before it still use it.
void FinalizeDestroy(const std::shared_ptr<Window>& w, bool top) {
  // A long text's memory goes back to the system once its widgets are gone, not at some later
  // allocation.
  if (top && w->widget && HoldsMultiLineEdit(*w))
    QObject::connect(w->widget.data(), &QObject::destroyed,
                     [] { QTimer::singleShot(0, [] { devodid::os::ReturnFreedHeap(); }); });
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h)) FinalizeDestroy(c, false);
  ForgetInputOf(*w);
  std::erase(PaintPending(), w->hwnd);
  StopTimersOf(w->hwnd);
  if (top) {
    if (auto* sib = SiblingsOf(w->parent)) std::erase(*sib, w->hwnd);
    if (QWidget* qw = w->widget) {
      // Hidden first, because a widget without a parent becomes a window of its own. Deletion is
      // deferred since this can run from inside one of the widget's own event handlers.
      qw->hide();
      qw->setParent(nullptr);
      qw->deleteLater();
    }
  }
  if (w->dlgLoop != nullptr) {
    w->dismissed = true;
    QuitDialogLoop(w->dlgLoop);
  }
  RemoveHandle(w->hwnd);
}

// First phase: the parent hears WM_DESTROY before its children, while the handles are still valid.
// The flag is set before sending, so a handler that calls WinDestroyWindow on the same window gets
// FALSE instead of recursing. Children that a handler has already destroyed are skipped by the
// lookup.
void SendDestroy(const std::shared_ptr<Window>& w) {
  w->destroying = true;
  SendDirect(w, WM_DESTROY, 0, 0);
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h); c && !c->destroying) SendDestroy(c);
}

}  // namespace

void DestroyAllWindows() {
  // Destroying a window edits the list, hence the copies. A handle that went away along with an
  // earlier window just makes WinDestroyWindow return FALSE.
  for (HWND h : std::vector<HWND>(g_desktop)) WinDestroyWindow(h);
  for (HWND h : std::vector<HWND>(g_objects)) WinDestroyWindow(h);
}

void ShutdownWindowSystem() {
  HideHelpWindows();
  DestroyPointers();
  ForgetIcons();
  ResetInput();
  PaintPending().clear();
}

}  // namespace devodid::pm

using namespace devodid::pm;

// ----- classes and windows ------------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, const char* pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData) {
  if (pszClassName == nullptr || *pszClassName == '\0' || *pszClassName == '#') return FALSE;
  if (!FindHandle(hab, Kind::Anchor)) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        ClassInfo& c = g_classes[pszClassName];
        c.name = pszClassName;
        c.proc = pfnWndProc;
        c.style = flStyle;
        c.cbWords = cbWindowData;
        return TRUE;
      },
      FALSE);
}

// Runs in a fixed order: record, creation flags, class data, widget, surface, WM_CREATE, and
// showing last, so the window procedure can initialise before it has to paint. Each failure
// returns 0, and once the record exists it is destroyed again first.
HWND WinCreateWindow(HWND hwndParent, const char* pszClass, const char* pszName, ULONG flStyle,
                     LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind,
                     ULONG id, const void* pCtlData, const void* /*pPresParams*/) {
  if (pszClass == nullptr) return 0;
  return OnGui<HWND>(
      [&]() -> HWND {
        ConnectFocusTracking();
        const std::string cls = pszClass;
        WKind kind;
        const ClassInfo* info = nullptr;
        // The built-in names are compared before the registered ones, so a program cannot replace
        // a standard control by registering a class of the same name.
        if (cls == WC_FRAME)
          kind = WKind::Frame;
        else if (cls == WC_BUTTON)
          kind = WKind::Button;
        else if (cls == WC_ENTRYFIELD)
          kind = WKind::Entry;
        else if (cls == WC_STATIC)
          kind = WKind::Static;
        else if (cls == WC_LISTBOX)
          kind = WKind::List;
        else if (cls == WC_MLE)
          kind = WKind::Mle;
        else {
          auto it = g_classes.find(cls);
          if (it == g_classes.end()) return 0;
          info = &it->second;
          kind = WKind::Client;
        }
        std::shared_ptr<Window> parent;
        if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT) {
          parent = GetWindow(hwndParent);
          if (!parent) return 0;
        }
        // An unknown owner is dropped and creation continues, whereas an unknown parent above
        // makes the call fail.
        if (hwndOwner != 0 && hwndOwner != HWND_DESKTOP && !GetWindow(hwndOwner)) hwndOwner = 0;
        // A frame's client fills the frame less its title bar and borders.
        if (parent && parent->kind == WKind::Frame && id == FID_CLIENT) {
          LONG b, t;
          Decor(*parent, &b, &t);
          x = b;
          y = b;
          cx = parent->cx - 2 * b;
          cy = parent->cy - 2 * b - t;
        }
        auto w = NewWindow(hwndParent, kind, pszClass, pszName, flStyle, x, y, cx, cy, hwndOwner,
                           hwndInsertBehind, id);
        if (!w) return 0;
        if (kind == WKind::Frame) {
          // The flags have to be in place before AttachWidget, because Decor reads them to work
          // out the border and title bar for the first geometry.
          if (auto* fc = static_cast<const FRAMECDATA*>(pCtlData)) {
            w->fcf = fc->flCreateFlags;
            w->iconId = fc->idResources;
          }
        }
        if (info != nullptr) {
          w->proc = info->proc;
          w->classStyle = info->style;
          // One slot per 4 bytes of window data, rounded up: 10 bytes give 3 slots. Each slot is
          // pointer-sized, so a pointer fits even where it is wider than the 4 bytes its index
          // covers.
          w->words.assign((info->cbWords + 3) / 4, 0);
          w->cbWords = info->cbWords;
          w->surface = std::make_shared<Surface>();
          w->surface->hwnd = w->hwnd;
        }
        QWidget* qparent = parent ? parent->widget.data() : nullptr;
        if (hwndParent == HWND_OBJECT) {
          // no widget
        } else if (kind == WKind::Frame) {
          AttachWidget(w, MakeFrameWidget(w, qparent));
        } else if (kind == WKind::Client) {
          AttachWidget(w, MakeClientWidget(qparent));
        } else {
          QWidget* qw = MakeControlWidget(w, qparent);
          if (qw == nullptr) {
            WinDestroyWindow(w->hwnd);
            return 0;
          }
          // A new control has the default colours (those of its parent) until it is given its own.
          AttachWidget(w, qw);
        }
        // The widget is restacked among its siblings to agree with the end of the list at which
        // NewWindow put the handle.
        if (w->widget && qparent != nullptr) {
          if (hwndInsertBehind == HWND_BOTTOM)
            w->widget->lower();
          else
            w->widget->raise();
        }
        // Brings the new surface to the window's size before WM_CREATE; SetRect would do so only
        // at a later change of size.
        ResizeSurface(w);
        const HWND hwnd = w->hwnd;
        // A frame's client shows and hides with its frame.
        if (kind == WKind::Client && parent && parent->kind == WKind::Frame && id == FID_CLIENT) {
          w->visible = true;
          w->style |= WS_VISIBLE;
          if (w->widget) w->widget->setVisible(true);
        }
        if (kind == WKind::Client) {
          // A non-zero answer refuses the creation, and the window is destroyed again.
          if (SendDirect(w, WM_CREATE, MPFROMP(pCtlData), 0) != 0) {
            WinDestroyWindow(hwnd);
            return 0;
          }
          // The handler may have destroyed the window itself and still answered zero, so the
          // handle is checked before it is used or returned.
          if (!GetWindow(hwnd)) return 0;
        }
        if (flStyle & WS_VISIBLE) WinShowWindow(hwnd, TRUE);
        return hwnd;
      },
      0);
}

// Messages go to the whole tree first and the teardown follows, so handlers can still query their
// relatives. Returns FALSE for an unknown window or one already being destroyed.
BOOL WinDestroyWindow(HWND hwnd) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w || w->destroying) return FALSE;
        SendDestroy(w);
        FinalizeDestroy(w, true);
        return TRUE;
      },
      FALSE);
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        const bool show = fShow != FALSE;
        if (show)
          w->style |= WS_VISIBLE;
        else
          w->style &= ~WS_VISIBLE;
        // The style bit above is brought up to date even when the visible state already matches;
        // the widget and the repaint are then skipped.
        if (w->visible == show) return TRUE;
        w->visible = show;
        if (QWidget* qw = w->widget) PushToQt([&] { qw->setVisible(show); });
        // The whole tree is invalidated, because descendants asked for no paint while this
        // ancestor was hidden.
        if (show) InvalidateTree(w);
        return TRUE;
      },
      FALSE);
}

// Minimising returns at once and ignores the other flags, while restoring falls through to them.
// The rest is applied in the order size and move, z-order, show or hide, activation.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        if (fl & SWP_MINIMIZE) {
          if (!w->minimized && SendMinMax(w, SWP_MINIMIZE) == 0) {
            w->minimized = true;
            // A desktop that gives no minimised window back to the application would leave
            // it out of reach: hidden instead, it can be shown again.
            if (w->widget && IsTopLevel(*w))
              PushToQt([&] {
                if (DesktopPlacesWindows())
                  w->widget->hide();
                else
                  w->widget->showMinimized();
              });
          }
          return TRUE;
        }
        if (fl & SWP_RESTORE) {
          if (w->minimized && SendMinMax(w, SWP_RESTORE) == 0) {
            w->minimized = false;
            if (w->widget && IsTopLevel(*w))
              PushToQt([&] {
                // There, a window the user minimised comes back only as a new one.
                if (DesktopPlacesWindows()) w->widget->hide();
                w->widget->showNormal();
              });
            // Bringing a window back could also move the keyboard to it, which the caller did not
            // ask for without SWP_ACTIVATE.
            if (!(fl & SWP_ACTIVATE)) KeepKeyboardFrom(hwnd);
            InvalidateTree(w);
          }
        }
        if (fl & (SWP_SIZE | SWP_MOVE)) {
          SetRect(w, (fl & SWP_MOVE) ? x : w->x, (fl & SWP_MOVE) ? y : w->y,
                  (fl & SWP_SIZE) ? cx : w->cx, (fl & SWP_SIZE) ? cy : w->cy, true);
          // SetRect can send WM_SIZE, and a handler may destroy the window in response. The size
          // was still applied, so the call reports success.
          if (!GetWindow(hwnd)) return TRUE;
          if (!(fl & SWP_SIZE)) ApplyGeometry(w);
        }
        if (fl & SWP_ZORDER) MoveInZ(hwnd, hwndInsertBehind);
        if (fl & SWP_SHOW) WinShowWindow(hwnd, TRUE);
        if (fl & SWP_HIDE) WinShowWindow(hwnd, FALSE);
        if ((fl & SWP_ACTIVATE) && GetWindow(hwnd)) {
          HWND top = TopLevelOf(hwnd);
          MoveInZ(top, HWND_TOP);
          const HWND focus = FocusWindow();
          // If the focus is already somewhere in this top-level window it stays on that control
          // and just the Qt window is activated. Otherwise the focus goes to the window named in
          // the call.
          if (!(GetWindow(focus) && TopLevelOf(focus) == top))
            SetFocusTo(hwnd);
          else if (auto tw = GetWindow(top); tw && tw->widget)
            tw->widget->activateWindow();
        }
        return TRUE;
      },
      FALSE);
}

// The z-order field is reported as 0, which is not the window's present place: MoveInZ takes 0 to
// mean the top.
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp) {
  if (pswp == nullptr) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        *pswp = SWP{(w->visible ? SWP_SHOW : SWP_HIDE) | (w->minimized ? SWP_MINIMIZE : 0),
                    w->cy,
                    w->cx,
                    w->y,
                    w->x,
                    0,
                    hwnd};
        return TRUE;
      },
      FALSE);
}

namespace devodid::pm {
namespace {

// How far the desktop's title bar and borders reach beyond a top-level window's own widget: its
// own where the desktop has framed it, else those of a framed window of ours, else none (the
// offscreen platform, or nothing shown yet).
QMargins DesktopFrameOf(const Window& w) {
  // Equal frame and geometry count as no answer rather than as zero margins, so the search goes on
  // to another window. A frame whose left edge is at 100 around a widget at 104 gives a left
  // margin of 4.
  auto margins = [](const QWidget* qw) -> std::optional<QMargins> {
    if (qw == nullptr || !qw->isVisible() || qw->isMinimized()) return std::nullopt;
    const QRect f = qw->frameGeometry(), g = qw->geometry();
    if (f == g) return std::nullopt;
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
  };
  if (auto own = margins(w.widget)) return *own;
  for (HWND h : g_desktop)
    if (auto o = GetWindow(h); o && (o->fcf & FCF_TITLEBAR))
      if (auto seen = margins(o->widget)) return *seen;
  return QMargins();
}

}  // namespace
}  // namespace devodid::pm

BOOL WinQueryDesktopWorkArea(HWND hwnd, RECTL* prclWorkArea) {
  if (prclWorkArea == nullptr) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        // Made relative to the screen origin, then flipped. On a screen 1080 high, a work area
        // from row 0 to 1039 becomes yBottom 1080 - 1040 = 40 and yTop 1080; the added 1 is needed
        // because QRect's right and bottom are inclusive.
        const QRect a = WorkArea().translated(-ScreenOrigin());
        // Desktop coordinates: origin bottom left, y upward, right and top edges exclusive.
        RECTL r{a.left(), ScreenCy() - (a.bottom() + 1), a.right() + 1, ScreenCy() - a.top()};
        if (hwnd != HWND_DESKTOP) {
          auto w = GetWindow(hwnd);
          if (!w || !IsTopLevel(*w) || (w->kind != WKind::Frame && w->kind != WKind::Dialog))
            return FALSE;
          // The widget sits inside the window's rectangle by the old border and title bar; the
          // desktop's decorations go around the widget.
          LONG b, t;
          Decor(*w, &b, &t);
          const QMargins m = DesktopFrameOf(*w);
          // Only the part of the decoration that reaches past the window's own rectangle is taken
          // off. A margin of 4 with border 2 costs 2, and a top margin of 30 against border 2 and
          // title 40 costs nothing.
          r.xLeft += std::max<LONG>(0, m.left() - b);
          r.xRight -= std::max<LONG>(0, m.right() - b);
          r.yTop -= std::max<LONG>(0, m.top() - b - t);
          r.yBottom += std::max<LONG>(0, m.bottom() - b);
        }
        *prclWorkArea = r;
        return TRUE;
      },
      FALSE);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        if (w->widget) w->widget->setEnabled(fEnable != FALSE);
        return TRUE;
      },
      FALSE);
}

// Takes Qt's view, so a control inside a disabled parent also counts as disabled, as does a window
// without a widget.
BOOL WinIsWindowEnabled(HWND hwnd) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        return w && w->widget && w->widget->isEnabled() ? TRUE : FALSE;
      },
      FALSE);
}

BOOL WinIsWindow(HAB /*hab*/, HWND hwnd) {
  return FindHandle(hwnd, Kind::Window) ? TRUE : FALSE;
}

// Each window up the chain must be visible. Unlike Shown, this ignores the minimised state.
BOOL WinIsWindowVisible(HWND hwnd) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        for (auto c = w; c; c = GetWindow(c->parent))
          if (!c->visible) return FALSE;
        return TRUE;
      },
      FALSE);
}

BOOL WinSetWindowText(HWND hwnd, const char* pszText) {
  const std::string text = pszText != nullptr ? pszText : "";
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        w->text = text;
        if (w->kind == WKind::Frame || w->kind == WKind::Dialog) {
          if (QWidget* qw = w->widget) {
            if (qw->isWindow())
              qw->setWindowTitle(PlainTitle(text));
            else
              qw->update();
          }
        } else if (w->kind == WKind::Client) {
          // A value of its own stands in for the text until it is taken back.
          if (!w->accessibleValue) AnnounceText(*w);
        } else if (w->kind != WKind::Object) {
          // For a control the new text has to be handed to its widget as well, since TextOf asks
          // the control and not the record.
          SetControlText(w);
        }
        return TRUE;
      },
      FALSE);
}

namespace {
// The flag separates an empty text from a missing window. Callers must set it to false beforehand,
// since it is written only when the lambda runs.
std::string TextOf(HWND hwnd, bool* ok) {
  return OnGui<std::string>(
      [&]() -> std::string {
        auto w = GetWindow(hwnd);
        *ok = static_cast<bool>(w);
        if (!w) return {};
        if (w->kind == WKind::Frame || w->kind == WKind::Dialog || w->kind == WKind::Client ||
            w->kind == WKind::Object)
          return w->text;
        return QueryControlText(w);
      },
      std::string());
}
}  // namespace

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, char* pchBuffer) {
  bool ok = false;
  const std::string text = TextOf(hwnd, &ok);
  LONG n = 0;
  if (!ok) {
    if (pchBuffer != nullptr && cchBufferMax > 0) *pchBuffer = '\0';
    return 0;
  }
  CopyOut(text, cchBufferMax, pchBuffer, &n);
  return n;
}

// Counts bytes of the stored string without a terminating zero, so a buffer needs one more.
LONG WinQueryWindowTextLength(HWND hwnd) {
  bool ok = false;
  return static_cast<LONG>(TextOf(hwnd, &ok).size());
}

LONG WinQueryClassName(HWND hwnd, LONG cchMax, char* pch) {
  const auto name = OnGui<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        auto w = GetWindow(hwnd);
        if (!w) return std::nullopt;
        return w->className;
      },
      std::nullopt);
  LONG n = 0;
  if (!name) {
    if (pch != nullptr && cchMax > 0) *pch = '\0';
    return 0;
  }
  CopyOut(*name, cchMax, pch, &n);
  return n;
}

// Looks at direct children only, topmost first, so of several windows with the same id the topmost
// is found.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  return OnGui<HWND>(
      [&]() -> HWND {
        auto* sib = SiblingsOf(hwndParent);
        if (sib == nullptr) return 0;
        for (HWND h : *sib)
          if (auto c = GetWindow(h); c && c->id == id) return h;
        return 0;
      },
      0);
}

// Only the low 16 bits are returned, so an id of 65537 reads back as 1, while WinWindowFromID
// compares the full value.
USHORT WinQueryWindowId(HWND hwnd) {
  return OnGui<USHORT>(
      [&]() -> USHORT {
        auto w = GetWindow(hwnd);
        return w ? static_cast<USHORT>(w->id) : 0;
      },
      0);
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  return OnGui<HWND>(
      [&]() -> HWND {
        if (hwnd == HWND_DESKTOP) {
          if (cmd == QW_TOP) return g_desktop.empty() ? 0 : g_desktop.front();
          if (cmd == QW_BOTTOM) return g_desktop.empty() ? 0 : g_desktop.back();
          return 0;
        }
        auto w = GetWindow(hwnd);
        if (!w) return 0;
        switch (cmd) {
          case QW_PARENT:
            return w->parent;
          case QW_OWNER:
          case QW_FRAMEOWNER:
            return w->owner;
          case QW_TOP:
            return w->children.empty() ? 0 : w->children.front();
          case QW_BOTTOM:
            return w->children.empty() ? 0 : w->children.back();
          case QW_NEXT:
          case QW_PREV: {
            auto* sib = SiblingsOf(w->parent);
            if (sib == nullptr) return 0;
            auto it = std::find(sib->begin(), sib->end(), hwnd);
            if (it == sib->end()) return 0;
            // The list runs from topmost to bottom, so next means one further back and previous
            // one nearer the front; both give 0 past the end.
            if (cmd == QW_NEXT) return (it + 1 == sib->end()) ? 0 : *(it + 1);
            return it == sib->begin() ? 0 : *(it - 1);
          }
          default:
            return 0;
        }
      },
      0);
}

namespace {
// Accepts byte offsets that are multiples of 4 and lie wholly inside the declared data: with 8
// bytes, 0 and 4 are valid and 8 is refused. Pointer and ULONG access share the same slots, so
// writing one replaces the other.
bool WordSlot(HWND hwnd, LONG index, std::uintptr_t** slot) {
  auto w = GetWindow(hwnd);
  if (!w || index < 0 || index % 4 != 0) return false;
  if (static_cast<ULONG>(index) + 4 > w->cbWords) return false;
  *slot = &w->words[static_cast<std::size_t>(index / 4)];
  return true;
}
}  // namespace

BOOL WinSetWindowPtr(HWND hwnd, LONG index, void* p) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        std::uintptr_t* slot;
        if (!WordSlot(hwnd, index, &slot)) return FALSE;
        *slot = reinterpret_cast<std::uintptr_t>(p);
        return TRUE;
      },
      FALSE);
}

void* WinQueryWindowPtr(HWND hwnd, LONG index) {
  return OnGui<void*>(
      [&]() -> void* {
        std::uintptr_t* slot;
        if (!WordSlot(hwnd, index, &slot)) return nullptr;
        return reinterpret_cast<void*>(*slot);
      },
      nullptr);
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        std::uintptr_t* slot;
        if (!WordSlot(hwnd, index, &slot)) return FALSE;
        *slot = ul;
        return TRUE;
      },
      FALSE);
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  return OnGui<ULONG>(
      [&]() -> ULONG {
        std::uintptr_t* slot;
        if (!WordSlot(hwnd, index, &slot)) return 0;
        return static_cast<ULONG>(*slot);
      },
      0);
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask) {
  if (index != QWL_STYLE) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        // Only bits in the mask change: style 5 with mask 3 and data 2 gives 4 | 2 = 6. This edits
        // the record alone, so flipping WS_VISIBLE here neither shows nor hides the window.
        w->style = (w->style & ~flMask) | (flData & flMask);
        return TRUE;
      },
      FALSE);
}

HAB WinQueryAnchorBlock(HWND hwnd) {
  if (hwnd != HWND_DESKTOP && !FindHandle(hwnd, Kind::Window)) return 0;
  return MainAnchor();
}

// ----- enumeration -------------------------------------------------------------------------

namespace {
// A snapshot of the sibling list with a read position. Windows created or restacked after the
// start do not affect the walk.
struct Enumeration : Object {
  std::vector<HWND> windows;
  std::size_t next = 0;
};
}  // namespace

HENUM WinBeginEnumWindows(HWND hwndParent) {
  auto e = std::make_shared<Enumeration>();
  const bool ok = OnGui<bool>(
      [&]() -> bool {
        auto* sib = SiblingsOf(hwndParent);
        if (sib == nullptr) return false;
        e->windows = *sib;
        return true;
      },
      false);
  return ok ? AddHandle(Kind::Enum, e) : 0;
}

HWND WinGetNextWindow(HENUM henum) {
  auto e = Find<Enumeration>(henum, Kind::Enum);
  if (!e) return 0;
  // Handles destroyed since the snapshot are skipped, so a caller may destroy windows while
  // enumerating. A result of 0 means the end or an unknown enumeration.
  while (e->next < e->windows.size()) {
    HWND h = e->windows[e->next++];
    if (FindHandle(h, Kind::Window)) return h;
  }
  return 0;
}

BOOL WinEndEnumWindows(HENUM henum) {
  if (!Find<Enumeration>(henum, Kind::Enum)) return FALSE;
  RemoveHandle(henum);
  return TRUE;
}

BOOL WinLockWindow(HWND hwnd, BOOL /*fLock*/) {
  return FindHandle(hwnd, Kind::Window) ? TRUE : FALSE;
}

namespace {
// Adds up the offsets along the parent chain; no flip is needed because each level counts from the
// bottom left. Fails for windows that do not lead to the desktop, such as those under the object
// parent.
bool DesktopOrigin(HWND hwnd, LONG* x, LONG* y) {
  *x = 0;
  *y = 0;
  if (hwnd == HWND_DESKTOP) return true;
  for (auto w = GetWindow(hwnd); w; w = GetWindow(w->parent)) {
    *x += w->x;
    *y += w->y;
    if (w->parent == HWND_DESKTOP) return true;
  }
  return false;
}
}  // namespace

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* prgptl, LONG cwpt) {
  if (prgptl == nullptr || cwpt < 0) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        LONG fx, fy, tx, ty;
        // Both origins are resolved before a point is touched, so a failure leaves the array
        // unchanged. From a window at (100, 50) to one at (30, 20), the point (5, 5) becomes (75,
        // 35).
        if (!DesktopOrigin(hwndFrom, &fx, &fy) || !DesktopOrigin(hwndTo, &tx, &ty)) return FALSE;
        for (LONG i = 0; i < cwpt; ++i) {
          prgptl[i].x += fx - tx;
          prgptl[i].y += fy - ty;
        }
        return TRUE;
      },
      FALSE);
}
