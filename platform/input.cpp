// Keys, focus and capture.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/internal.h"

namespace devodid::pm {

namespace {
HWND g_focus = 0;
HWND g_capture = 0;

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

USHORT KeyFlags(Qt::KeyboardModifiers m) {
  USHORT fs = 0;
  if (m & Qt::ShiftModifier) fs |= KC_SHIFT;
  if (m & Qt::ControlModifier) fs |= KC_CTRL;
  if (m & Qt::AltModifier) fs |= KC_ALT;
  return fs;
}

// A WM_CHAR for a key press.
void CharMessage(QKeyEvent* e, MPARAM* mp1, MPARAM* mp2) {
  USHORT fs = KeyFlags(e->modifiers());
  USHORT ch = 0;
  const USHORT vk = VirtualKey(e->key());
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ch = 13;
  } else if ((fs & KC_CTRL) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
    // With Ctrl held the character is the letter itself (the desktop gives a control code).
    ch = static_cast<USHORT>(((fs & KC_SHIFT) ? 'A' : 'a') + (e->key() - Qt::Key_A));
  } else if (!e->text().isEmpty()) {
    const auto ucs = e->text().toUcs4();
    if (!ucs.isEmpty() && ucs[0] < 0x10000) ch = static_cast<USHORT>(ucs[0]);
  } else if ((fs & KC_ALT) && ((e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) ||
                               (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9))) {
    // A desktop may give no text with Alt held: the key's own letter or digit then.
    ch = static_cast<USHORT>(e->key() <= Qt::Key_9 ? '0' + (e->key() - Qt::Key_0)
                                                   : 'a' + (e->key() - Qt::Key_A));
  }
  if (ch != 0) fs |= KC_CHAR;
  if (vk != 0) fs |= KC_VIRTUALKEY;
  fs |= KC_SCANCODE;
  *mp1 = MPFROMSH2CH(fs, 1, static_cast<UCHAR>(e->nativeScanCode() & 0xFF));
  *mp2 = MPFROM2SHORT(ch, vk);
}

namespace {
// A window shown without SWP_ACTIVATE, the focus it left alone and when (main thread only).
// Compositors give a window the keyboard as it appears; only an activation that soon after is
// taken for theirs, and a later click on that window keeps it.
HWND g_shownQuietly = 0;
HWND g_keptFocus = 0;
std::chrono::steady_clock::time_point g_shownAt;
constexpr auto kActivationSoonAfter = std::chrono::seconds(1);
}  // namespace

void KeepKeyboardFrom(HWND top) {
  g_shownQuietly = top;
  g_keptFocus = g_focus;
  g_shownAt = std::chrono::steady_clock::now();
}

void TopLevelActivated(HWND top) {
  if (top == 0 || top != g_shownQuietly) return;
  const HWND kept = g_keptFocus;
  g_shownQuietly = 0;
  if (std::chrono::steady_clock::now() - g_shownAt >= kActivationSoonAfter) return;
  // After the activation has given the window its own focus.
  Defer([top, kept] {
    if (GetWindow(kept) && TopLevelOf(kept) != top && TopLevelOf(g_focus) == top) SetFocusTo(kept);
  });
}

namespace {

bool ShownAndEnabled(const Window& w) {
  for (auto c = GetWindow(w.hwnd); c; c = GetWindow(c->parent))
    if (!c->visible || c->minimized) return false;
  return w.widget && w.widget->isEnabled();
}

bool HasStopBelow(const Window& w) {
  for (HWND h : w.children)
    if (auto c = GetWindow(h)) {
      if (c->kind == WKind::Button || c->kind == WKind::Entry || c->kind == WKind::List ||
          c->kind == WKind::Mle) {
        if (ShownAndEnabled(*c)) return true;
      } else if ((c->kind == WKind::Frame || c->kind == WKind::Client) && HasStopBelow(*c)) {
        return true;
      }
    }
  return false;
}

bool IsStop(const Window& w) {
  switch (w.kind) {
    case WKind::Button:
    case WKind::Entry:
    case WKind::List:
    case WKind::Mle:
      return ShownAndEnabled(w);
    case WKind::Client:
      return ShownAndEnabled(w) && ((w.style & WS_TABSTOP) || !HasStopBelow(w));
    default:
      return false;
  }
}

void CollectStops(const Window& w, std::vector<std::shared_ptr<Window>>& out) {
  for (HWND h : w.children)
    if (auto c = GetWindow(h)) {
      if (IsStop(*c)) out.push_back(c);
      if (c->kind == WKind::Frame || c->kind == WKind::Client) CollectStops(*c, out);
    }
}

// The window's rectangle on the desktop: left, bottom, width, height.
QRect DesktopRect(const Window& w) {
  LONG x = 0, y = 0;
  for (auto c = GetWindow(w.hwnd); c; c = GetWindow(c->parent)) {
    x += c->x;
    y += c->y;
    if (c->parent == HWND_DESKTOP) break;
  }
  return QRect(x, y, w.cx, w.cy);
}

// The control of the frame that had the focus last, if it can still have it.
HWND LastFocusedIn(const Window& top) {
  QWidget* last = top.widget ? top.widget->focusWidget() : nullptr;
  if (last == nullptr) return 0;
  const HWND h = HwndOfWidget(last);
  auto lw = GetWindow(h);
  return lw && h != top.hwnd && TopLevelOf(h) == top.hwnd && last->isEnabled() ? h : 0;
}

}  // namespace

bool IsTabStop(HWND hwnd) {
  auto w = GetWindow(hwnd);
  return w && IsStop(*w);
}

namespace {
int g_keyDepth = 0;  // keys being handled (main thread only)

// The keyboard moved the focus in that window: it shows the ring from now on (Qt's own mark of
// that goes when the window is activated).
void MarkKeyboardMoved(HWND hwnd) {
  if (auto top = GetWindow(TopLevelOf(hwnd))) {
    top->keyboardMoved = true;
    if (top->widget) top->widget->setAttribute(Qt::WA_KeyboardFocusChange);
  }
}
}  // namespace

namespace {

// The stops in rows from the top, each row left to right. A stop belongs to a row when its top
// edge is within half the lower of the two heights of the top edge that began the row.
std::vector<std::vector<HWND>> FocusRows(HWND top) {
  auto t = GetWindow(top);
  if (!t) return {};
  std::vector<std::shared_ptr<Window>> stops;
  CollectStops(*t, stops);
  auto topOf = [](const Window& w) { return DesktopRect(w).y() + w.cy; };
  std::stable_sort(stops.begin(), stops.end(),
                   [&](const auto& a, const auto& b) { return topOf(*a) > topOf(*b); });
  std::vector<std::vector<HWND>> rows;
  for (std::size_t i = 0; i < stops.size();) {
    const Window& first = *stops[i];
    std::size_t end = i + 1;
    while (end < stops.size() &&
           topOf(first) - topOf(*stops[end]) < std::min(first.cy, stops[end]->cy) / 2)
      ++end;
    std::stable_sort(
        stops.begin() + static_cast<std::ptrdiff_t>(i),
        stops.begin() + static_cast<std::ptrdiff_t>(end),
        [](const auto& a, const auto& b) { return DesktopRect(*a).x() < DesktopRect(*b).x(); });
    rows.emplace_back();
    for (; i < end; ++i) rows.back().push_back(stops[i]->hwnd);
  }
  return rows;
}

// Up and Down from a control: the control of the row above or below nearest to it across.
BOOL MoveFocusUpOrDown(HWND from, bool down) {
  auto f = GetWindow(from);
  if (!f || f->kind == WKind::Client) return FALSE;
  const auto rows = FocusRows(TopLevelOf(from));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (std::find(rows[r].begin(), rows[r].end(), from) == rows[r].end()) continue;
    if (down ? r + 1 >= rows.size() : r == 0) return TRUE;
    const auto& to = rows[down ? r + 1 : r - 1];
    const int across = DesktopRect(*f).center().x();
    const auto nearest = std::min_element(to.begin(), to.end(), [&](HWND a, HWND b) {
      return std::abs(DesktopRect(*GetWindow(a)).center().x() - across) <
             std::abs(DesktopRect(*GetWindow(b)).center().x() - across);
    });
    MarkKeyboardMoved(from);
    SetFocusTo(*nearest, down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::vector<HWND> FocusChain(HWND top) {
  std::vector<HWND> chain;
  for (const auto& row : FocusRows(top)) chain.insert(chain.end(), row.begin(), row.end());
  return chain;
}

KeyboardScope::KeyboardScope() {
  ++g_keyDepth;
}

KeyboardScope::~KeyboardScope() {
  --g_keyDepth;
}

void SetFocusTo(HWND hwnd, Qt::FocusReason reason) {
  g_shownQuietly = 0;  // the application says where the keyboard goes
  auto w = GetWindow(hwnd);
  if (!w) return;
  HWND target = hwnd;
  const HWND top = TopLevelOf(hwnd);
  if (w->kind == WKind::Frame || w->kind == WKind::Dialog) {
    if (w->kind == WKind::Frame)
      if (HWND hc = ClientOf(*w)) target = hc;
    // As the old frames did: the control that had the focus in the frame last gets it back, so
    // that a window brought forward answers the keys where it left off. A dialog alike.
    if (const HWND last = LastFocusedIn(*w)) target = last;
  }
  // A client that takes no keys of its own passes them to a control: where the user left off,
  // else the window's first.
  if (auto t = GetWindow(target); t && t->kind == WKind::Client && !IsStop(*t)) {
    auto tw = GetWindow(top);
    HWND to = tw ? LastFocusedIn(*tw) : 0;
    if (to == 0 || !IsTabStop(to)) {
      const auto chain = FocusChain(top);
      to = chain.empty() ? 0 : chain.front();
    }
    if (to != 0) target = to;
  }
  g_focus = target;
  auto t = GetWindow(target);
  if (g_keyDepth > 0) MarkKeyboardMoved(target);
  if (top != 0) {
    PutOnTop(top);
    if (auto tw = GetWindow(top); tw && tw->widget && !Offscreen()) {
      tw->widget->raise();
      tw->widget->activateWindow();
    }
  }
  if (t && t->widget) {
    t->widget->setFocus(reason);
  }
  UpdateFocusRing();
}

bool MoveFocus(HWND from, bool next) {
  const HWND top = TopLevelOf(from);
  const std::vector<HWND> chain = FocusChain(top);
  if (chain.empty()) return false;
  const auto at = std::find(chain.begin(), chain.end(), from);
  const auto n = static_cast<std::ptrdiff_t>(chain.size());
  std::ptrdiff_t i = at == chain.end() ? (next ? -1 : 0) : at - chain.begin();
  i = ((next ? i + 1 : i - 1) % n + n) % n;
  MarkKeyboardMoved(top);
  SetFocusTo(chain[static_cast<std::size_t>(i)],
             next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void ClientFocused(HWND client) {
  auto c = GetWindow(client);
  if (!c || IsStop(*c)) return;
  const HWND top = TopLevelOf(client);
  // The focus came from the control it had before, if that is in this window: it goes back
  // there (a click on the background); else to the window's first control.
  HWND to = (TopLevelOf(g_focus) == top && IsTabStop(g_focus)) ? g_focus : 0;
  if (to == 0) {
    const auto chain = FocusChain(top);
    if (chain.empty()) return;
    to = chain.front();
  }
  g_focus = to;
  if (QWidget* qw = WidgetOf(to)) qw->setFocus(Qt::ActiveWindowFocusReason);
  UpdateFocusRing();
}

void KeyboardBack(HWND before) {
  const HWND now = GetWindow(g_focus) ? g_focus : before;
  if (GetWindow(now)) SetFocusTo(now);
}

BOOL DefaultKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  const USHORT vk = SHORT2FROMMP(mp2);
  if (!(fs & (KC_KEYUP | KC_SHIFT | KC_CTRL | KC_ALT)) && (fs & KC_VIRTUALKEY) &&
      (vk == VK_UP || vk == VK_DOWN) && TopLevelOf(g_focus) == TopLevelOf(hwnd))
    return MoveFocusUpOrDown(g_focus, vk == VK_DOWN);
  return PressMnemonic(hwnd, mp1, mp2);
}

BOOL PressMnemonic(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  const USHORT ch = SHORT1FROMMP(mp2);
  if (!(fs & KC_ALT) || (fs & (KC_CTRL | KC_KEYUP)) || !(fs & KC_CHAR) || ch == 0 || ch > 127)
    return FALSE;
  auto w = GetWindow(hwnd);
  if (!w) return FALSE;
  const auto lower = [](int c) { return std::tolower(c); };
  for (HWND h : std::vector<HWND>(w->children)) {
    auto b = GetWindow(h);
    if (!b || b->kind != WKind::Button || !ShownAndEnabled(*b)) continue;
    const auto tilde = b->text.find('~');
    if (tilde == std::string::npos || tilde + 1 >= b->text.size() ||
        lower(static_cast<unsigned char>(b->text[tilde + 1])) != lower(ch))
      continue;
    if (auto* button = qobject_cast<QAbstractButton*>(b->widget.data())) button->click();
    return TRUE;
  }
  return FALSE;
}

bool OpenMenuByKey(QWidget* widget, const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool menuKey = e->key() == Qt::Key_Menu && mods == Qt::NoModifier;
  const bool shiftF10 = e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
  if (!menuKey && !shiftF10) return false;
  QPoint at = widget->rect().center();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    at = edit->viewport()->mapTo(edit, edit->cursorRect().center());
  else if (qobject_cast<QLineEdit*>(widget) != nullptr)
    at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QContextMenuEvent ask(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
  QCoreApplication::sendEvent(widget, &ask);
  return true;
}

// ----- the focus ring ------------------------------------------------------------------------

namespace {

// A deep blue band outside the control between two white lines, the inner one just inside its
// edge, so that it shows on the pale and the dark backgrounds alike. A control that fills its
// parent gets all of it inside.
class FocusRing final : public QWidget {
 public:
  explicit FocusRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  // Bands that grow with the screen, as the fonts do: 3 pels outside on the design screen.
  static int Outside() { return std::max(3, static_cast<int>(std::lround(2.5 * FontScale()))); }
  static int Band() { return Outside() + 1; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1a, 0x5f, 0xb4));
    const int band = Band();
    const QRect inner = rect().adjusted(band - 1, band - 1, 1 - band, 1 - band);
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    for (const QRect& line : {rect(), inner}) p.drawRect(line.adjusted(0, 0, -1, -1));
  }
};

QPointer<FocusRing> g_ring;
QPointer<QWidget> g_ringAround;

class RingFollower final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == g_ringAround && (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
                                    e->type() == QEvent::Show || e->type() == QEvent::Hide))
      Defer([] { UpdateFocusRing(); });
    return false;
  }
};

RingFollower* Follower() {
  static QPointer<RingFollower> follower;
  if (!follower) follower = new RingFollower(qApp);
  return follower;
}

void HideRing() {
  if (g_ringAround) g_ringAround->removeEventFilter(Follower());
  g_ringAround = nullptr;
  if (g_ring) g_ring->hide();
}

}  // namespace

void UpdateFocusRing() {
  auto w = GetWindow(g_focus);
  QWidget* qw = w ? w->widget.data() : nullptr;
  QWidget* parent = qw != nullptr ? qw->parentWidget() : nullptr;
  auto top = GetWindow(TopLevelOf(g_focus));
  if (parent == nullptr || !top || !top->keyboardMoved || !IsStop(*w) ||
      FocusChain(top->hwnd).size() < 2) {
    HideRing();
    return;
  }
  if (g_ringAround != qw) {
    HideRing();
    g_ringAround = qw;
    qw->installEventFilter(Follower());
  }
  if (!g_ring || g_ring->parentWidget() != parent) {
    delete g_ring.data();
    g_ring = new FocusRing(parent);
  }
  const int out = FocusRing::Outside(), band = FocusRing::Band();
  const QRect outer = qw->geometry().adjusted(-out, -out, out, out).intersected(parent->rect());
  g_ring->setGeometry(outer);
  const QRect local(QPoint(0, 0), outer.size());
  g_ring->setMask(QRegion(local) - QRegion(local.adjusted(band, band, -band, -band)));
  g_ring->raise();
  g_ring->show();
  g_ring->update();
}

QRect FocusRingRect() {
  if (!g_ring || !g_ring->isVisible()) return {};
  return QRect(g_ring->mapToGlobal(QPoint(0, 0)), g_ring->size());
}

void ConnectFocusTracking() {
  static bool connected = false;
  static QApplication* app = nullptr;
  if (connected && app == qApp) return;
  app = qApp;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
    if (now != nullptr)
      if (HWND h = HwndOfWidget(now)) g_focus = h;
    UpdateFocusRing();
  });
}

HWND FocusWindow() {
  return g_focus;
}

HWND CaptureWindow() {
  return g_capture;
}

namespace {
// Offscreen there is no pointer to grab; on a desktop that places windows itself the button
// held down keeps the pointer's events with its window already, and an explicit grab is
// refused with a warning.
bool CanGrab() {
  return !Offscreen() && !DesktopPlacesWindows();
}
}  // namespace

void ForgetInputOf(const Window& w) {
  if (g_capture == w.hwnd) {
    if (w.widget && CanGrab()) w.widget->releaseMouse();
    g_capture = 0;
  }
  if (g_focus == w.hwnd) g_focus = 0;
}

void ResetInput() {
  g_capture = 0;
  g_focus = 0;
}

}  // namespace devodid::pm

using namespace devodid::pm;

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

BOOL WinSetCapture(HWND /*hwndDesktop*/, HWND hwnd) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        if (hwnd == 0) {
          if (auto c = GetWindow(g_capture); c && c->widget && CanGrab()) c->widget->releaseMouse();
          g_capture = 0;
          return TRUE;
        }
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        if (auto c = GetWindow(g_capture); c && c->widget && CanGrab()) c->widget->releaseMouse();
        g_capture = hwnd;
        if (w->widget && w->widget->isVisible() && CanGrab()) w->widget->grabMouse();
        return TRUE;
      },
      FALSE);
}

HWND WinQueryCapture(HWND /*hwndDesktop*/) {
  return OnGui<HWND>([&]() -> HWND { return GetWindow(g_capture) ? g_capture : 0; }, 0);
}
