// Keys, focus and capture.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>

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

void SetFocusTo(HWND hwnd) {
  g_shownQuietly = 0;  // the application says where the keyboard goes
  auto w = GetWindow(hwnd);
  if (!w) return;
  HWND target = hwnd;
  if (w->kind == WKind::Frame || w->kind == WKind::Dialog) {
    if (w->kind == WKind::Frame)
      if (HWND hc = ClientOf(*w)) target = hc;
    // As the old frames did: the control that had the focus in the frame last gets it back, so
    // that a window brought forward answers the keys where it left off. A dialog alike.
    if (QWidget* last = w->widget ? w->widget->focusWidget() : nullptr) {
      const HWND h = HwndOfWidget(last);
      if (auto lw = GetWindow(h); lw && h != hwnd && TopLevelOf(h) == hwnd && last->isEnabled())
        target = h;
    }
  }
  g_focus = target;
  auto t = GetWindow(target);
  if (HWND top = TopLevelOf(hwnd)) {
    PutOnTop(top);
    if (auto tw = GetWindow(top); tw && tw->widget && !Offscreen()) {
      tw->widget->raise();
      tw->widget->activateWindow();
    }
  }
  if (t && t->widget) {
    t->widget->setFocus(Qt::OtherFocusReason);
  }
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
