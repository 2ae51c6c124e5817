// Shared inside the window system part of the platform only.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm.h"

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace devodid::pm {

// Every widget of ours knows its window handle.
struct HasHwnd {
  HWND hwnd = 0;
  virtual ~HasHwnd() = default;
};

// ----- handle table ------------------------------------------------------------------------

enum class Kind : std::uint8_t { Free, Anchor, Queue, Window, PS, Pointer, Enum };

struct Object {
  virtual ~Object() = default;
};

// A handle is (generation << 16) | (slot + 1); generations are never 0, so a handle is never
// below 0x10000 and never equals one of the special window handles.
ULONG AddHandle(Kind kind, std::shared_ptr<Object> obj);
void RemoveHandle(ULONG h);
void RemoveHandles(Kind kind);  // every handle of that kind
std::shared_ptr<Object> FindHandle(ULONG h, Kind kind);
// Whether the handle names a live object of that kind now, without the table's lock.
bool HandleLive(ULONG h, Kind kind);
template <class T>
std::shared_ptr<T> Find(ULONG h, Kind kind) {
  return std::static_pointer_cast<T>(FindHandle(h, kind));
}

// ----- threads -------------------------------------------------------------------------------

bool IsGuiThread();
bool GuiAlive();
// Runs fn on the main thread and waits for it (directly when already there). Returns false if
// the window system has gone and fn did not run.
bool RunOnGui(const std::function<void()>& fn);
template <class R>
R OnGui(const std::function<R()>& fn, R fallback) {
  if (IsGuiThread()) return fn();
  R r = fallback;
  RunOnGui([&] { r = fn(); });
  return r;
}
// Runs fn later on the main thread, in order with other deferred calls.
void Defer(std::function<void()> fn);
void WakeGui();

// ----- windows ------------------------------------------------------------------------------

enum class WKind : std::uint8_t { Frame, Dialog, Client, Entry, Button, Static, List, Mle, Object };

struct Surface {
  std::mutex mutex;
  QImage image;                    // Format_RGB32, the window's size
  std::atomic<bool> dirty{false};  // drawn on since the last blit was asked for
  HWND hwnd = 0;
  // When the image was last put on the screen: another thread's drawing is shown once a frame.
  QElapsedTimer sinceBlit;  // main thread only
  std::uint64_t blits = 0;  // main thread only
};

struct ClassInfo {
  std::string name;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG cbWords = 0;
};

struct Window : Object {
  HWND hwnd = 0;
  WKind kind = WKind::Client;
  std::string className;
  PFNWP proc = nullptr;  // client or dialog procedure
  ULONG classStyle = 0;
  HWND parent = HWND_DESKTOP;
  HWND owner = 0;
  ULONG id = 0;
  ULONG style = 0;
  ULONG fcf = 0;  // frames: creation flags
  USHORT iconId = 0;
  std::string text;
  std::optional<std::string> accessibleValue;  // a client's, in place of its text
  LONG x = 0, y = 0, cx = 0, cy = 0;           // in the parent, origin bottom left
  bool visible = false;
  bool minimized = false;
  bool destroying = false;
  bool keyboardMoved = false;  // top-level: the keyboard has moved its focus (the ring shows)
  std::vector<HWND> children;  // z-order, topmost first
  std::vector<std::uintptr_t> words;
  ULONG cbWords = 0;
  QPointer<QWidget> widget;
  std::shared_ptr<Surface> surface;
  std::shared_ptr<Surface> overlay;  // a client's, made by WinGetOverlayPS; see-through
  QRegion invalid;                   // in Qt coordinates of the window
  // presentation parameters
  LONG fgColor = CLR_DEFAULT;
  LONG bgColor = CLR_DEFAULT;
  std::string fontName;
  // multi-line edit
  char* ieBuffer = nullptr;
  ULONG ieSize = 0;
  ULONG mleFormat = MLFIE_CFTEXT;
  LONG mleLimit = -1;
  // dialog
  ULONG dlgResult = DID_ERROR;
  bool dismissed = false;
  void* dlgLoop = nullptr;  // QEventLoop*
  // help instance
  std::shared_ptr<struct HelpData> help;
};

// ----- delivery and the main thread (core.cpp) -----------------------------------------------

MRESULT SendDirect(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2);
// Makes the application object on the window system the environment names; where that display
// can not be opened, says so in one line and ends the process with status 1.
void StartApplication();
void EnterModal();
void LeaveModal();
HWND RunningWindow();
// The window whose procedure sent the message that the running window handles; 0 if none did.
HWND SendingWindow();
HAB MainAnchor();
// Paint requests wait until the queue is empty.
void SchedulePaint(HWND hwnd);
// Ends the window's timers (WinStartTimer): it is going.
void StopTimersOf(HWND hwnd);
std::vector<HWND>& PaintPending();

// ----- metrics, colours, fonts and text (metrics.cpp) -----------------------------------------

QPoint ScreenOrigin();
bool Offscreen();  // the window system has no real screen: raise, grab and the like do nothing
// The desktop places the top-level windows itself and gives no minimised one back to the
// application (Wayland): positions are wishes, a grab is the press's own, and what would be
// minimised is hidden.
bool DesktopPlacesWindows();
LONG ScreenCx();
LONG ScreenCy();
QRgb RgbOf(LONG clr);
// The screen against the 640 x 480 design screen, as the application's scale factors are.
double ScaleX();
double ScaleY();
double FontScale();
// The work area in Qt's screen coordinates: the screen less the desktop's panels (a test's chosen
// screen has none).
QRect WorkArea();
QFont DefaultFont();
QFont FontFromName(const std::string& name);  // "8.Helv"
QString FromUtf8(const char* text, LONG len = -1);
QString Mnemonic(const std::string& text);  // "~G" -> "&G"
// A text area's text as it holds it, one '\n' a line break: unlike Qt's plain-text export, a
// no-break space stays one (a program file saved back must keep every character).
QString MleText(const QPlainTextEdit* edit);
// A window title shown as it is: Qt would take "[*]" in it for the modified mark and hide it.
QString PlainTitle(const std::string& text);
void CopyOut(const std::string& text, LONG cchBufferMax, char* buf, LONG* written);

// ----- the window tree (window.cpp) -----------------------------------------------------------

std::shared_ptr<Window> GetWindow(HWND hwnd);  // main thread only
QWidget* WidgetOf(HWND hwnd);                  // the window's widget, nullptr when there is none
std::shared_ptr<Window> NewWindow(HWND parent, WKind kind, const char* cls, const char* text,
                                  ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
                                  HWND behind, ULONG id);
HWND HwndOfWidget(const QWidget* widget);
void Decor(const Window& w, LONG* border, LONG* title);
bool IsTopLevel(const Window& w);
HWND ClientOf(const Window& frame);
HWND TopLevelOf(HWND hwnd);
void PutOnTop(HWND top);  // first among the top-level windows
void SetRect(const std::shared_ptr<Window>& w, LONG x, LONG y, LONG cx, LONG cy, bool applyQt);
MRESULT SendMinMax(const std::shared_ptr<Window>& w, ULONG fl);
bool WindowNeedsPaint(HWND hwnd);
void InvalidateForPost(HWND hwnd);
void InvalidateAll(const std::shared_ptr<Window>& w);
void InvalidateTree(const std::shared_ptr<Window>& w);
void DestroyAllWindows();
void ShutdownWindowSystem();
// Runs a change to a Qt widget whose resulting move, resize or show events are our own echo.
bool PushingToQt();
void SetPushingToQt(bool on);
template <class F>
void PushToQt(F&& change) {
  SetPushingToQt(true);
  change();
  SetPushingToQt(false);
}

// ----- frames and clients (frames.cpp) --------------------------------------------------------

MRESULT FrameProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2);
QWidget* MakeFrameWidget(const std::shared_ptr<Window>& w, QWidget* qparent);
QWidget* MakeClientWidget(QWidget* qparent);
QPixmap ResourceImage(const char* folder, ULONG id);  // an embedded image, null if none
void ForgetIcons();

// ----- keys, focus and capture (input.cpp) ----------------------------------------------------

void CharMessage(QKeyEvent* e, MPARAM* mp1, MPARAM* mp2);
USHORT KeyFlags(Qt::KeyboardModifiers m);
// A frame, or a client that takes no keys itself, hands the focus on to the control that had it
// last in its window, else to the window's first control in reading order.
void SetFocusTo(HWND hwnd, Qt::FocusReason reason = Qt::OtherFocusReason);
// What takes the keyboard in a window, in reading order (top to bottom, left to right in a row):
// its visible, enabled controls and the clients that take keys themselves (those given
// WS_TABSTOP, and those without a control of their own).
bool IsTabStop(HWND hwnd);
std::vector<HWND> FocusChain(HWND top);
// Tab and Shift+Tab from a control, Ctrl+Tab and Ctrl+Shift+Tab from anywhere in a frame: the
// focus goes to the next or previous of the chain, round the end; the window then shows the ring.
bool MoveFocus(HWND from, bool next);
// A client that takes no keys has just got the focus from the window system (its window was
// activated, its background clicked): the focus goes on to a control.
void ClientFocused(HWND client);
// After a dialog, a box or a file dialog: the keyboard goes back to where the application has
// it, or to before where the window that went had it.
void KeyboardBack(HWND before);
// Alt with a character: the button of the window whose label marks that character with "~" is
// pressed. TRUE when there was one.
BOOL PressMnemonic(HWND hwnd, MPARAM mp1, MPARAM mp2);
// A key a window's procedure did not use (WinDefWindowProc): Up and Down from a control go to
// the control above or below, nearest across; else the mnemonics.
BOOL DefaultKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
// The context menu key and Shift+F10 ask the widget for its context menu, as the mouse would, at
// the text cursor or the widget's middle. True when the key was one of them.
bool OpenMenuByKey(QWidget* widget, const QKeyEvent* e);
// While a key is handled: a focus the application moves meanwhile moved by the keyboard, and its
// window shows the ring.
class KeyboardScope {
 public:
  KeyboardScope();
  ~KeyboardScope();
  KeyboardScope(const KeyboardScope&) = delete;
  KeyboardScope& operator=(const KeyboardScope&) = delete;
};
// The ring around the control that has the focus, in a window with more than one to choose
// from, once the keyboard has moved the focus there.
void UpdateFocusRing();
QRect FocusRingRect();  // in the screen's coordinates; empty while none is shown
// The top-level window is shown again without being activated: where the desktop activates it
// all the same, right after, the keyboard goes back to where it was.
void KeepKeyboardFrom(HWND top);
void TopLevelActivated(HWND top);
HWND FocusWindow();
HWND CaptureWindow();
void ConnectFocusTracking();
void ForgetInputOf(const Window& w);  // it goes away
void ResetInput();

// ----- pointers (pointers.cpp) and painting (paint.cpp) ---------------------------------------

HPOINTER CurrentPointer();
void DestroyPointers();
// Waits for drawing in progress on other threads, then refuses every presentation space.
void EndPresentationSpaces();

// ----- controls (controls.cpp) and dialogs (dialogs.cpp) --------------------------------------

MRESULT ControlProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2);
QWidget* MakeControlWidget(const std::shared_ptr<Window>& w, QWidget* parent);
void ApplyColors(const std::shared_ptr<Window>& w);
void SetControlText(const std::shared_ptr<Window>& w);
std::string QueryControlText(const std::shared_ptr<Window>& w);
void QuitDialogLoop(void* loop);

// ----- the clipboard, menus and screen readers (desktop.cpp) ---------------------------------

// A client with an accessible name announces its new value.
void AnnounceText(const Window& w);
// The user asked for the window's context menu: WM_CONTEXTMENU to its procedure.
void ShowContextMenuOf(HWND hwnd, class QContextMenuEvent* e);

// ----- help (help.cpp) ------------------------------------------------------------------------

struct Panel {
  std::string title;
  std::string body;
};

struct HelpData {
  std::string windowTitle;
  std::map<USHORT, Panel> panels;
  ULONG loadError = 0;
  HWND notify = 0;                  // the window that gets HM_ERROR
  QPointer<QStackedWidget> window;  // the help window: one browser for each panel shown
  std::map<USHORT, QPointer<QTextBrowser>> browsers;
  USHORT shown = 0;
  bool placed = false;  // by its first show; later shows keep the user's size and place
};

MRESULT HelpProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2);
void HideHelpWindows();

// ----- what test support reaches (platform/testing/) -----------------------------------------

// Runs the calls other threads carried here and dispatches what is posted and due to be painted.
void ServePending();
// Nothing is queued for the main thread: no call, no posted message but WM_QUIT, no paint.
bool MainQueueIdle();
std::size_t CallsWaiting();
const std::vector<HWND>& HelpInstances();
// A multi-line edit holds text appended at its end that it has not taken in yet.
bool MleTextWaiting(HWND hwndMle);

}  // namespace devodid::pm
