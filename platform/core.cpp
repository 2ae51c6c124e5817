// Handles, anchor blocks, queues and the three kinds of delivery.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/display.h"
#include "platform/harness.h"
#include "platform/internal.h"
#include "platform/os/dos.h"
#include "platform/os/os_internal.h"
#include "platform/os/slot_table.h"

namespace devodid::pm {

// ----- handle table ------------------------------------------------------------------------

namespace {

struct Entry {
  Kind kind = Kind::Free;
  std::shared_ptr<Object> obj;
};

struct HandleTable {
  std::mutex mutex;
  SlotTable<Entry> entries;
};

HandleTable& Handles() {
  static auto* t = new HandleTable;
  return *t;
}

}  // namespace

ULONG AddHandle(Kind kind, std::shared_ptr<Object> obj) {
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  return t.entries.Add(Entry{kind, std::move(obj)});
}

void RemoveHandle(ULONG h) {
  std::shared_ptr<Object> dead;  // released outside the lock
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  if (auto e = t.entries.Remove(h)) dead = std::move(e->obj);
}

void RemoveHandles(Kind kind) {
  std::vector<std::shared_ptr<Object>> dead;  // released outside the lock
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  t.entries.RemoveIf([&](Entry& e) {
    if (e.kind != kind) return false;
    dead.push_back(std::move(e.obj));
    return true;
  });
}

std::shared_ptr<Object> FindHandle(ULONG h, Kind kind) {
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  const Entry* e = t.entries.Find(h);
  if (e == nullptr || e->kind != kind) return nullptr;
  return e->obj;
}

// ----- anchor blocks and queues ------------------------------------------------------------

namespace {

struct Anchor : Object {
  std::thread::id thread;
  bool ownsApp = false;
};

struct Queue : Object {
  std::thread::id thread;
  bool main = false;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<QMSG> msgs;
};

struct GuiCall {
  std::function<void()> fn;
  bool waited = false;
  bool done = false;
};

// The main thread's state. Posted messages, calls from other threads and deferred calls all
// wait here; a wake-up event on the dispatcher object makes the main thread look.
struct MainState {
  std::mutex mutex;
  std::condition_variable callDone;
  std::deque<QMSG> posted;
  std::deque<std::shared_ptr<GuiCall>> calls;
  bool alive = false;  // an application object exists and the main thread serves
  bool wakePending = false;
  HMQ queue = 0;
  HAB hab = 0;
  std::thread::id thread;
};

MainState& Main() {
  static auto* m = new MainState;
  return *m;
}

// Handlers for posted messages that are dropped undelivered, by message id.
struct DropHandlers {
  std::mutex mutex;
  std::unordered_map<ULONG, PFNDROP> byMsg;
};

DropHandlers& Drops() {
  static auto* d = new DropHandlers;
  return *d;
}

// Called outside every lock of the queues: a handler may post or free as it likes.
void Dropped(const QMSG& m) {
  PFNDROP handler = nullptr;
  {
    std::lock_guard lock(Drops().mutex);
    if (auto it = Drops().byMsg.find(m.msg); it != Drops().byMsg.end()) handler = it->second;
  }
  if (handler != nullptr) handler(&m);
}

void DroppedAll(const std::deque<QMSG>& msgs) {
  for (const QMSG& m : msgs) Dropped(m);
}

thread_local HAB t_hab = 0;
thread_local HMQ t_hmq = 0;

int g_getMsgDepth = 0;             // main thread only
int g_modalDepth = 0;              // main thread only
int g_sendDepth = 0;               // main thread only
std::vector<HWND> g_paintPending;  // main thread only
std::vector<HWND> g_running;       // windows whose procedure runs now, innermost last

constexpr int kMaxSendDepth = 200;

void ServeCalls();
void DrainPosted();

class Dispatcher : public QObject {
 public:
  static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 613);
  bool event(QEvent* e) override {
    {
      // The wake event was made under this lock on another thread: take it before reading it.
      std::lock_guard lock(Main().mutex);
      if (e->type() != kWake) return QObject::event(e);
      Main().wakePending = false;
    }
    ServeCalls();
    // A message loop of our own takes posted messages in order; elsewhere (modal loops, a test
    // stepping the loop, a plain Qt loop) they are dispatched here.
    if (g_getMsgDepth == 0 || g_modalDepth > 0) DrainPosted();
    return true;
  }
};

Dispatcher* g_dispatcher = nullptr;

void ServeCalls() {
  for (;;) {
    std::shared_ptr<GuiCall> call;
    {
      std::lock_guard lock(Main().mutex);
      if (Main().calls.empty()) return;
      call = Main().calls.front();
      Main().calls.pop_front();
    }
    call->fn();
    if (call->waited) {
      std::lock_guard lock(Main().mutex);
      call->done = true;
    }
    Main().callDone.notify_all();
  }
}

bool PopPosted(QMSG* out, bool skipQuit, HWND filter, ULONG first, ULONG last) {
  std::lock_guard lock(Main().mutex);
  auto& q = Main().posted;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (skipQuit && it->msg == WM_QUIT) continue;
    if (filter != 0 && it->hwnd != filter) continue;
    if ((first != 0 || last != 0) && (it->msg < first || it->msg > last)) continue;
    *out = *it;
    q.erase(it);
    return true;
  }
  return false;
}

bool PopPaint(QMSG* out);

void DrainPosted() {
  QMSG m;
  int guard = 0;
  while (guard++ < 100000 && (PopPosted(&m, true, 0, 0, 0) || PopPaint(&m))) {
    WinDispatchMsg(t_hab, &m);
    ServeCalls();
  }
}

void AbandonCalls() {
  std::deque<std::shared_ptr<GuiCall>> calls;
  std::deque<QMSG> posted;
  {
    std::lock_guard lock(Main().mutex);
    Main().alive = false;
    calls.swap(Main().calls);
    for (auto& c : calls) c->done = true;
    posted.swap(Main().posted);
  }
  Main().callDone.notify_all();
  DroppedAll(posted);
}

}  // namespace

bool IsGuiThread() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool GuiAlive() {
  std::lock_guard lock(Main().mutex);
  return Main().alive;
}

void WakeGui() {
  // Under the lock: the dispatcher cannot go away between the check and the post.
  std::lock_guard lock(Main().mutex);
  if (!Main().alive || Main().wakePending || g_dispatcher == nullptr) return;
  Main().wakePending = true;
  QCoreApplication::postEvent(g_dispatcher, new QEvent(Dispatcher::kWake));
}

bool RunOnGui(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<GuiCall>();
  call->fn = fn;
  call->waited = true;
  {
    std::unique_lock lock(Main().mutex);
    if (!Main().alive) return false;
    Main().calls.push_back(call);
  }
  WakeGui();
  devodid::os::WakeMainThreadWait();
  std::unique_lock lock(Main().mutex);
  Main().callDone.wait(lock, [&] { return call->done; });
  return true;
}

void Defer(std::function<void()> fn) {
  auto call = std::make_shared<GuiCall>();
  call->fn = std::move(fn);
  {
    std::lock_guard lock(Main().mutex);
    if (!Main().alive) return;
    Main().calls.push_back(call);
  }
  WakeGui();
  devodid::os::WakeMainThreadWait();
}

// Paint requests: a window whose region became invalid waits here until the queue is empty.
void SchedulePaint(HWND hwnd) {
  for (HWND h : g_paintPending)
    if (h == hwnd) return;
  g_paintPending.push_back(hwnd);
  WakeGui();
}

std::vector<HWND>& PaintPending() {
  return g_paintPending;
}

namespace {
bool PopPaint(QMSG* out) {
  while (!g_paintPending.empty()) {
    HWND h = g_paintPending.front();
    g_paintPending.erase(g_paintPending.begin());
    if (WindowNeedsPaint(h)) {
      *out = QMSG{h, WM_PAINT, 0, 0, DosQuerySysMilliseconds(), {0, 0}};
      return true;
    }
  }
  return false;
}
}  // namespace

namespace {
// Timers of main-thread windows, by window and id; main thread only.
std::map<std::pair<HWND, ULONG>, QTimer*> g_timers;

// Whether a WM_TIMER of this timer still waits in the queue.
bool TimerWaiting(HWND hwnd, ULONG id) {
  std::lock_guard lock(Main().mutex);
  for (const QMSG& m : Main().posted)
    if (m.msg == WM_TIMER && m.hwnd == hwnd && LONGFROMMP(m.mp1) == id) return true;
  return false;
}
}  // namespace

void StopTimersOf(HWND hwnd) {
  for (auto it = g_timers.begin(); it != g_timers.end();) {
    if (it->first.first == hwnd) {
      it->second->stop();
      it->second->deleteLater();
      it = g_timers.erase(it);
    } else {
      ++it;
    }
  }
}

HAB MainAnchor() {
  std::lock_guard lock(Main().mutex);
  return Main().hab;
}
void EnterModal() {
  ++g_modalDepth;
  WakeGui();  // what was queued before the modal loop began is dispatched inside it
}
void LeaveModal() {
  --g_modalDepth;
}
HWND RunningWindow() {
  return g_running.empty() ? 0 : g_running.back();
}
HWND SendingWindow() {
  return g_running.size() < 2 ? 0 : g_running[g_running.size() - 2];
}

// ----- the application object ----------------------------------------------------------------

namespace {

// What Qt says while the application object is made. A display that can not be opened ends in
// Qt's fatal message and an abort; the watch says instead in one line what could not be opened
// and ends with status 1. Anything else Qt said is passed on once the object is made.
struct StartWatch {
  DisplayChoice choice;
  bool pluginMissing = false;
  struct Said {
    QtMsgType type;
    std::string category;
    QString text;
  };
  std::vector<Said> said;
};

StartWatch* g_startWatch = nullptr;  // main thread, while the application object is made

void WatchStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  StartWatch& watch = *g_startWatch;
  if (text.contains(QLatin1String("Could not find the Qt platform plugin")))
    watch.pluginMissing = true;
  if (type == QtFatalMsg) {
    const std::string line = DisplayFailureLine(watch.choice, watch.pluginMissing) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  watch.said.push_back({type, context.category != nullptr ? context.category : "", text});
}

}  // namespace

void StartApplication() {
  StartWatch watch;
  watch.choice = ChooseDisplayFromEnvironment();
  // Qt keeps the arguments for the application's life.
  static int argc;
  static char name[] = "devodid";
  static char option[] = "-platform";
  static std::string platform;
  static char* argv[4];
  argc = 1;
  argv[0] = name;
  // A platform the environment names is Qt's to read; the others are asked for by name, since
  // Qt would take Wayland before X11.
  if (watch.choice.kind == DisplayChoice::Kind::kX11 ||
      watch.choice.kind == DisplayChoice::Kind::kWayland) {
    platform = watch.choice.platform;
    argv[argc++] = option;
    argv[argc++] = platform.data();
  }
  argv[argc] = nullptr;
  g_startWatch = &watch;
  const QtMessageHandler previous = qInstallMessageHandler(WatchStart);
  new QApplication(argc, argv);
  qInstallMessageHandler(previous);
  g_startWatch = nullptr;
  if (previous == nullptr) return;
  for (const StartWatch::Said& s : watch.said) {
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     s.category.empty() ? nullptr : s.category.c_str());
    previous(s.type, context, s.text);
  }
}

}  // namespace devodid::pm

using namespace devodid::pm;

// ----- anchor blocks, queues, loops ---------------------------------------------------------

HAB WinInitialize(ULONG /*flOptions*/) {
  if (t_hab != 0) return t_hab;
  auto a = std::make_shared<Anchor>();
  a->thread = std::this_thread::get_id();
  const bool mainCandidate = QCoreApplication::instance() == nullptr
                                 ? !Main().alive && Main().thread == std::thread::id{}
                                 : IsGuiThread();
  if (mainCandidate) {
    if (QCoreApplication::instance() == nullptr) {
      StartApplication();
      QCoreApplication::setApplicationName("DEVOdid");
      QGuiApplication::setDesktopFileName("devodid");
      a->ownsApp = true;
    }
    if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    // Only WM_QUIT ends the application, not the last window going away.
    QApplication::setQuitOnLastWindowClosed(false);
    devodid::os::SetMainThreadHere();
    devodid::os::SetMainThreadServer([] {
      if (IsGuiThread()) ServeCalls();
    });
    devodid::os::SetDesktopBell([] {
      if (IsGuiThread())
        QApplication::beep();
      else
        Defer([] { QApplication::beep(); });
    });
    auto* dispatcher = new Dispatcher;
    std::lock_guard lock(Main().mutex);
    if (g_dispatcher == nullptr)
      g_dispatcher = dispatcher;
    else
      delete dispatcher;
  }
  t_hab = AddHandle(Kind::Anchor, a);
  if (mainCandidate) {
    std::lock_guard lock(Main().mutex);
    Main().alive = true;
    Main().thread = std::this_thread::get_id();
    Main().hab = t_hab;
  }
  return t_hab;
}

BOOL WinTerminate(HAB hab) {
  auto a = Find<Anchor>(hab, Kind::Anchor);
  if (!a || a->thread != std::this_thread::get_id()) return FALSE;
  if (IsGuiThread()) {
    DestroyAllWindows();
    ShutdownWindowSystem();
    EndPresentationSpaces();
    AbandonCalls();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Dispatcher* gone;
    {
      std::lock_guard lock(Main().mutex);
      gone = g_dispatcher;
      g_dispatcher = nullptr;
      Main().thread = std::thread::id{};
      Main().wakePending = false;
    }
    delete gone;
    devodid::os::SetDesktopBell(nullptr);
    devodid::os::SetMainThreadServer(nullptr);
    if (a->ownsApp) delete QCoreApplication::instance();
  }
  RemoveHandle(hab);
  t_hab = 0;
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG /*cmsg*/) {
  if (!Find<Anchor>(hab, Kind::Anchor)) return 0;
  if (t_hmq != 0) return t_hmq;
  auto q = std::make_shared<Queue>();
  q->thread = std::this_thread::get_id();
  q->main = IsGuiThread();
  t_hmq = AddHandle(Kind::Queue, q);
  if (q->main) {
    std::lock_guard lock(Main().mutex);
    Main().queue = t_hmq;
    Main().alive = true;
  }
  return t_hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  auto q = Find<Queue>(hmq, Kind::Queue);
  if (!q || q->thread != std::this_thread::get_id()) return FALSE;
  std::deque<QMSG> dropped;
  if (q->main) {
    DestroyAllWindows();
    std::lock_guard lock(Main().mutex);
    dropped.swap(Main().posted);
    Main().queue = 0;
  }
  RemoveHandle(hmq);
  {
    std::lock_guard lock(q->mutex);
    for (const QMSG& m : q->msgs) dropped.push_back(m);
    q->msgs.clear();
  }
  DroppedAll(dropped);
  if (t_hmq == hmq) t_hmq = 0;
  return TRUE;
}

HMQ WinQueryQueueOfThread() {
  return t_hmq;
}

namespace {

bool MatchFilter(const QMSG& m, HWND filter, ULONG first, ULONG last) {
  if (filter != 0 && m.hwnd != filter) return false;
  if ((first != 0 || last != 0) && (m.msg < first || m.msg > last)) return false;
  return true;
}

bool PopWorker(Queue& q, QMSG* out, HWND filter, ULONG first, ULONG last) {
  for (auto it = q.msgs.begin(); it != q.msgs.end(); ++it) {
    if (it->msg != WM_QUIT && !MatchFilter(*it, filter, first, last)) continue;
    *out = *it;
    q.msgs.erase(it);
    return true;
  }
  return false;
}

}  // namespace

BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG first, ULONG last) {
  if (pqmsg == nullptr || !Find<Anchor>(hab, Kind::Anchor)) return FALSE;
  if (IsGuiThread()) {
    for (;;) {
      ServeCalls();
      if (PopPosted(pqmsg, false, hwndFilter, first, last) || PopPaint(pqmsg))
        return pqmsg->msg != WM_QUIT;
      if (!GuiAlive()) {
        *pqmsg = QMSG{0, WM_QUIT, 0, 0, 0, {0, 0}};
        return FALSE;
      }
      ++g_getMsgDepth;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      --g_getMsgDepth;
    }
  }
  auto q = Find<Queue>(t_hmq, Kind::Queue);
  if (!q) {
    *pqmsg = QMSG{0, WM_QUIT, 0, 0, 0, {0, 0}};
    return FALSE;
  }
  std::unique_lock lock(q->mutex);
  q->arrived.wait(lock, [&] { return PopWorker(*q, pqmsg, hwndFilter, first, last); });
  return pqmsg->msg != WM_QUIT;
}

BOOL WinPeekMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG first, ULONG last, ULONG fl) {
  if (pqmsg == nullptr || !Find<Anchor>(hab, Kind::Anchor)) return FALSE;
  bool got = false;
  if (IsGuiThread()) {
    ++g_getMsgDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --g_getMsgDepth;
    ServeCalls();
    got = PopPosted(pqmsg, false, hwndFilter, first, last) || PopPaint(pqmsg);
    if (got && !(fl & PM_REMOVE)) {
      if (pqmsg->msg == WM_PAINT && pqmsg->hwnd != 0 && WindowNeedsPaint(pqmsg->hwnd)) {
        SchedulePaint(pqmsg->hwnd);
      } else {
        std::lock_guard lock(Main().mutex);
        Main().posted.push_front(*pqmsg);
      }
    }
    return got ? TRUE : FALSE;
  }
  auto q = Find<Queue>(t_hmq, Kind::Queue);
  if (!q) return FALSE;
  std::lock_guard lock(q->mutex);
  got = PopWorker(*q, pqmsg, hwndFilter, first, last);
  if (got && !(fl & PM_REMOVE)) q->msgs.push_front(*pqmsg);
  return got ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB /*hab*/, const QMSG* pqmsg) {
  if (pqmsg == nullptr || pqmsg->hwnd == 0 || !IsGuiThread()) return 0;
  auto w = GetWindow(pqmsg->hwnd);
  if (!w) {  // the window went away after the message was posted
    Dropped(*pqmsg);
    return 0;
  }
  if (pqmsg->msg == WM_PAINT) {
    if (!WindowNeedsPaint(pqmsg->hwnd)) return 0;
    const QRegion asked = w->invalid;
    MRESULT r = SendDirect(w, WM_PAINT, pqmsg->mp1, pqmsg->mp2);
    // A procedure that leaves the region invalid would be asked again at once, for ever; what it
    // invalidated anew while painting still counts.
    if (auto still = GetWindow(pqmsg->hwnd)) still->invalid -= asked;
    return r;
  }
  return SendDirect(w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto q = Find<Queue>(hmq, Kind::Queue);
  if (!q) return FALSE;
  const QMSG m{0, msg, mp1, mp2, DosQuerySysMilliseconds(), {0, 0}};
  if (q->main) {
    {
      std::lock_guard lock(Main().mutex);
      if (!Main().alive) return FALSE;
      Main().posted.push_back(m);
    }
    WakeGui();
    return TRUE;
  }
  {
    std::lock_guard lock(q->mutex);
    q->msgs.push_back(m);
  }
  q->arrived.notify_all();
  return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hwnd == 0) {
    HMQ q = t_hmq != 0 ? t_hmq : Main().queue;
    return WinPostQueueMsg(q, msg, mp1, mp2);
  }
  if (!FindHandle(hwnd, Kind::Window)) return FALSE;
  if (msg == WM_PAINT) {
    if (IsGuiThread())
      InvalidateForPost(hwnd);
    else
      Defer([hwnd] { InvalidateForPost(hwnd); });
    return TRUE;
  }
  {
    std::lock_guard lock(Main().mutex);
    if (!Main().alive) return FALSE;
    Main().posted.push_back(QMSG{hwnd, msg, mp1, mp2, DosQuerySysMilliseconds(), {0, 0}});
  }
  WakeGui();
  return TRUE;
}

ULONG WinStartTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  return OnGui<ULONG>(
      [&]() -> ULONG {
        auto w = GetWindow(hwnd);
        if (!w) return 0;
        QTimer*& timer = g_timers[{hwnd, idTimer}];
        if (timer == nullptr) {
          timer = new QTimer;
          QObject::connect(timer, &QTimer::timeout, [hwnd, idTimer] {
            if (!TimerWaiting(hwnd, idTimer)) WinPostMsg(hwnd, WM_TIMER, MPFROMLONG(idTimer), 0);
          });
        }
        timer->start(static_cast<int>(std::clamp<ULONG>(dtTimeout, 1, 0x7fffffff)));
        return idTimer;
      },
      0);
}

BOOL WinStopTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        const auto it = g_timers.find({hwnd, idTimer});
        if (it == g_timers.end()) return FALSE;
        it->second->stop();
        it->second->deleteLater();
        g_timers.erase(it);
        // Nothing of it arrives after it has stopped.
        std::lock_guard lock(Main().mutex);
        std::erase_if(Main().posted, [&](const QMSG& m) {
          return m.msg == WM_TIMER && m.hwnd == hwnd && LONGFROMMP(m.mp1) == idTimer;
        });
        return TRUE;
      },
      FALSE);
}

BOOL WinSetDropHandler(ULONG msg, PFNDROP pfnDrop) {
  std::lock_guard lock(Drops().mutex);
  if (pfnDrop == nullptr)
    Drops().byMsg.erase(msg);
  else
    Drops().byMsg[msg] = pfnDrop;
  return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!IsGuiThread()) {
    if (!FindHandle(hwnd, Kind::Window)) return 0;
    MRESULT r = 0;
    RunOnGui([&] {
      if (auto w = GetWindow(hwnd)) r = SendDirect(w, msg, mp1, mp2);
    });
    return r;
  }
  auto w = GetWindow(hwnd);
  if (!w) return 0;
  return SendDirect(w, msg, mp1, mp2);
}

namespace devodid::pm {

MRESULT SendDirect(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (g_sendDepth >= kMaxSendDepth) return 0;  // a loop of sends: refuse rather than overflow
  ++g_sendDepth;
  g_running.push_back(w->hwnd);
  MRESULT r = 0;
  switch (w->kind) {
    case WKind::Client:
    case WKind::Dialog:
      r = w->proc != nullptr ? w->proc(w->hwnd, msg, mp1, mp2)
                             : WinDefWindowProc(w->hwnd, msg, mp1, mp2);
      break;
    case WKind::Frame:
      r = FrameProc(w, msg, mp1, mp2);
      break;
    case WKind::Object:
      r = w->help ? HelpProc(w, msg, mp1, mp2) : 0;
      break;
    default:
      r = ControlProc(w, msg, mp1, mp2);
      break;
  }
  g_running.pop_back();
  --g_sendDepth;
  return r;
}

void ServePending() {
  ServeCalls();
  DrainPosted();
}

std::size_t CallsWaiting() {
  std::lock_guard lock(Main().mutex);
  return Main().calls.size();
}

namespace {
std::atomic<Harness*> g_harness{nullptr};
}  // namespace

Harness* CurrentHarness() {
  return g_harness.load(std::memory_order_acquire);
}

void InstallHarness(Harness* harness) {
  g_harness.store(harness, std::memory_order_release);
}

bool MainQueueIdle() {
  if (!g_paintPending.empty()) return false;
  std::lock_guard lock(Main().mutex);
  if (!Main().calls.empty()) return false;
  for (const auto& m : Main().posted)
    if (m.msg != WM_QUIT) return false;
  return true;
}

}  // namespace devodid::pm
