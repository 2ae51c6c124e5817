// Classes, windows, frames, geometry, z-order, focus, pointers and capture.
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/dos.h"
#include "platform/internal.h"
#include "platform/utf8.h"

namespace devodid::pm {

namespace {

std::map<std::string, ClassInfo> g_classes;  // main thread only
std::vector<HWND> g_desktop;                 // top-level windows, topmost first
std::vector<HWND> g_objects;                 // object windows (help instances)
HWND g_focus = 0;
HWND g_capture = 0;
HPOINTER g_pointer = 0;
bool g_applying = false;  // geometry being pushed to Qt: ignore Qt's echo

// Runs a change to a Qt widget whose resulting move, resize or show events are our own echo.
template <class F>
void PushToQt(F&& change) {
  g_applying = true;
  change();
  g_applying = false;
}
std::atomic<LONG> g_screenCx{0}, g_screenCy{0};  // 0: the real screen's

}  // namespace

LONG ScreenCx() {
  if (LONG cx = g_screenCx.load()) return cx;
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().width();
  return 640;
}

LONG ScreenCy() {
  if (LONG cy = g_screenCy.load()) return cy;
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().height();
  return 480;
}

void OverrideScreenSize(LONG cx, LONG cy) {
  g_screenCx = cx;
  g_screenCy = cy;
}

bool Offscreen() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Desktop coordinates start at the bottom left of the primary screen.
QPoint ScreenOrigin() {
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().topLeft();
  return QPoint(0, 0);
}

double ScaleY() {
  return static_cast<double>(ScreenCy()) / 480.0;
}

// Text grows with the screen, but never faster than the narrower of the two scales: buttons get
// their widths from the screen's width, so on a portrait screen a font that followed the height
// would overflow them.
double FontScale() {
  return std::min(static_cast<double>(ScreenCx()) / 640.0, ScaleY());
}

QRgb RgbOf(LONG clr) {
  switch (clr) {
    case CLR_WHITE:
    case CLR_BACKGROUND:
    case CLR_FALSE:
      return qRgb(255, 255, 255);
    case CLR_BLACK:
    case CLR_DEFAULT:
    case CLR_NEUTRAL:
    case CLR_TRUE:
      return qRgb(0, 0, 0);
    case CLR_BLUE:
      return qRgb(0, 0, 255);
    case CLR_RED:
      return qRgb(255, 0, 0);
    case CLR_PINK:
      return qRgb(255, 0, 255);
    case CLR_GREEN:
      return qRgb(0, 255, 0);
    case CLR_CYAN:
      return qRgb(0, 255, 255);
    case CLR_YELLOW:
      return qRgb(255, 255, 0);
    case CLR_DARKGRAY:
      return qRgb(128, 128, 128);
    case CLR_DARKBLUE:
      return qRgb(0, 0, 128);
    case CLR_DARKRED:
      return qRgb(128, 0, 0);
    case CLR_DARKPINK:
      return qRgb(128, 0, 128);
    case CLR_DARKGREEN:
      return qRgb(0, 128, 0);
    case CLR_DARKCYAN:
      return qRgb(0, 128, 128);
    case CLR_BROWN:
      return qRgb(128, 128, 0);
    case CLR_PALEGRAY:
      return qRgb(204, 204, 204);
    default:
      return qRgb(0, 0, 0);
  }
}

QFont DefaultFont() {
  QFont f("DejaVu Sans");
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(8, static_cast<int>(std::lround(10.0 * FontScale()))));
  return f;
}

QFont FontFromName(const std::string& name) {
  const auto dot = name.find('.');
  int points = 10;
  std::string face = name;
  if (dot != std::string::npos) {
    points = std::atoi(name.substr(0, dot).c_str());
    face = name.substr(dot + 1);
  }
  if (points <= 0 || points > 200) points = 10;
  QString lower = QString::fromStdString(face).toLower();
  QFont f;
  if (lower.contains("courier") || lower.contains("mono")) {
    f = QFont("DejaVu Sans Mono");
    f.setStyleHint(QFont::Monospace);
  } else if (lower.contains("tms") || lower.contains("roman") || lower.contains("times")) {
    f = QFont("DejaVu Serif");
    f.setStyleHint(QFont::Serif);
  } else {
    f = QFont("DejaVu Sans");  // Helv, Helvetica, System Proportional
    f.setStyleHint(QFont::SansSerif);
  }
  f.setPixelSize(std::max(6, static_cast<int>(std::lround(points * FontScale()))));
  return f;
}

QString FromUtf8(const char* text, LONG len) {
  if (text == nullptr) return QString();
  return QString::fromUtf8(text, len < 0 ? -1 : len);
}

QString Mnemonic(const std::string& text) {
  QString out;
  for (QChar c : QString::fromStdString(text)) {
    if (c == '&')
      out += "&&";
    else if (c == '~')
      out += '&';
    else
      out += c;
  }
  return out;
}

void CopyOut(const std::string& text, LONG cchBufferMax, char* buf, LONG* written) {
  *written = 0;
  if (buf == nullptr || cchBufferMax <= 0) return;
  const std::size_t n =
      BoundaryAtOrBefore(text, std::min<std::size_t>(text.size(), cchBufferMax - 1));
  text.copy(buf, n);
  buf[n] = '\0';
  *written = static_cast<LONG>(n);
}

std::shared_ptr<Window> GetWindow(HWND hwnd) {
  auto w = Find<Window>(hwnd, Kind::Window);
  return w;
}

HWND HwndOfWidget(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (auto* h = dynamic_cast<const HasHwnd*>(widget)) return h->hwnd;
  return 0;
}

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

std::vector<HWND>* SiblingsOf(HWND parent) {
  if (parent == HWND_DESKTOP) return &g_desktop;
  if (parent == HWND_OBJECT) return &g_objects;
  if (auto p = GetWindow(parent)) return &p->children;
  return nullptr;
}

bool IsTopLevel(const Window& w) {
  return w.parent == HWND_DESKTOP;
}

// The PM point (in the window) where the window's Qt widget has its top left corner.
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
      if (!(w->fcf & FCF_SIZEBORDER) && (w->kind == WKind::Frame || w->kind == WKind::Dialog))
        qw->setFixedSize(width, height);
      qw->setGeometry(qx, qy, width, height);
    } else if (auto p = GetWindow(w->parent)) {
      LONG offX, offTop;
      QtOrigin(*p, &offX, &offTop);
      QRect r(w->x - offX, offTop - (w->y + w->cy), std::max<LONG>(0, w->cx),
              std::max<LONG>(0, w->cy));
      if (w->kind == WKind::Entry && (w->style & ES_MARGIN)) r.adjust(-2, -2, 2, 2);
      qw->setGeometry(r);
    }
  });
}

HWND ClientOf(const Window& frame) {
  for (HWND h : frame.children)
    if (auto c = GetWindow(h); c && c->id == FID_CLIENT) return h;
  return 0;
}

void ResizeSurface(const std::shared_ptr<Window>& w) {
  if (!w->surface) return;
  std::lock_guard lock(w->surface->mutex);
  QImage& old = w->surface->image;
  const int cx = std::max<LONG>(1, w->cx), cy = std::max<LONG>(1, w->cy);
  if (old.width() == cx && old.height() == cy) return;
  QImage img(cx, cy, QImage::Format_RGB32);
  img.fill(RgbOf(CLR_WHITE));
  // Row by row (both images have the one format), keeping the bottom-left origin: a plain copy
  // needs no painter set up.
  const int rows = std::min(old.height(), cy);
  const auto bytes = static_cast<std::size_t>(std::min(old.width(), cx)) * sizeof(QRgb);
  for (int i = 0; i < rows; ++i)
    std::memcpy(img.scanLine(cy - 1 - i), old.constScanLine(old.height() - 1 - i), bytes);
  old = std::move(img);
}

void PlaceChildren(const std::shared_ptr<Window>& w);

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
    if (HWND hc = ClientOf(*w)) {
      LONG b, t;
      Decor(*w, &b, &t);
      if (auto c = GetWindow(hc)) SetRect(c, b, b, w->cx - 2 * b, w->cy - 2 * b - t, true);
    }
  }
  PlaceChildren(w);
  if (w->surface) InvalidateAll(w);
  SendDirect(w, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
             MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
}

void PlaceChildren(const std::shared_ptr<Window>& w) {
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h); c && c->id != FID_CLIENT) ApplyGeometry(c);
  if (HWND hc = ClientOf(*w))
    if (auto c = GetWindow(hc)) ApplyGeometry(c);
}

bool Shown(const Window& w) {
  if (!w.visible || w.minimized) return false;
  if (w.parent == HWND_DESKTOP) return true;
  if (w.parent == HWND_OBJECT) return false;
  auto p = GetWindow(w.parent);
  return p && Shown(*p);
}

void InvalidateTree(const std::shared_ptr<Window>& w) {
  if (w->surface) InvalidateAll(w);
  for (HWND h : w->children)
    if (auto c = GetWindow(h)) InvalidateTree(c);
}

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
  if (QWidget* qw = w->widget; qw != nullptr && !(qw->isWindow() && Offscreen())) {
    if (behind == HWND_BOTTOM)
      qw->lower();
    else
      qw->raise();
  }
}

HWND TopLevelOf(HWND hwnd) {
  for (auto w = GetWindow(hwnd); w; w = GetWindow(w->parent))
    if (w->parent == HWND_DESKTOP) return w->hwnd;
  return 0;
}

MRESULT SendMinMax(const std::shared_ptr<Window>& w, ULONG fl) {
  SWP swp{fl, w->cy, w->cx, w->y, w->x, HWND_TOP, w->hwnd};
  return SendDirect(w, WM_MINMAXFRAME, MPFROMP(&swp), 0);
}

// Our images are all PNG: named so, the reader goes straight to its built-in PNG decoder instead
// of loading every image plugin in turn to ask whether it knows the data.
QPixmap ResourceImage(const char* folder, ULONG id) {
  QImageReader reader(QString(":/%1/%2.png").arg(folder).arg(id), "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

std::map<ULONG, QIcon> g_icons;  // main thread only; decoded once per id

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

// ----- widgets ------------------------------------------------------------------------------

void HandleTopLevelGeometry(HWND hwnd, QWidget* qw) {
  if (g_applying) return;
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
  if (g_applying) return;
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
  // Without a system menu the old frames offered no way to close them.
  if ((w->kind == WKind::Frame || w->kind == WKind::Dialog) && !(w->fcf & FCF_SYSMENU) &&
      w->kind != WKind::Dialog)
    return;
  SendDirect(w, WM_CLOSE, 0, 0);
}

void HandleActivate(HWND hwnd, QWidget* qw) {
  if (qw->isActiveWindow()) {
    auto w = GetWindow(hwnd);
    if (w && w->parent == HWND_DESKTOP && !g_desktop.empty() && g_desktop.front() != hwnd) {
      std::erase(g_desktop, hwnd);
      g_desktop.insert(g_desktop.begin(), hwnd);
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

USHORT KeyFlags(Qt::KeyboardModifiers m) {
  USHORT fs = 0;
  if (m & Qt::ShiftModifier) fs |= KC_SHIFT;
  if (m & Qt::ControlModifier) fs |= KC_CTRL;
  if (m & Qt::AltModifier) fs |= KC_ALT;
  return fs;
}

USHORT VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACKSPACE;
    case Qt::Key_Tab:
      return VK_TAB;
    case Qt::Key_Return:
      return VK_NEWLINE;
    case Qt::Key_Enter:
      return VK_ENTER;
    case Qt::Key_Escape:
      return VK_ESC;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PAGEUP;
    case Qt::Key_PageDown:
      return VK_PAGEDOWN;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CTRL;
    case Qt::Key_Alt:
      return VK_ALT;
    default:
      if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1));
      return 0;
  }
}

}  // namespace

// A WM_CHAR for a key press.
void CharMessage(QKeyEvent* e, MPARAM* mp1, MPARAM* mp2) {
  USHORT fs = KeyFlags(e->modifiers());
  USHORT ch = 0;
  const USHORT vk = VirtualKey(e->key());
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ch = 13;
  } else if (!e->text().isEmpty()) {
    const auto ucs = e->text().toUcs4();
    if (!ucs.isEmpty() && ucs[0] < 0x10000) ch = static_cast<USHORT>(ucs[0]);
  }
  if (ch != 0) fs |= KC_CHAR;
  if (vk != 0) fs |= KC_VIRTUALKEY;
  fs |= KC_SCANCODE;
  *mp1 = MPFROMSH2CH(fs, 1, static_cast<UCHAR>(e->nativeScanCode() & 0xFF));
  *mp2 = MPFROM2SHORT(ch, vk);
}

namespace {

class ClientWidget : public QWidget, public HasHwnd {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* e) override {
    auto w = GetWindow(hwnd);
    if (!w || !w->surface) return;
    QPainter p(this);
    std::lock_guard lock(w->surface->mutex);
    w->surface->dirty = false;
    // Rectangle by rectangle: under a clip of many rectangles (the holes that children painting
    // themselves cut) the copy would go pixel run by pixel run, spread over a pool of threads.
    for (const QRect& r : e->region()) {
      p.setClipRect(r);
      p.drawImage(r, w->surface->image, r);
    }
  }
  void Mouse(ULONG msg, QMouseEvent* e) {
    auto w = GetWindow(hwnd);
    if (!w) return;
    const QPoint q = e->position().toPoint();
    POINTL pt{q.x(), w->cy - 1 - q.y()};
    // Where the window system could not grab the mouse, the capture still takes it.
    if (g_capture != 0 && g_capture != hwnd)
      if (auto c = GetWindow(g_capture); c && WinMapWindowPoints(hwnd, g_capture, &pt, 1)) w = c;
    const auto x = static_cast<SHORT>(pt.x);
    const auto y = static_cast<SHORT>(pt.y);
    SendDirect(w, msg, MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)),
               MPFROM2SHORT(0, KeyFlags(e->modifiers())));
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
  void keyPressEvent(QKeyEvent* e) override {
    auto w = GetWindow(hwnd);
    if (!w) return;
    MPARAM mp1, mp2;
    CharMessage(e, &mp1, &mp2);
    SendDirect(w, WM_CHAR, mp1, mp2);
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a character here
  void resizeEvent(QResizeEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void moveEvent(QMoveEvent*) override {
    if (isWindow()) HandleTopLevelGeometry(hwnd, this);
  }
  void closeEvent(QCloseEvent* e) override { HandleClose(hwnd, e); }
};

}  // namespace

QWidget* MakeDialogWidget(HWND hwnd);  // dialogs.cpp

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

void AttachWidget(const std::shared_ptr<Window>& w, QWidget* qw) {
  w->widget = qw;
  if (auto* h = dynamic_cast<HasHwnd*>(qw)) h->hwnd = w->hwnd;
  qw->setFont(DefaultFont());
  ApplyGeometry(w);
}

void InvalidateAll(const std::shared_ptr<Window>& w) {
  if (!w->surface) return;
  w->invalid = QRegion(0, 0, std::max<LONG>(1, w->cx), std::max<LONG>(1, w->cy));
  if (Shown(*w)) SchedulePaint(w->hwnd);
}

bool WindowNeedsPaint(HWND hwnd) {
  auto w = GetWindow(hwnd);
  return w && w->surface && !w->invalid.isEmpty() && Shown(*w);
}

void InvalidateForPost(HWND hwnd) {
  if (auto w = GetWindow(hwnd)) InvalidateAll(w);
}

void SetFocusTo(HWND hwnd) {
  auto w = GetWindow(hwnd);
  if (!w) return;
  HWND target = hwnd;
  if (w->kind == WKind::Frame)
    if (HWND hc = ClientOf(*w)) target = hc;
  g_focus = target;
  auto t = GetWindow(target);
  if (HWND top = TopLevelOf(hwnd)) {
    std::erase(g_desktop, top);
    g_desktop.insert(g_desktop.begin(), top);
    if (auto tw = GetWindow(top); tw && tw->widget && !Offscreen()) {
      tw->widget->raise();
      tw->widget->activateWindow();
    }
  }
  if (t && t->widget) {
    t->widget->setFocus(Qt::OtherFocusReason);
  }
}

namespace {

void ConnectFocusTracking() {
  static bool connected = false;
  static QApplication* app = nullptr;
  if (connected && app == qApp) return;
  app = qApp;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
    if (now != nullptr)
      if (HWND h = HwndOfWidget(now)) g_focus = h;
  });
}

void FinalizeDestroy(const std::shared_ptr<Window>& w, bool top) {
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h)) FinalizeDestroy(c, false);
  if (g_capture == w->hwnd) {
    if (w->widget && !Offscreen()) w->widget->releaseMouse();
    g_capture = 0;
  }
  if (g_focus == w->hwnd) g_focus = 0;
  std::erase(PaintPending(), w->hwnd);
  if (top) {
    if (auto* sib = SiblingsOf(w->parent)) std::erase(*sib, w->hwnd);
    if (QWidget* qw = w->widget) {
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

void SendDestroy(const std::shared_ptr<Window>& w) {
  w->destroying = true;
  SendDirect(w, WM_DESTROY, 0, 0);
  for (HWND h : std::vector<HWND>(w->children))
    if (auto c = GetWindow(h); c && !c->destroying) SendDestroy(c);
}

}  // namespace

void DestroyAllWindows() {
  for (HWND h : std::vector<HWND>(g_desktop)) WinDestroyWindow(h);
  for (HWND h : std::vector<HWND>(g_objects)) WinDestroyWindow(h);
}

void DestroyPointers();
void HideHelpWindows();

void ShutdownWindowSystem() {
  HideHelpWindows();
  DestroyPointers();
  g_icons.clear();
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  g_capture = 0;
  g_focus = 0;
  g_pointer = 0;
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
          if (auto* fc = static_cast<const FRAMECDATA*>(pCtlData)) {
            w->fcf = fc->flCreateFlags;
            w->iconId = fc->idResources;
          }
        }
        if (info != nullptr) {
          w->proc = info->proc;
          w->classStyle = info->style;
          w->words.assign((info->cbWords + 3) / 4, 0);
          w->cbWords = info->cbWords;
          w->surface = std::make_shared<Surface>();
          w->surface->hwnd = w->hwnd;
        }
        QWidget* qparent = parent ? parent->widget.data() : nullptr;
        if (hwndParent == HWND_OBJECT) {
          // no widget
        } else if (kind == WKind::Frame) {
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
            fw->setWindowTitle(QString::fromStdString(w->text));
            if (w->fcf & FCF_ICON) fw->setWindowIcon(FrameIcon(w->iconId));
            fw->setAttribute(Qt::WA_DeleteOnClose, false);
          }
          AttachWidget(w, fw);
        } else if (kind == WKind::Client) {
          auto* cw = new ClientWidget(qparent);
          cw->setMouseTracking(true);
          cw->setFocusPolicy(Qt::StrongFocus);
          cw->setAttribute(Qt::WA_OpaquePaintEvent);
          if (qparent == nullptr) cw->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
          AttachWidget(w, cw);
        } else {
          QWidget* qw = MakeControlWidget(w, qparent);
          if (qw == nullptr) {
            WinDestroyWindow(w->hwnd);
            return 0;
          }
          // A new control has the default colours (those of its parent) until it is given its own.
          AttachWidget(w, qw);
        }
        if (w->widget && qparent != nullptr) {
          if (hwndInsertBehind == HWND_BOTTOM)
            w->widget->lower();
          else
            w->widget->raise();
        }
        ResizeSurface(w);
        const HWND hwnd = w->hwnd;
        // A frame's client shows and hides with its frame.
        if (kind == WKind::Client && parent && parent->kind == WKind::Frame && id == FID_CLIENT) {
          w->visible = true;
          w->style |= WS_VISIBLE;
          if (w->widget) w->widget->setVisible(true);
        }
        if (kind == WKind::Client) {
          if (SendDirect(w, WM_CREATE, MPFROMP(pCtlData), 0) != 0) {
            WinDestroyWindow(hwnd);
            return 0;
          }
          if (!GetWindow(hwnd)) return 0;
        }
        if (flStyle & WS_VISIBLE) WinShowWindow(hwnd, TRUE);
        return hwnd;
      },
      0);
}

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
        if (w->visible == show) return TRUE;
        w->visible = show;
        if (QWidget* qw = w->widget) PushToQt([&] { qw->setVisible(show); });
        if (show) InvalidateTree(w);
        return TRUE;
      },
      FALSE);
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        if (fl & SWP_MINIMIZE) {
          if (!w->minimized && SendMinMax(w, SWP_MINIMIZE) == 0) {
            w->minimized = true;
            if (w->widget && IsTopLevel(*w)) PushToQt([&] { w->widget->showMinimized(); });
          }
          return TRUE;
        }
        if (fl & SWP_RESTORE) {
          if (w->minimized && SendMinMax(w, SWP_RESTORE) == 0) {
            w->minimized = false;
            if (w->widget && IsTopLevel(*w)) PushToQt([&] { w->widget->showNormal(); });
            InvalidateTree(w);
          }
        }
        if (fl & (SWP_SIZE | SWP_MOVE)) {
          SetRect(w, (fl & SWP_MOVE) ? x : w->x, (fl & SWP_MOVE) ? y : w->y,
                  (fl & SWP_SIZE) ? cx : w->cx, (fl & SWP_SIZE) ? cy : w->cy, true);
          if (!GetWindow(hwnd)) return TRUE;
          if (!(fl & SWP_SIZE)) ApplyGeometry(w);
        }
        if (fl & SWP_ZORDER) MoveInZ(hwnd, hwndInsertBehind);
        if (fl & SWP_SHOW) WinShowWindow(hwnd, TRUE);
        if (fl & SWP_HIDE) WinShowWindow(hwnd, FALSE);
        if ((fl & SWP_ACTIVATE) && GetWindow(hwnd)) {
          HWND top = TopLevelOf(hwnd);
          MoveInZ(top, HWND_TOP);
          auto f = GetWindow(g_focus);
          if (!(f && TopLevelOf(g_focus) == top))
            SetFocusTo(hwnd);
          else if (auto tw = GetWindow(top); tw && tw->widget)
            tw->widget->activateWindow();
        }
        return TRUE;
      },
      FALSE);
}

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

BOOL WinIsWindow(HAB /*hab*/, HWND hwnd) {
  return FindHandle(hwnd, Kind::Window) ? TRUE : FALSE;
}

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
              qw->setWindowTitle(QString::fromStdString(text));
            else
              qw->update();
          }
        } else if (w->kind != WKind::Client && w->kind != WKind::Object) {
          SetControlText(w);
        }
        return TRUE;
      },
      FALSE);
}

namespace {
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

LONG WinQueryWindowTextLength(HWND hwnd) {
  bool ok = false;
  return static_cast<LONG>(TextOf(hwnd, &ok).size());
}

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

BOOL WinSetFocus(HWND /*hwndDesktop*/, HWND hwndSetFocus) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        if (hwndSetFocus == 0 || hwndSetFocus == HWND_DESKTOP) {
          g_focus = 0;
          if (auto* f = QApplication::focusWidget()) f->clearFocus();
          return TRUE;
        }
        if (!GetWindow(hwndSetFocus)) return FALSE;
        SetFocusTo(hwndSetFocus);
        return TRUE;
      },
      FALSE);
}

HWND WinQueryFocus(HWND /*hwndDesktop*/) {
  return OnGui<HWND>([&]() -> HWND { return GetWindow(g_focus) ? g_focus : 0; }, 0);
}

HWND WinQueryActiveWindow(HWND /*hwndDesktop*/) {
  return OnGui<HWND>([&]() -> HWND { return g_focus != 0 ? TopLevelOf(g_focus) : 0; }, 0);
}

LONG WinQuerySysValue(HWND /*hwndDesktop*/, LONG iSysValue) {
  return OnGui<LONG>(
      [&]() -> LONG {
        switch (iSysValue) {
          case SV_CXSCREEN:
            return ScreenCx();
          case SV_CYSCREEN:
            return ScreenCy();
          case SV_CXBORDER:
          case SV_CYBORDER:
            return 1;
          case SV_CXDLGFRAME:
          case SV_CYDLGFRAME:
            return 2;
          case SV_CYTITLEBAR:
            return static_cast<LONG>(18 * ScreenCy() / 480);
          case SV_CXPOINTER:
          case SV_CYPOINTER:
          case SV_CXICON:
          case SV_CYICON:
            return 32;
          case SV_DBLCLKTIME:
            return QApplication::doubleClickInterval();
          default:
            return 0;
        }
      },
      0);
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, const void* pbParam) {
  if (pbParam == nullptr) return FALSE;
  std::string font;
  LONG value = 0;
  if (id == PP_FONTNAMESIZE) {
    const char* s = static_cast<const char*>(pbParam);
    font.assign(s, strnlen(s, cbParam));
  } else if (cbParam >= sizeof(LONG)) {
    std::memcpy(&value, pbParam, sizeof(LONG));
  } else {
    return FALSE;
  }
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        switch (id) {
          case PP_FONTNAMESIZE:
            w->fontName = font;
            if (w->widget) w->widget->setFont(FontFromName(font));
            return TRUE;
          case PP_FOREGROUNDCOLORINDEX:
            w->fgColor = value;
            break;
          case PP_BACKGROUNDCOLORINDEX:
            w->bgColor = value;
            break;
          case PP_FOREGROUNDCOLOR:
            w->fgColor = 0x1000000 | (value & 0xFFFFFF);
            break;
          case PP_BACKGROUNDCOLOR:
            w->bgColor = 0x1000000 | (value & 0xFFFFFF);
            break;
          default:
            return FALSE;
        }
        ApplyColors(w);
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

// ----- mouse and pointers ------------------------------------------------------------------

BOOL WinSetCapture(HWND /*hwndDesktop*/, HWND hwnd) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        if (hwnd == 0) {
          if (auto c = GetWindow(g_capture); c && c->widget && !Offscreen())
            c->widget->releaseMouse();
          g_capture = 0;
          return TRUE;
        }
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        if (auto c = GetWindow(g_capture); c && c->widget && !Offscreen())
          c->widget->releaseMouse();
        g_capture = hwnd;
        if (w->widget && w->widget->isVisible() && !Offscreen()) w->widget->grabMouse();
        return TRUE;
      },
      FALSE);
}

HWND WinQueryCapture(HWND /*hwndDesktop*/) {
  return OnGui<HWND>([&]() -> HWND { return GetWindow(g_capture) ? g_capture : 0; }, 0);
}

namespace {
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
        if (!DesktopOrigin(hwndFrom, &fx, &fy) || !DesktopOrigin(hwndTo, &tx, &ty)) return FALSE;
        for (LONG i = 0; i < cwpt; ++i) {
          prgptl[i].x += fx - tx;
          prgptl[i].y += fy - ty;
        }
        return TRUE;
      },
      FALSE);
}

namespace devodid::pm {
namespace {
struct Pointer : Object {
  QCursor cursor;
  LONG sys = 0;
};
std::map<LONG, HPOINTER> g_sysPointers;
std::map<ULONG, HPOINTER> g_loadedPointers;
}  // namespace

void DestroyPointers() {
  for (auto& [k, h] : g_sysPointers) RemoveHandle(h);
  for (auto& [k, h] : g_loadedPointers) RemoveHandle(h);
  g_sysPointers.clear();
  g_loadedPointers.clear();
}

HPOINTER CurrentPointer() {
  return g_pointer;
}
}  // namespace devodid::pm

HPOINTER WinLoadPointer(HWND /*hwndDesktop*/, HMODULE /*hmod*/, ULONG idres) {
  return OnGui<HPOINTER>(
      [&]() -> HPOINTER {
        if (auto it = g_loadedPointers.find(idres); it != g_loadedPointers.end()) return it->second;
        QPixmap pm = ResourceImage("pointers", idres);
        if (pm.isNull()) {
          // A plain stand-in: a small graph sheet with a cross on it.
          QImage img(32, 32, QImage::Format_ARGB32);
          img.fill(Qt::transparent);
          QPainter p(&img);
          p.setPen(QColor(RgbOf(CLR_BLACK)));
          p.setBrush(QColor(RgbOf(CLR_DARKGREEN)));
          p.drawRect(4, 4, 24, 20);
          p.setPen(QColor(RgbOf(CLR_YELLOW)));
          p.drawLine(16, 6, 16, 22);
          p.drawLine(6, 14, 26, 14);
          p.end();
          pm = QPixmap::fromImage(img);
        }
        auto ptr = std::make_shared<Pointer>();
        ptr->cursor = QCursor(pm, pm.width() / 2, pm.height() / 2);
        HPOINTER h = AddHandle(Kind::Pointer, ptr);
        g_loadedPointers[idres] = h;
        return h;
      },
      0);
}

HPOINTER WinQuerySysPointer(HWND /*hwndDesktop*/, LONG iptr, BOOL /*fLoad*/) {
  return OnGui<HPOINTER>(
      [&]() -> HPOINTER {
        if (auto it = g_sysPointers.find(iptr); it != g_sysPointers.end()) return it->second;
        Qt::CursorShape shape;
        switch (iptr) {
          case SPTR_ARROW:
            shape = Qt::ArrowCursor;
            break;
          case SPTR_TEXT:
            shape = Qt::IBeamCursor;
            break;
          case SPTR_WAIT:
            shape = Qt::WaitCursor;
            break;
          case SPTR_SIZE:
          case SPTR_MOVE:
            shape = Qt::SizeAllCursor;
            break;
          case SPTR_ILLEGAL:
            shape = Qt::ForbiddenCursor;
            break;
          default:
            return 0;
        }
        auto ptr = std::make_shared<Pointer>();
        ptr->cursor = QCursor(shape);
        ptr->sys = iptr;
        HPOINTER h = AddHandle(Kind::Pointer, ptr);
        g_sysPointers[iptr] = h;
        return h;
      },
      0);
}

BOOL WinSetPointer(HWND /*hwndDesktop*/, HPOINTER hptrNew) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto p = Find<Pointer>(hptrNew, Kind::Pointer);
        if (!p) return FALSE;
        g_pointer = hptrNew;
        if (p->sys == SPTR_ARROW) {
          while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
        } else if (QGuiApplication::overrideCursor() != nullptr) {
          QGuiApplication::changeOverrideCursor(p->cursor);
        } else {
          QGuiApplication::setOverrideCursor(p->cursor);
        }
        return TRUE;
      },
      FALSE);
}

HPOINTER WinQueryPointer(HWND /*hwndDesktop*/) {
  return OnGui<HPOINTER>([&]() -> HPOINTER { return g_pointer; }, 0);
}

BOOL WinDestroyPointer(HPOINTER hptr) {
  // Loaded and system pointers are shared and live until the window system ends.
  return FindHandle(hptr, Kind::Pointer) ? TRUE : FALSE;
}
