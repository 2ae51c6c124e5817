// Test support that needs the window system.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QXmlStreamReader>

#include <cstdlib>

#include "platform/internal.h"
#include "platform/testing/testing.h"

using namespace devodid::pm;

namespace devodid::testing {
// Acts as the user and the desktop would on windows named by HWND, and reads back what those
// windows show. Most functions hand a closure to OnGui or RunOnGui, which looks up the widget or
// window record, then sends it a Qt event or copies a value out. Those closures capture the
// caller's locals by reference, so they must have finished before the function returns. Callers
// give positions with the origin at the bottom left, and each is flipped to Qt's top-left origin
// before use. Sending an event runs its handlers at once, but work they post waits until the queue
// is served, by TestProcessEvents or TestWaitUntil.
class TestHarness;
TestHarness& Installed();
}  // namespace devodid::testing

void TestCreateApplication(int& argc, char** argv) {
  // Comes before the early return, so the harness is in place even when the program already has an
  // application object.
  devodid::testing::Installed();
  if (QCoreApplication::instance() != nullptr) return;
  // The final 0 keeps a value already set in the environment. This must come before the
  // QApplication is constructed, because Qt chooses its platform plugin there.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The pointer is not kept: Qt hands the object out through QCoreApplication::instance().
  // QApplication holds on to the reference to argc and to argv, so both must outlive it.
  new QApplication(argc, argv);
}

// Does nothing on any thread but the GUI thread, so callers elsewhere get no wait from it. A round
// may create new work (a handler posts a message, a repaint asks for another), hence the loop.
// maxRounds stops it when the windows keep the queue busy for ever.
void TestProcessEvents(int maxRounds) {
  if (!IsGuiThread()) return;
  for (int round = 0; round < maxRounds; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ServePending();
    // Tested after the serving, so one full round runs even if the queue looked idle at the start.
    if (MainQueueIdle()) return;
  }
}

std::size_t TestCallsWaiting() {
  return CallsWaiting();
}

// pred runs on the calling thread, so on another thread it may read only what can be read from
// there. It is tried before the clock is looked at, so even a timeout of 0 gives it one chance,
// and a condition met during the last round still counts.
bool TestWaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  if (!IsGuiThread()) {
    // Another thread only looks; the main thread serves on its own.
    while (!pred()) {
      if (t.elapsed() > timeoutMs) return false;
      QThread::msleep(1);
    }
    return true;
  }
  for (;;) {
    // Capped at 50 rounds so that a queue that never falls idle can not keep the timeout from
    // being checked.
    TestProcessEvents(50);
    if (pred()) return true;
    if (t.elapsed() > timeoutMs) return false;
    // Serve whatever arrives meanwhile at once, looking again after a millisecond.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

namespace {

// The window's retained image, under its lock.
template <class F>
LONG WithImage(HWND hwnd, F&& f) {
  return OnGui<LONG>(
      [&]() -> LONG {
        auto w = GetWindow(hwnd);
        // -1 can not be mistaken for a colour, since colours are masked to 24 bits and never
        // negative.
        if (!w || !w->surface) return -1;
        // Held for the whole of f, so no one who takes this lock can change the image while it is
        // read. f must not keep the reference after it returns.
        std::lock_guard lock(w->surface->mutex);
        return f(w->surface->image);
      },
      -1);
}

}  // namespace

LONG TestPixel(HWND hwnd, LONG x, LONG y) {
  return WithImage(hwnd, [&](const QImage& img) -> LONG {
    // In an image 100 rows high, y = 0 becomes row 99 and y = 99 row 0; y = 100 gives row -1,
    // which the test below turns away.
    const QPoint q(x, img.height() - 1 - y);
    if (!img.rect().contains(q)) return -1;
    // The mask drops the alpha byte, leaving 0xRRGGBB.
    return static_cast<LONG>(img.pixel(q) & 0xFFFFFF);
  });
}

LONG TestShownPixel(HWND hwnd, LONG x, LONG y) {
  return OnGui<LONG>(
      [&]() -> LONG {
        auto w = GetWindow(hwnd);
        if (!w || !w->surface) return -1;
        // Filled in an inner block so that the image's lock is released before the overlay's is
        // taken: the two are never held together here.
        QRgb under;
        {
          std::lock_guard lock(w->surface->mutex);
          const QImage& img = w->surface->image;
          const QPoint q(x, img.height() - 1 - y);
          if (!img.rect().contains(q)) return -1;
          under = img.pixel(q);
        }
        QRgb shown = under;
        if (w->overlay) {
          std::lock_guard lock(w->overlay->mutex);
          const QImage& over = w->overlay->image;
          // Flipped by the overlay's own height, which need not match the image's. A pel outside
          // the overlay keeps the image's colour.
          const QPoint q(x, over.height() - 1 - y);
          if (over.rect().contains(q)) {
            // Over the image, as the overlay is painted (pixel() gives it unpremultiplied).
            const QRgb o = over.pixel(q);
            const int a = qAlpha(o);
            // With alpha 128, an overlay red of 200 over an image red of 100 gives 200 * 128 / 255
            // = 100 for the top, plus 100 * 127 / 255 = 49, so 149. Alpha 0 leaves the image's
            // colour and alpha 255 the overlay's, both exactly.
            auto mix = [a](int top, int bottom) { return top + bottom * (255 - a) / 255; };
            shown =
                qRgb(mix(qRed(o) * a / 255, qRed(under)), mix(qGreen(o) * a / 255, qGreen(under)),
                     mix(qBlue(o) * a / 255, qBlue(under)));
          }
        }
        return static_cast<LONG>(shown & 0xFFFFFF);
      },
      -1);
}

LONG TestColorRGB(LONG clrIndex) {
  // Masked as TestPixel masks its result, so the two can be compared directly.
  return static_cast<LONG>(RgbOf(clrIndex) & 0xFFFFFF);
}

// A missing window or image gives -1, while 0 means the colour does not occur. rgb must have
// nothing above its low 24 bits, or no pel can match. The image stays locked for the whole count.
LONG TestCountPixels(HWND hwnd, LONG rgb) {
  return WithImage(hwnd, [&](const QImage& img) -> LONG {
    LONG n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (static_cast<LONG>(img.pixel(x, y) & 0xFFFFFF) == rgb) ++n;
    return n;
  });
}

namespace {

void SendMouse(HWND hwnd, QEvent::Type type, LONG x, LONG y) {
  QWidget* qw = WidgetOf(hwnd);
  auto w = GetWindow(hwnd);
  if (qw == nullptr || !w) return;
  const QPointF local(x, w->cy - 1 - y);
  // A move is caused by no button, so Qt expects NoButton here, whereas a release still names the
  // button let go.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  // The buttons held once the event has happened: left after a press, none after a release. A move
  // reports none as well, even between a press and a release.
  const Qt::MouseButtons buttons =
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) ? Qt::LeftButton
                                                                                : Qt::NoButton;
  // A list box or multi-line edit takes the mouse in its viewport.
  QWidget* target = qw;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(qw)) target = area->viewport();
  // The viewport may sit inside a border, so the point is mapped from the widget into it. The
  // global position below comes from the unmapped point and is the same for either target.
  const QPointF at = target == qw ? local : QPointF(target->mapFrom(qw, local.toPoint()));
  QMouseEvent e(type, at, qw->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &e);
}

}  // namespace

// Messages other than those listed are ignored. Every button is sent as the left one.
void TestMouse(HWND hwnd, ULONG msg, LONG x, LONG y) {
  RunOnGui([&] {
    switch (msg) {
      case WM_BUTTON1DOWN:
        SendMouse(hwnd, QEvent::MouseButtonPress, x, y);
        break;
      case WM_BUTTON1UP:
        SendMouse(hwnd, QEvent::MouseButtonRelease, x, y);
        break;
      case WM_BUTTON1DBLCLK:
        SendMouse(hwnd, QEvent::MouseButtonDblClick, x, y);
        break;
      case WM_MOUSEMOVE:
        SendMouse(hwnd, QEvent::MouseMove, x, y);
        break;
      case WM_MOUSELEAVE:
        if (QWidget* qw = WidgetOf(hwnd)) {
          // The leave goes to the widget itself, not to a scroll area's viewport, and carries no
          // position.
          QEvent e(QEvent::Leave);
          QCoreApplication::sendEvent(qw, &e);
        }
        break;
      default:
        break;
    }
  });
}

void TestWheel(HWND hwnd, LONG x, LONG y, LONG turn) {
  RunOnGui([&] {
    QWidget* qw = WidgetOf(hwnd);
    auto w = GetWindow(hwnd);
    if (qw == nullptr || !w) return;
    const QPointF local(x, w->cy - 1 - y);
    // The turn goes in as the vertical angle, in Qt's eighths of a degree, where 120 is one notch
    // of an ordinary wheel. The pixel distance stays null, as for a wheel that reports notches
    // only.
    QWheelEvent e(local, qw->mapToGlobal(local), QPoint(), QPoint(0, turn), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(qw, &e);
  });
}

// Each half looks the window up anew, so no widget pointer is carried over from the press to the
// release.
void TestClick(HWND hwnd, LONG x, LONG y) {
  TestMouse(hwnd, WM_BUTTON1DOWN, x, y);
  TestMouse(hwnd, WM_BUTTON1UP, x, y);
}

void TestClickLineMargin(HWND hwndMle, LONG line) {
  RunOnGui([&] {
    auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(hwndMle));
    // The margin is found by its object name, so renaming that child widget makes this function do
    // nothing.
    QWidget* margin = edit != nullptr ? edit->findChild<QWidget*>("lineMarks") : nullptr;
    if (margin == nullptr) return;
    // Lines count from 0, and one past the end gives an invalid block and no click. A wrapped line
    // is clicked at its first row, where its first character stands. Nothing here scrolls, so a
    // line out of view yields a point outside the margin.
    const QTextBlock b = edit->document()->findBlockByNumber(static_cast<int>(line));
    if (!b.isValid()) return;
    // The margin starts at the height of the text's viewport.
    const QPoint at(margin->width() / 2, edit->cursorRect(QTextCursor(b)).center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, margin->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(margin, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, margin->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(margin, &release);
  });
}

// Qt reports the second press of a double click as a double-click event in place of a press, so no
// third button-down is sent.
void TestDoubleClick(HWND hwnd, LONG x, LONG y) {
  TestClick(hwnd, x, y);
  TestMouse(hwnd, WM_BUTTON1DBLCLK, x, y);
  TestMouse(hwnd, WM_BUTTON1UP, x, y);
}

void TestUserResize(HWND hwndFrame, LONG cx, LONG cy) {
  RunOnGui([&] {
    auto w = GetWindow(hwndFrame);
    if (!w || !w->widget || !w->widget->isWindow()) return;
    // The border b comes off twice in each direction, the title height t once and only from the
    // height. For an outer size of 200 x 100 with b = 4 and t = 20 the widget becomes 192 x 72.
    // The lower bound of 1 keeps a size smaller than the decorations from going to zero or below.
    LONG b, t;
    Decor(*w, &b, &t);
    // As a window manager does it: the window's own area changes, the frame follows.
    w->widget->resize(std::max<LONG>(1, cx - 2 * b), std::max<LONG>(1, cy - 2 * b - t));
  });
  // Lets the messages and repaints that follow from the new size run, so the caller sees the
  // finished layout. Called from another thread, this returns at once.
  TestProcessEvents();
}

void TestUserRestore(HWND hwndFrame) {
  RunOnGui([&] {
    if (QWidget* qw = WidgetOf(hwndFrame); qw != nullptr && qw->isWindow()) {
      // Restored first, so that the activation meets a window that is shown.
      qw->showNormal();
      qw->activateWindow();
    }
  });
  TestProcessEvents();
}

void TestCloseButton(HWND hwndFrame) {
  RunOnGui([&] {
    if (QWidget* qw = WidgetOf(hwndFrame); qw != nullptr && qw->isWindow()) {
      QCloseEvent e;
      // The event is sent by itself instead of calling close(), which would also hide the window
      // once the event is accepted. What happens to the frame is therefore left to its own
      // handler.
      QCoreApplication::sendEvent(qw, &e);
    }
  });
  TestProcessEvents();
}

bool TestOnScreen(HWND hwndFrame) {
  // Stays false when the handle has no widget or is not a top-level window.
  bool on = false;
  RunOnGui([&] {
    if (QWidget* qw = WidgetOf(hwndFrame); qw != nullptr && qw->isWindow())
      on = qw->isVisible() && !qw->isMinimized();
  });
  return on;
}

void TestPressButton(HWND hwndButton) {
  RunOnGui([&] {
    // click() does nothing on a disabled button, just as a real press would. A handle that is not
    // a push button is ignored.
    if (auto* b = dynamic_cast<QPushButton*>(WidgetOf(hwndButton))) b->click();
  });
}

// Sends to the given window whether or not it has the focus; TestKeyToFocus is the one that
// follows the focus.
void TestKey(HWND hwnd, int ch) {
  RunOnGui([&] {
    QWidget* qw = WidgetOf(hwnd);
    if (qw == nullptr) return;
    int key;
    QString text;
    switch (ch) {
      case 13:
        key = Qt::Key_Return;
        text = "\r";
        break;
      case 27:
        key = Qt::Key_Escape;
        text = QString(QChar(27));
        break;
      case 9:
        key = Qt::Key_Tab;
        text = "\t";
        break;
      case 8:
        key = Qt::Key_Backspace;
        text = QString(QChar(8));
        break;
      default:
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1);
        // Qt numbers letter keys by their capitals: 'c' gives Key_A + 2, which is Key_C, while the
        // text stays "c". A capital sends the same key with the text "C" and no Shift modifier.
        // Other characters use their own code as the key.
        key = (ch >= 'a' && ch <= 'z') ? Qt::Key_A + (ch - 'a') : ch;
        break;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(qw, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(qw, &release);
  });
}

void TestKeyStroke(HWND hwnd, int ch, USHORT vk, USHORT flags, bool numericKeypad) {
  RunOnGui([&] {
    QWidget* qw = WidgetOf(hwnd);
    if (qw == nullptr) return;
    // Keys that are neither characters nor function keys. VK_NEWLINE is the main Return and
    // VK_ENTER the keypad's Enter, but the keypad modifier still depends on numericKeypad alone.
    static const std::pair<USHORT, int> kKeys[] = {
        {VK_BACKSPACE, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},     {VK_NEWLINE, Qt::Key_Return},
        {VK_ENTER, Qt::Key_Enter},         {VK_ESC, Qt::Key_Escape},  {VK_DELETE, Qt::Key_Delete},
        {VK_INSERT, Qt::Key_Insert},       {VK_HOME, Qt::Key_Home},   {VK_END, Qt::Key_End},
        {VK_LEFT, Qt::Key_Left},           {VK_RIGHT, Qt::Key_Right}, {VK_UP, Qt::Key_Up},
        {VK_DOWN, Qt::Key_Down},           {VK_SPACE, Qt::Key_Space},
    };
    int key = 0;
    QString text;
    // Tab is settled first because Shift changes the key itself. After it a character wins over
    // vk, then the function keys, then the table.
    if (vk == VK_TAB) {
      // As the desktop reports it: Shift+Tab is Backtab.
      key = (flags & KC_SHIFT) ? Qt::Key_Backtab : Qt::Key_Tab;
      text = "\t";
    } else if (ch != 0) {
      key = (ch >= 'a' && ch <= 'z') ? Qt::Key_A + (ch - 'a') : ch;
      text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1);
    } else if (vk >= VK_F1 && vk < VK_F1 + 24) {
      // Both ranges run in step, so VK_F1 + 4 becomes Key_F5.
      key = Qt::Key_F1 + (vk - VK_F1);
    } else {
      // A virtual key not in the table leaves key at 0, and the event is sent all the same.
      for (const auto& [v, k] : kKeys)
        if (v == vk) key = k;
      if (vk == VK_ENTER || vk == VK_NEWLINE) text = "\r";
      if (vk == VK_ESC) text = QString(QChar(27));
      if (vk == VK_BACKSPACE) text = QString(QChar(8));
    }
    Qt::KeyboardModifiers m;
    if (flags & KC_SHIFT) m |= Qt::ShiftModifier;
    // Ctrl changes the text too, further down: for 'c' the key is 67, so the text becomes the
    // character 67 - 65 + 1 = 3. Capitals give the same code.
    if (flags & KC_CTRL) m |= Qt::ControlModifier;
    if (flags & KC_ALT) m |= Qt::AltModifier;
    if (numericKeypad) m |= Qt::KeypadModifier;
    // The desktop reports Ctrl with a letter as a control code.
    if ((flags & KC_CTRL) && key >= Qt::Key_A && key <= Qt::Key_Z)
      text = QString(QChar(key - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, key, m, text);
    QCoreApplication::sendEvent(qw, &press);
    QKeyEvent release(QEvent::KeyRelease, key, m, text);
    QCoreApplication::sendEvent(qw, &release);
  });
}

void TestKeyToFocus(int ch, USHORT vk, USHORT flags) {
  // Asked once, so the press and the release go to the same window even if the press moves the
  // focus.
  const HWND focus = WinQueryFocus(HWND_DESKTOP);
  // Only TestKey turns the codes 13, 27 and 8 into Return, Escape and Backspace; TestKeyStroke
  // would take them as plain characters.
  if (vk == 0 && flags == 0)
    TestKey(focus, ch);  // Enter, Escape, Tab and Backspace as characters too
  else
    TestKeyStroke(focus, ch, vk, flags);
  TestProcessEvents();
}

void TestTypeToFocus(const char* utf8) {
  // The focus is read once for the whole text, so a character that moves the focus does not
  // redirect those after it.
  TestTypeText(WinQueryFocus(HWND_DESKTOP), utf8);
  TestProcessEvents();
}

void TestUserActivate(HWND hwndFrame) {
  RunOnGui([&] {
    if (QWidget* qw = WidgetOf(hwndFrame); qw != nullptr && qw->isWindow()) qw->activateWindow();
  });
  TestProcessEvents();
}

RECTL TestFocusRing() {
  return OnGui<RECTL>(
      []() -> RECTL {
        const QRect g = FocusRingRect().translated(-ScreenOrigin());
        if (g.isEmpty()) return RECTL{0, 0, 0, 0};
        // QRect's bottom() and right() name the last row and column inside, hence the 1s. On a
        // screen 600 high, a ring with top 100 and height 20 has bottom() 119, giving a lower edge
        // of 480 and an upper edge of 500.
        return RECTL{g.left(), ScreenCy() - g.bottom() - 1, g.right() + 1, ScreenCy() - g.top()};
      },
      RECTL{0, 0, 0, 0});
}

void TestTypeText(HWND hwnd, const char* utf8) {
  const QString text = FromUtf8(utf8);
  // Splitting into code points keeps a character outside the basic plane as one key instead of two
  // surrogate halves. Enter must be given as code 13; a line feed (10) goes through as an ordinary
  // character. The queue is not served between keys.
  for (const uint cp : text.toUcs4()) TestKey(hwnd, static_cast<int>(cp));
}

std::string TestWindowClass(HWND hwnd) {
  return OnGui<std::string>(
      [&]() -> std::string {
        auto w = GetWindow(hwnd);
        return w ? w->className : std::string();
      },
      std::string());
}

std::string TestShownTitle(HWND hwndFrame) {
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* qw = WidgetOf(hwndFrame);
        if (qw == nullptr) return {};
        // The QWindow holds the title that was passed to the platform. The widget's own title
        // stands in while no native window has been created.
        return (qw->windowHandle() != nullptr ? qw->windowHandle()->title() : qw->windowTitle())
            .toStdString();
      },
      std::string());
}

HPOINTER TestCurrentPointer() {
  return OnGui<HPOINTER>([]() -> HPOINTER { return CurrentPointer(); }, 0);
}

std::string TestFontOf(HWND hwnd) {
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* qw = WidgetOf(hwnd);
        if (qw == nullptr) return {};
        // A font whose size was set in points has a pixel size of -1, and that is what appears
        // here.
        return qw->font().family().toStdString() + " " + std::to_string(qw->font().pixelSize());
      },
      std::string());
}

ULONG TestTextLimit(HWND hwndEntryField) {
  return OnGui<ULONG>(
      [&]() -> ULONG {
        auto* e = dynamic_cast<QLineEdit*>(WidgetOf(hwndEntryField));
        // 0 stands for a handle that is not an entry field.
        return e != nullptr ? static_cast<ULONG>(e->maxLength()) : 0;
      },
      0);
}

bool TestTextWaiting(HWND hwndMle) {
  return OnGui<bool>([&] { return MleTextWaiting(hwndMle); }, false);
}

std::string TestShownText(HWND hwndMle) {
  return OnGui<std::string>(
      [&]() -> std::string {
        auto* e = qobject_cast<QPlainTextEdit*>(WidgetOf(hwndMle));
        return e != nullptr ? MleText(e).toStdString() : std::string();
      },
      std::string());
}

namespace {
LONG PaletteRgb(HWND hwnd, bool text) {
  return OnGui<LONG>(
      [&]() -> LONG {
        QWidget* qw = WidgetOf(hwnd);
        if (qw == nullptr) return -1;
        const QPalette& p = qw->palette();
        QColor c;
        // Push buttons have palette roles of their own; all other controls are read through Text
        // and Base. The colours come from the palette's current group, so a disabled control gives
        // its disabled ones.
        if (dynamic_cast<QPushButton*>(qw) != nullptr)
          c = text ? p.color(QPalette::ButtonText) : p.color(QPalette::Button);
        else
          c = text ? p.color(QPalette::Text) : p.color(QPalette::Base);
        return static_cast<LONG>(c.rgb() & 0xFFFFFF);
      },
      -1);
}
}  // namespace

LONG TestTextColor(HWND hwnd) {
  return PaletteRgb(hwnd, true);
}
LONG TestBackColor(HWND hwnd) {
  return PaletteRgb(hwnd, false);
}

// ----- help ------------------------------------------------------------------------------------

HelpWindowState TestHelpWindow() {
  return OnGui<HelpWindowState>(
      []() -> HelpWindowState {
        for (HWND hwnd : HelpInstances()) {
          auto w = GetWindow(hwnd);
          // Qt counts a minimised window as visible, so it passes this test and is reported with
          // minimized set. The first instance that passes is the one described.
          if (!w || !w->help || !w->help->window || !w->help->window->isVisible()) continue;
          const HelpData& h = *w->help;
          // Null when the current page is not a text browser; the text is then empty, while the
          // titles are still filled in. The lookup with at() needs the shown panel to be present
          // in panels.
          const auto* browser = qobject_cast<const QTextBrowser*>(h.window->currentWidget());
          return HelpWindowState{true,
                                 h.shown,
                                 h.window->windowTitle().toStdString(),
                                 h.panels.at(h.shown).title,
                                 browser ? browser->toPlainText().toStdString() : std::string(),
                                 h.window->isMinimized()};
        }
        return HelpWindowState{false, 0, {}, {}, {}};
      },
      HelpWindowState{false, 0, {}, {}, {}});
}

std::size_t TestHelpPanelsMade() {
  return OnGui<std::size_t>(
      []() -> std::size_t {
        // Summed over all help instances, whether or not their window is showing. Entries whose
        // browser is null do not count.
        std::size_t made = 0;
        for (HWND hwnd : HelpInstances())
          if (auto w = GetWindow(hwnd); w && w->help)
            for (const auto& [id, browser] : w->help->browsers) made += browser ? 1 : 0;
        return made;
      },
      0);
}

namespace {

// Walks widgets, so it belongs inside a closure on the GUI thread, and the pointer should not be
// kept past that closure. Null means that no help window is visible.
QWidget* ShownHelpWindow() {
  for (HWND hwnd : HelpInstances()) {
    auto w = GetWindow(hwnd);
    if (w && w->help && w->help->window && w->help->window->isVisible()) return w->help->window;
  }
  return nullptr;
}

}  // namespace

bool TestPaintHelpWindow() {
  return OnGui<bool>(
      []() -> bool {
        QWidget* help = ShownHelpWindow();
        // grab() renders the widget into a pixmap, which forces the layout and painting to be done
        // now.
        return help != nullptr && !help->grab().isNull();
      },
      false);
}

RECTL TestHelpWindowRect() {
  return OnGui<RECTL>(
      []() -> RECTL {
        QWidget* help = ShownHelpWindow();
        if (help == nullptr) return RECTL{0, 0, 0, 0};
        // frameGeometry() takes in the window manager's frame. The flip is the same as in
        // TestFocusRing.
        const QRect g = help->frameGeometry().translated(-ScreenOrigin());
        return RECTL{g.left(), ScreenCy() - g.bottom() - 1, g.right() + 1, ScreenCy() - g.top()};
      },
      RECTL{0, 0, 0, 0});
}

void TestCloseHelpWindow() {
  RunOnGui([] {
    // close() sends a close event first, so the window's handler can still refuse.
    if (QWidget* help = ShownHelpWindow()) help->close();
  });
}

void TestMinimizeHelpWindow() {
  RunOnGui([] {
    // Replaces the whole window state, so a maximised window is no longer marked as maximised.
    if (QWidget* help = ShownHelpWindow()) help->setWindowState(Qt::WindowMinimized);
  });
}

void TestKeyHelpWindow(int ch) {
  RunOnGui([ch] {
    QWidget* help = ShownHelpWindow();
    if (help == nullptr) return;
    // Where a key goes: the panel's text, and from there up to the window.
    QWidget* to = help->focusWidget() != nullptr ? help->focusWidget() : help;
    if (auto* stack = qobject_cast<QStackedWidget*>(help); stack && !help->focusWidget())
      if (QWidget* panel = stack->currentWidget()) to = panel;
    // Only Escape is translated. Any other code is used as the key unchanged, so a letter must be
    // a capital to match Qt's key. No release follows the press.
    const int key = ch == 27 ? Qt::Key_Escape : ch;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(ch)));
    QCoreApplication::sendEvent(to, &press);
  });
}

// ----- screen readers, context menus, the clipboard ---------------------------------------

std::string TestAccessibleText(HWND hwnd, bool value) {
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* widget = WidgetOf(hwnd);
        if (widget == nullptr) return {};
        // Qt keeps and owns the interface, so it is not deleted here.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        if (a == nullptr) return {};
        return a->text(value ? QAccessible::Value : QAccessible::Name).toStdString();
      },
      std::string());
}

std::string TestPlaceholderText(HWND hwndEntry) {
  return OnGui<std::string>(
      [&]() -> std::string {
        auto* field = qobject_cast<QLineEdit*>(WidgetOf(hwndEntry));
        return field != nullptr ? field->placeholderText().toStdString() : std::string();
      },
      std::string());
}

std::string TestAccessibleDescription(HWND hwnd) {
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* widget = WidgetOf(hwnd);
        QAccessibleInterface* a =
            widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        // An empty result means no widget, no accessible interface or no description; the three
        // can not be told apart.
        return a != nullptr ? a->text(QAccessible::Description).toStdString() : std::string();
      },
      std::string());
}

void TestContextMenu(HWND hwnd, LONG x, LONG y) {
  RunOnGui([&] {
    auto w = GetWindow(hwnd);
    if (!w || !w->widget) return;
    // A scroll area takes the mouse's menu request through its viewport.
    QWidget* target = w->widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
    // Flipped within the whole window first, then mapped into the target, since the viewport may
    // start inside a border.
    const QPoint at = target->mapFrom(w->widget, QPoint(x, w->cy - 1 - y));
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // If the handler runs a menu modally, this returns only after the menu has closed, so the open
    // menu must be inspected from elsewhere.
    QCoreApplication::sendEvent(target, &e);
  });
}

std::string TestClipboardText() {
  return OnGui<std::string>([] { return QGuiApplication::clipboard()->text().toStdString(); },
                            std::string());
}

void TestSetClipboardText(const std::string& text) {
  RunOnGui([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

// The clipboard takes ownership of the new data object.
void TestEmptyClipboard() {
  // What the desktop hands over once the program that copied has quit: data of no format at all.
  RunOnGui([] { QGuiApplication::clipboard()->setMimeData(new QMimeData); });
}

bool TestClipboardHasImage() {
  return OnGui<bool>([] { return !QGuiApplication::clipboard()->image().isNull(); }, false);
}

std::pair<LONG, LONG> TestClipboardImageSize() {
  return OnGui<std::pair<LONG, LONG>>(
      [] {
        // A null image has width and height 0, so an absent image needs no case of its own.
        const QImage image = QGuiApplication::clipboard()->image();
        return std::pair<LONG, LONG>(image.width(), image.height());
      },
      {0, 0});
}

ImageFile TestReadImageFile(const std::string& path) {
  ImageFile file;
  QImageReader reader(QString::fromStdString(path));
  // A failed read gives a null image, and converting that gives null again, so the one test below
  // covers both steps. RGB32 has no alpha, so transparency is dropped.
  const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return file;
  file.cx = image.width();
  file.cy = image.height();
  file.rgb.reserve(static_cast<std::size_t>(file.cx * file.cy));
  // Starts at the last row so that ImageFile::Pixel can index from the bottom. In a 3 x 2 image
  // the first value stored is the bottom left pel, and Pixel(2, 1) reads rgb[1 * 3 + 2], the top
  // right one.
  for (int y = file.cy - 1; y >= 0; --y)
    for (int x = 0; x < file.cx; ++x)
      file.rgb.push_back(static_cast<LONG>(image.pixel(x, y) & 0xFFFFFF));
  return file;
}

// Elements are listed flat, without their nesting. Names are local names, so a namespace prefix
// does not appear in them. error is written only on failure and may be null.
std::optional<std::vector<XmlElement>> TestReadXml(const std::string& text, std::string* error) {
  QXmlStreamReader reader(QByteArray::fromStdString(text));
  std::vector<XmlElement> elements;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    XmlElement e;
    e.name = reader.name().toString().toStdString();
    for (const QXmlStreamAttribute& a : reader.attributes())
      e.attributes.emplace_back(a.name().toString().toStdString(),
                                a.value().toString().toStdString());
    elements.push_back(std::move(e));
  }
  // atEnd() is also true after an error, so the loop ends the same way for good and bad input and
  // must be followed by this test. Elements gathered before the error are discarded; an empty text
  // counts as an error too.
  if (reader.hasError()) {
    if (error != nullptr) *error = reader.errorString().toStdString();
    return std::nullopt;
  }
  return elements;
}

LONG TestClipboardPixel(LONG x, LONG y) {
  return OnGui<LONG>(
      [&]() -> LONG {
        const QImage image = QGuiApplication::clipboard()->image();
        // Without an image the height is 0, no coordinate is valid, and the result is -1.
        const int row = image.height() - 1 - y;
        if (!image.valid(x, row)) return -1;
        return static_cast<LONG>(image.pixel(x, row) & 0xFFFFFF);
      },
      -1);
}

bool TestImageOnScreen(HWND hwnd) {
  auto w = GetWindow(hwnd);
  // Read on the calling thread without a trip to the GUI thread; dirty is atomic for that. A
  // window without an image gives false, so waiting on this for such a window runs into the
  // timeout.
  return w && w->surface && !w->surface->dirty.load();
}

std::uint64_t TestBlits(HWND hwnd) {
  auto w = GetWindow(hwnd);
  // A running count, so compare two readings to learn whether something was shown in between. 0
  // also stands for a missing window or image.
  return w && w->surface ? w->surface->blits : 0;
}
