// Frames and clients: their widgets, the frame's procedure and the default window procedure.
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/internal.h"

namespace devodid::pm {

// Our images are all PNG: named so, the reader goes straight to its built-in PNG decoder instead
// of loading every image plugin in turn to ask whether it knows the data.
QPixmap ResourceImage(const char* folder, ULONG id) {
  QImageReader reader(QString(":/%1/%2.png").arg(folder).arg(id), "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

namespace {

std::map<ULONG, QIcon> g_icons;  // main thread only; decoded once per id

// The top-level window whose client handles a mouse message now (main thread only): a window
// opened by that press or release (a graph dropped out of the display) opens beside it where
// the desktop places windows itself.
HWND g_pointerTop = 0;

QIcon FrameIcon(ULONG id) {
  if (auto it = g_icons.find(id); it != g_icons.end()) return it->second;
  QPixmap pm = ResourceImage("icons", id);
  if (pm.isNull()) {
    // A plain stand-in: a keypad-like tile, so that every frame still has an icon.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(2, 2, 28, 28, QColor(RgbOf(CLR_DARKBLUE)));
    p.fillRect(6, 6, 20, 8, QColor(RgbOf(CLR_DARKGREEN)));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j)
        p.fillRect(6 + i * 7, 17 + j * 6, 5, 4, QColor(RgbOf(CLR_PALEGRAY)));
    p.end();
    pm = QPixmap::fromImage(img);
  }
  return g_icons.emplace(id, QIcon(pm)).first->second;
}

void HandleTopLevelGeometry(HWND hwnd, QWidget* qw) {
  if (PushingToQt()) return;
  auto w = GetWindow(hwnd);
  if (!w || !w->visible || qw->isMinimized()) return;
  LONG b, t;
  Decor(*w, &b, &t);
  const QRect g = qw->geometry().translated(-ScreenOrigin());
  const LONG cx = g.width() + 2 * b, cy = g.height() + 2 * b + t;
  const LONG x = g.x() - b, y = ScreenCy() - g.y() - cy + b + t;
  if (cx != w->cx || cy != w->cy || x != w->x || y != w->y) SetRect(w, x, y, cx, cy, false);
}

void HandleStateChange(HWND hwnd, QWidget* qw) {
  if (PushingToQt()) return;
  auto w = GetWindow(hwnd);
  if (!w) return;
  const bool minimized = qw->isMinimized();
  if (minimized == w->minimized) return;
  SendMinMax(w, minimized ? SWP_MINIMIZE : SWP_RESTORE);
  w->minimized = minimized;
  if (!minimized) InvalidateTree(w);
}

void HandleClose(HWND hwnd, QCloseEvent* e) {
  e->ignore();  // the window procedure decides
  auto w = GetWindow(hwnd);
  if (!w) return;
  // Without a system menu the old frames offered no way to close them, and they ask the window
  // manager for no close button. Where it shows one all the same, the button is not left dead:
  // a frame that can be minimised is, any other one is asked to close (About closes itself).
  if (w->kind == WKind::Frame && !(w->fcf & FCF_SYSMENU) && (w->fcf & FCF_MINBUTTON)) {
    WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
    return;
  }
  SendDirect(w, WM_CLOSE, 0, 0);
}

void HandleActivate(HWND hwnd, QWidget* qw) {
  if (qw->isActiveWindow()) {
    auto w = GetWindow(hwnd);
    if (w && w->parent == HWND_DESKTOP) {
      PutOnTop(hwnd);
      TopLevelActivated(hwnd);
    }
  }
}

class FrameWidget : public QWidget, public HasHwnd {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    auto w = GetWindow(hwnd);
    if (!w || IsTopLevel(*w)) return;
    LONG b, t;
    Decor(*w, &b, &t);
    QPainter p(this);
    if (b > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(RgbOf(CLR_BLACK)));
      p.drawRect(rect());
    }
    if (t > 0) {
      QRect bar(b, b, width() - 2 * b, t);
      p.fillRect(bar, QColor(RgbOf(CLR_DARKBLUE)));
      p.setPen(QColor(RgbOf(CLR_WHITE)));
      p.setFont(DefaultFont());
      p.drawText(bar, Qt::AlignCenter, QString::fromStdString(w->text));
    }
  }
  void resizeEvent(QResizeEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void moveEvent(QMoveEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange) HandleStateChange(hwnd, this);
    if (e->type() == QEvent::ActivationChange) HandleActivate(hwnd, this);
    QWidget::changeEvent(e);
  }
  void closeEvent(QCloseEvent* e) override { HandleClose(hwnd, e); }
};

class ClientWidget : public QWidget, public HasHwnd {
 public:
  using QWidget::QWidget;

 private:
  // The window of ours that has the focus in this client's top-level window.
  HWND FocusedHere() const {
    QWidget* f = window()->focusWidget();
    return f != nullptr ? HwndOfWidget(f) : 0;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    auto w = GetWindow(hwnd);
    if (!w || !w->surface) return;
    Surface& surface = *w->surface;
    QPainter p(this);
    surface.sinceBlit.start();
    ++surface.blits;
    // The image is taken under the lock and painted after it, so that a thread drawing into it
    // never waits for a paint: the image is shared meanwhile, and a thread that draws then
    // draws into a copy of its own.
    QImage image;
    {
      std::lock_guard lock(surface.mutex);
      surface.dirty = false;
      image = surface.image;
    }
    // Rectangle by rectangle: under a clip of many rectangles (the holes that children painting
    // themselves cut) the copy would go pixel run by pixel run, spread over a pool of threads.
    for (const QRect& r : e->region()) {
      p.setClipRect(r);
      p.drawImage(r, image, r);
    }
    if (w->overlay) {
      std::lock_guard overlayLock(w->overlay->mutex);
      w->overlay->dirty = false;
      for (const QRect& r : e->region()) {
        p.setClipRect(r);
        p.drawImage(r, w->overlay->image, r);
      }
    }
  }
  void Mouse(ULONG msg, QMouseEvent* e) {
    auto w = GetWindow(hwnd);
    if (!w) return;
    const QPoint q = e->position().toPoint();
    POINTL pt{q.x(), w->cy - 1 - q.y()};
    // Where the window system could not grab the mouse, the capture still takes it.
    const HWND capture = CaptureWindow();
    if (capture != 0 && capture != hwnd)
      if (auto c = GetWindow(capture); c && WinMapWindowPoints(hwnd, capture, &pt, 1)) w = c;
    const auto x = static_cast<SHORT>(pt.x);
    const auto y = static_cast<SHORT>(pt.y);
    const HWND outer = std::exchange(g_pointerTop, TopLevelOf(w->hwnd));
    SendDirect(w, msg, MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)),
               MPFROM2SHORT(0, KeyFlags(e->modifiers())));
    g_pointerTop = outer;
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(WM_BUTTON1DOWN, e);
    if (e->button() == Qt::RightButton) Mouse(WM_BUTTON2DOWN, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(WM_BUTTON1UP, e);
    if (e->button() == Qt::RightButton) Mouse(WM_BUTTON2UP, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(WM_BUTTON1DBLCLK, e);
    if (e->button() == Qt::RightButton) Mouse(WM_BUTTON2DBLCLK, e);
  }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(WM_MOUSEMOVE, e); }
  void wheelEvent(QWheelEvent* e) override {
    auto w = GetWindow(hwnd);
    const int turn = std::clamp(e->angleDelta().y(), -32767, 32767);
    if (!w || turn == 0) return;
    const QPoint q = e->position().toPoint();
    const auto x = static_cast<SHORT>(q.x()), y = static_cast<SHORT>(w->cy - 1 - q.y());
    SendDirect(
        w, WM_MOUSEWHEEL, MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)),
        MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(turn)), KeyFlags(e->modifiers())));
  }
  void leaveEvent(QEvent*) override {
    if (auto w = GetWindow(hwnd)) SendDirect(w, WM_MOUSELEAVE, 0, 0);
  }
  void keyPressEvent(QKeyEvent* e) override {
    auto w = GetWindow(hwnd);
    if (!w) return;
    // Ctrl+Tab moves on from wherever the focus is in the window, also from a client or a text
    // that keeps Tab for itself.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
        (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier)) {
      MoveFocus(FocusedHere(), e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
      return;
    }
    if (OpenMenuByKey(this, e)) return;
    MPARAM mp1, mp2;
    CharMessage(e, &mp1, &mp2);
    KeyboardScope byKey;
    SendDirect(w, WM_CHAR, mp1, mp2);
  }
  // Tab is a character for a client that has the keyboard itself; from one of its controls it
  // goes on to the window's next control.
  bool focusNextPrevChild(bool next) override {
    const HWND from = FocusedHere();
    if (from == 0 || from == hwnd) return false;
    return MoveFocus(from, next);
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    ClientFocused(hwnd);
  }
  void contextMenuEvent(QContextMenuEvent* e) override { ShowContextMenuOf(hwnd, e); }
  void resizeEvent(QResizeEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void moveEvent(QMoveEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void closeEvent(QCloseEvent* e) override { HandleClose(hwnd, e); }
};

}  // namespace

void ForgetIcons() {
  g_icons.clear();
}

QWidget* MakeFrameWidget(const std::shared_ptr<Window>& w, QWidget* qparent) {
  auto* fw = new FrameWidget(qparent);
  if (qparent == nullptr) {
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
    if (w->fcf & FCF_TITLEBAR)
      f |= Qt::WindowTitleHint;
    else
      f |= Qt::FramelessWindowHint;
    if (w->fcf & FCF_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (w->fcf & FCF_MINBUTTON) f |= Qt::WindowMinimizeButtonHint;
    if (w->fcf & FCF_MAXBUTTON) f |= Qt::WindowMaximizeButtonHint;
    fw->setWindowFlags(f);
    fw->setWindowTitle(PlainTitle(w->text));
    if (w->fcf & FCF_ICON) fw->setWindowIcon(FrameIcon(w->iconId));
    fw->setAttribute(Qt::WA_DeleteOnClose, false);
    // Such a desktop takes no position from the application; a window of the one the pointer
    // is in opens near it there (compositors place such windows over or beside their parent).
    if (QWidget* near = WidgetOf(g_pointerTop); near != nullptr && DesktopPlacesWindows()) {
      fw->winId();
      near->winId();
      fw->windowHandle()->setTransientParent(near->windowHandle());
    }
  }
  return fw;
}

QWidget* MakeClientWidget(QWidget* qparent) {
  auto* cw = new ClientWidget(qparent);
  cw->setMouseTracking(true);
  cw->setFocusPolicy(Qt::StrongFocus);
  cw->setAttribute(Qt::WA_OpaquePaintEvent);
  if (qparent == nullptr) cw->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  return cw;
}

// A frame hands its client what the client is there for: commands, closing, min/max changes and
// every application message (so a message to the frame reaches the client's procedure).
MRESULT FrameProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND || msg == WM_CLOSE || msg == WM_MINMAXFRAME || msg == WM_CONTROL ||
      msg == WM_CHAR || msg == HM_ERROR || msg >= WM_USER) {
    if (auto c = GetWindow(ClientOf(*w))) return SendDirect(c, msg, mp1, mp2);
  }
  return WinDefWindowProc(w->hwnd, msg, mp1, mp2);
}

}  // namespace devodid::pm

using namespace devodid::pm;

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR:
      // A key the window did not use: Alt with a letter presses its button of that mnemonic, Up
      // and Down go from control to control.
      return OnGui<MRESULT>([&]() -> MRESULT { return DefaultKey(hwnd, mp1, mp2); }, FALSE);
    case WM_CLOSE:
      WinPostMsg(0, WM_QUIT, 0, 0);
      return 0;
    case WM_PAINT:
      WinValidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return 0;
  }
}
