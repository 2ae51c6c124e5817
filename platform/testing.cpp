// Test support that needs the window system.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "platform/internal.h"
#include "platform/testing.h"

using namespace devodid::pm;

// Lets a test drive real widgets and read back what they show. Window handles are turned into Qt
// widgets by WidgetOf, and mouse and key events are built by hand and sent straight to them, so
// their handlers have run when the call returns. Work on widgets goes through OnGui or RunOnGui,
// which lets a test call from another thread. The application has to exist first; waiting and
// event serving then let queued work settle before results are read.
void TestCreateApplication(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  // The last argument 0 keeps a platform already set in the environment. This must come before the
  // application is constructed, which reads the variable.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps references to argc and argv, so both must outlive it.
  new QApplication(argc, argv);
}

void TestProcessEvents(int maxRounds) {
  TestStepEvents(maxRounds);
}

// Looks at the condition before the clock, so a condition that holds at the deadline still counts
// as met. Off the main thread pred runs on the calling thread and must be fit to be read from
// there.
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
    // Events are served before the first look, so work already queued can make pred true even with
    // a timeout of 0.
    TestStepEvents(50);
    if (pred()) return true;
    if (t.elapsed() > timeoutMs) return false;
    // Serve whatever arrives meanwhile at once, looking again after a millisecond.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

LONG TestPixel(HWND hwnd, LONG x, LONG y) {
  return OnGui<LONG>([&]() -> LONG { return PixelOf(hwnd, x, y); }, -1);
}

// The mask drops the alpha byte, so 0xFF112233 becomes 0x112233. PaletteRgb cuts its colours the
// same way, so the two compare directly.
LONG TestColorRGB(LONG clrIndex) {
  return static_cast<LONG>(RgbOf(clrIndex) & 0xFFFFFF);
}

LONG TestCountPixels(HWND hwnd, LONG rgb) {
  return OnGui<LONG>([&]() -> LONG { return CountPixels(hwnd, rgb); }, -1);
}

namespace {

// Gives null both for an unknown handle and for a window without a widget; callers test for it.
// Call it on the main thread.
QWidget* WidgetOf(HWND hwnd) {
  auto w = GetWindow(hwnd);
  return w ? w->widget.data() : nullptr;
}

void SendMouse(HWND hwnd, QEvent::Type type, LONG x, LONG y) {
  QWidget* qw = WidgetOf(hwnd);
  auto w = GetWindow(hwnd);
  if (qw == nullptr || !w) return;
  // Window coordinates count up from the bottom, Qt's down from the top: with a height of 100, y 0
  // becomes 99 and y 99 becomes 0.
  const QPointF local(x, w->cy - 1 - y);
  // Qt wants the button that caused the event and, separately, those held after it. A release
  // therefore names the left button but holds none.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons =
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) ? Qt::LeftButton
                                                                                : Qt::NoButton;
  // A list box or multi-line edit takes the mouse in its viewport.
  QWidget* target = qw;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(qw)) target = area->viewport();
  // The viewport may lie inside a frame, so the point is moved into its coordinates; the global
  // position below is still taken from the outer widget.
  const QPointF at = target == qw ? local : QPointF(target->mapFrom(qw, local.toPoint()));
  QMouseEvent e(type, at, qw->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &e);
}

}  // namespace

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
      default:
        break;
    }
  });
}

void TestClick(HWND hwnd, LONG x, LONG y) {
  TestMouse(hwnd, WM_BUTTON1DOWN, x, y);
  TestMouse(hwnd, WM_BUTTON1UP, x, y);
}

void TestDoubleClick(HWND hwnd, LONG x, LONG y) {
  // The order is press, release, double click, release: Qt sends the double click in place of the
  // second press.
  TestClick(hwnd, x, y);
  TestMouse(hwnd, WM_BUTTON1DBLCLK, x, y);
  TestMouse(hwnd, WM_BUTTON1UP, x, y);
}

void TestUserResize(HWND hwndFrame, LONG cx, LONG cy) {
  RunOnGui([&] {
    auto w = GetWindow(hwndFrame);
    if (!w || !w->widget || !w->widget->isWindow()) return;
    LONG b, t;
    // cx and cy are the frame's outer size, so two borders and the title height come off. With 200
    // by 150, a border of 4 and a title of 20, the widget becomes 192 by 122; the floor of 1 keeps
    // tiny frames valid.
    Decor(*w, &b, &t);
    // As a window manager does it: the window's own area changes, the frame follows.
    w->widget->resize(std::max<LONG>(1, cx - 2 * b), std::max<LONG>(1, cy - 2 * b - t));
  });
  TestProcessEvents();
}

void TestPressButton(HWND hwndButton) {
  RunOnGui([&] {
    if (auto* b = dynamic_cast<QPushButton*>(WidgetOf(hwndButton))) b->click();
  });
}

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
        // Reads ch as one Unicode code point; one above 0xFFFF becomes a surrogate pair in the
        // text.
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1);
        // Qt's letter keys carry the capital's code, so 'c' gives Key_A + 2, which is Key_C, while
        // the text keeps the lower case.
        key = (ch >= 'a' && ch <= 'z') ? Qt::Key_A + (ch - 'a') : ch;
        break;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(qw, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(qw, &release);
  });
}

void TestTypeText(HWND hwnd, const char* utf8) {
  const QString text = FromUtf8(utf8);
  // Going through UCS-4 makes a character outside the basic plane one key stroke instead of two
  // halves.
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

HPOINTER TestCurrentPointer() {
  return OnGui<HPOINTER>([]() -> HPOINTER { return CurrentPointer(); }, 0);
}

std::string TestFontOf(HWND hwnd) {
  return OnGui<std::string>(
      [&]() -> std::string {
        QWidget* qw = WidgetOf(hwnd);
        if (qw == nullptr) return {};
        // The form is family, space, pixel size, such as "Sans 13". Qt reports -1 for a font sized
        // in points.
        return qw->font().family().toStdString() + " " + std::to_string(qw->font().pixelSize());
      },
      std::string());
}

ULONG TestTextLimit(HWND hwndEntryField) {
  return OnGui<ULONG>(
      [&]() -> ULONG {
        auto* e = dynamic_cast<QLineEdit*>(WidgetOf(hwndEntryField));
        return e != nullptr ? static_cast<ULONG>(e->maxLength()) : 0;
      },
      0);
}

namespace {
// Push buttons are painted from other palette roles than text and list fields, so the role depends
// on the widget. The result lies in 0 to 0xFFFFFF, which leaves -1 free to mean no widget.
LONG PaletteRgb(HWND hwnd, bool text) {
  return OnGui<LONG>(
      [&]() -> LONG {
        QWidget* qw = WidgetOf(hwnd);
        if (qw == nullptr) return -1;
        const QPalette& p = qw->palette();
        QColor c;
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
