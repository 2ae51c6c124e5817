// Handles, anchor blocks, queues and the three kinds of delivery.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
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

// Each slot's live handle and kind, written under the table's lock, read without it: a thread
// that only asks whether a handle lives (a send from a worker) leaves the lock to the others.
std::atomic<std::uint32_t> g_liveHandle[0x10000];
std::atomic<Kind> g_liveKind[0x10000];

std::size_t SlotOf(ULONG h) {
  return static_cast<std::size_t>((h & 0xFFFF) - 1) & 0xFFFF;
}

}  // namespace

ULONG AddHandle(Kind kind, std::shared_ptr<Object> obj) {
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  const ULONG h = t.entries.Add(Entry{kind, std::move(obj)});
  if (h != 0) {
    g_liveKind[SlotOf(h)].store(kind, std::memory_order_relaxed);
    g_liveHandle[SlotOf(h)].store(h, std::memory_order_release);
  }
  return h;
}

void RemoveHandle(ULONG h) {
  std::shared_ptr<Object> dead;  // released outside the lock
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  if (auto e = t.entries.Remove(h)) {
    dead = std::move(e->obj);
    g_liveHandle[SlotOf(h)].store(0, std::memory_order_release);
  }
}

void RemoveHandles(Kind kind) {
  std::vector<std::shared_ptr<Object>> dead;  // released outside the lock
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  for (auto& live : g_liveHandle) {
    const std::uint32_t h = live.load(std::memory_order_relaxed);
    if (h != 0 && g_liveKind[SlotOf(h)].load(std::memory_order_relaxed) == kind)
      live.store(0, std::memory_order_release);
  }
  t.entries.RemoveIf([&](Entry& e) {
    if (e.kind != kind) return false;
    dead.push_back(std::move(e.obj));
    return true;
  });
}

bool HandleLive(ULONG h, Kind kind) {
  if (h == 0) return false;
  const std::size_t slot = SlotOf(h);
  return g_liveHandle[slot].load(std::memory_order_acquire) == h &&
         g_liveKind[slot].load(std::memory_order_relaxed) == kind;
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

// A call handed to the main thread: a message sent from another thread, a function that its
// thread waits for, or a deferred function. A sent message or a waited function is its thread's
// own mailbox, one cache line reused for every call, so that a send allocates nothing and the
// two threads share no more than that line and the hand-over word; once done is set the main
// thread touches it no more. A deferred call is the main thread's to delete once it has run.
enum class CallKind : std::uint8_t { Send, Waited, Deferred };

struct alignas(64) GuiCall {
  CallKind kind = CallKind::Deferred;
  std::atomic<bool> done{false};
  ULONG msg = 0;
  HWND hwnd = 0;
  MPARAM mp1 = 0, mp2 = 0;
  MRESULT result = 0;
  const std::function<void()>* waitedFn = nullptr;  // the sender's, alive while it waits
  GuiCall* next = nullptr;                          // in the hand-over stack
  std::function<void()> deferredFn;
};

// The main thread's state. Posted messages, calls from other threads and deferred calls all
// wait here; a wake-up event on the dispatcher object makes the main thread look.
struct MainState {
  std::mutex mutex;
  std::condition_variable callDone;
  std::deque<QMSG> posted;
  bool alive = false;  // an application object exists and the main thread serves
  bool wakePending = false;
  std::atomic<int> sleepers{0};  // senders asleep on callDone
  HMQ queue = 0;
  HAB hab = 0;
  std::thread::id thread;
};

// Calls on their way to the main thread: other threads push them onto a stack, newest first, in
// one word whose low bit says that the main thread is looking for calls by itself (ServeCalls),
// so that a sender need not wake it; the main thread takes the whole stack at once into its own
// queue, oldest first. Calls are handed only while the gate is open.
constexpr std::uintptr_t kLooking = 1;
struct alignas(64) Handover {
  std::atomic<std::uintptr_t> word{0};
  std::atomic<std::size_t> count{0};  // calls handed and not yet run
};
struct alignas(64) CallGate {
  std::mutex mutex;
  bool open = false;
};

Handover& Handed() {
  static auto* h = new Handover;
  return *h;
}
CallGate& Gate() {
  static auto* g = new CallGate;
  return *g;
}
std::deque<GuiCall*> g_calls;  // main thread only: taken from the stack, oldest first

void OpenGate() {
  std::lock_guard gate(Gate().mutex);
  Gate().open = true;
}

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

int g_sendDepth = 0;               // main thread only
std::vector<HWND> g_paintPending;  // main thread only
std::vector<HWND> g_running;       // windows whose procedure runs now, innermost last

constexpr int kMaxSendDepth = 200;

void ServeCalls();
void DrainPosted();

int g_getMsgDepth = 0;  // main thread only
int g_modalDepth = 0;   // main thread only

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

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// A thread that waits for its calls tends to send the next one at once (a program writing line
// after line): after serving one, the main thread looks for the next a moment before it goes
// back to its event loop, so that neither side sleeps and needs waking in between; for one slice
// at most, so that painting and input keep their turn.
constexpr auto kNextCallWait = std::chrono::microseconds(50);
constexpr auto kServeSlice = std::chrono::milliseconds(2);
// How long a sender looks for its reply before it sleeps.
constexpr auto kReplyWait = std::chrono::microseconds(200);

// Set when a slice ended with calls still queued: they wait until the event loop has had its
// turn (painting, input, timers), which a zero timer marks. Main thread only.
bool g_yielding = false;

// Moves the handed calls into the main thread's queue, oldest first; the looking bit becomes
// `looking`.
void TakeHanded(bool looking) {
  const std::uintptr_t word = Handed().word.exchange(looking ? kLooking : 0);
  GuiCall* newest = reinterpret_cast<GuiCall*>(word & ~kLooking);
  if (newest == nullptr) return;
  const std::size_t at = g_calls.size();
  for (GuiCall* call = newest; call != nullptr; call = call->next) g_calls.push_back(call);
  std::reverse(g_calls.begin() + static_cast<std::ptrdiff_t>(at), g_calls.end());
}

// Looking stops unless calls came meanwhile; true when it stopped.
bool StopLooking() {
  std::uintptr_t expected = kLooking;
  if (Handed().word.compare_exchange_strong(expected, 0)) return true;
  return expected == 0;
}

void RunCall(GuiCall* call) {
  switch (call->kind) {
    case CallKind::Send:
      if (auto w = GetWindow(call->hwnd))
        call->result = SendDirect(w, call->msg, call->mp1, call->mp2);
      break;
    case CallKind::Waited:
      (*call->waitedFn)();
      break;
    case CallKind::Deferred:
      call->deferredFn();
      break;
  }
}

void ServeCalls() {
  using Clock = std::chrono::steady_clock;
  if (g_yielding) return;
  Clock::time_point sliceEnd{}, lookUntil{};
  bool looking = false;
  for (;;) {
    if (g_calls.empty()) TakeHanded(looking);
    if (!g_calls.empty() && sliceEnd != Clock::time_point{} && Clock::now() >= sliceEnd) {
      // The rest waits for the event loop's next turn.
      if (looking) Handed().word.fetch_and(~kLooking);
      g_yielding = true;
      QTimer::singleShot(0, [] {
        // In the application's own loop the yield ends once its turn of the event loop is over
        // (WinGetMsg): served here, the next slice could follow the last within the same turn.
        if (!g_yielding || (g_getMsgDepth > 0 && g_modalDepth == 0)) return;
        g_yielding = false;
        ServeCalls();
      });
      return;
    }
    if (g_calls.empty()) {
      if (!looking || Clock::now() >= std::min(lookUntil, sliceEnd)) {
        if (!looking || StopLooking()) return;
        continue;
      }
      const auto until = std::min(lookUntil, sliceEnd);
      while (Handed().word.load(std::memory_order_relaxed) == kLooking && Clock::now() < until)
        CpuRelax();
      continue;
    }
    GuiCall* const call = g_calls.front();
    g_calls.pop_front();
    Handed().count.fetch_sub(1, std::memory_order_relaxed);
    // While the call runs (it may run a modal loop of its own) senders wake the main thread.
    if (looking) {
      Handed().word.fetch_and(~kLooking);
      looking = false;
    }
    RunCall(call);
    if (call->kind == CallKind::Deferred) {
      delete call;
      continue;
    }
    const auto now = Clock::now();
    if (sliceEnd == Clock::time_point{}) sliceEnd = now + kServeSlice;
    lookUntil = now + kNextCallWait;
    // Set before the reply: the sender's next call comes while the main thread looks for it.
    if (now < sliceEnd) {
      Handed().word.fetch_or(kLooking);
      looking = true;
    }
    call->done.store(true);
    // A sender that sleeps went to sleep under the lock: taken once, it is surely waiting.
    if (Main().sleepers.load() > 0) {
      { std::lock_guard lock(Main().mutex); }
      Main().callDone.notify_all();
    }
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
  std::deque<QMSG> posted;
  {
    std::lock_guard gate(Gate().mutex);
    Gate().open = false;
  }
  // No call is handed any more: whatever waits is told it is done, without running.
  TakeHanded(false);
  {
    std::lock_guard lock(Main().mutex);
    Main().alive = false;
    for (GuiCall* c : g_calls) {
      if (c->kind == CallKind::Deferred)
        delete c;
      else
        c->done.store(true);
    }
    g_calls.clear();
    Handed().count.store(0);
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

namespace {

// Hands a call to the main thread and wakes it unless it is looking for calls anyway.
bool Hand(GuiCall* call) {
  std::uintptr_t word;
  {
    // The gate stays with the threads that hand calls: the main thread takes it only to close it.
    std::lock_guard gate(Gate().mutex);
    if (!Gate().open) return false;
    Handed().count.fetch_add(1, std::memory_order_relaxed);
    word = Handed().word.load(std::memory_order_relaxed);
    do {
      call->next = reinterpret_cast<GuiCall*>(word & ~kLooking);
    } while (!Handed().word.compare_exchange_weak(
        word, reinterpret_cast<std::uintptr_t>(call) | (word & kLooking)));
  }
  if (!(word & kLooking)) {
    WakeGui();
    devodid::os::WakeMainThreadWait();
  }
  return true;
}

// Hands the thread's mailbox over and waits for the main thread to be done with it.
bool HandAndWait(GuiCall* call) {
  call->done.store(false, std::memory_order_relaxed);
  if (!Hand(call)) return false;
  // The reply often comes within microseconds: looked for first, slept for only if it does not.
  const auto until = std::chrono::steady_clock::now() + kReplyWait;
  while (!call->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
    CpuRelax();
  if (call->done.load(std::memory_order_acquire)) return true;
  std::unique_lock lock(Main().mutex);
  Main().sleepers.fetch_add(1);
  Main().callDone.wait(lock, [&] { return call->done.load(); });
  Main().sleepers.fetch_sub(1);
  return true;
}

thread_local GuiCall t_mailbox;

}  // namespace

bool RunOnGui(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return true;
  }
  t_mailbox.kind = CallKind::Waited;
  t_mailbox.waitedFn = &fn;
  return HandAndWait(&t_mailbox);
}

MRESULT SendFromWorker(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  GuiCall& call = t_mailbox;
  call.kind = CallKind::Send;
  call.hwnd = hwnd;
  call.msg = msg;
  call.mp1 = mp1;
  call.mp2 = mp2;
  call.result = 0;
  return HandAndWait(&call) ? call.result : 0;
}

void Defer(std::function<void()> fn) {
  auto* call = new GuiCall;
  call->deferredFn = std::move(fn);
  if (!Hand(call)) delete call;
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
    g_yielding = false;  // a zero timer of an earlier application object never came
    devodid::os::SetMainThreadHere();
    // A semaphore wait runs no event loop to end a yield, and what it waits for may depend on
    // the calls.
    devodid::os::SetMainThreadServer([] {
      if (!IsGuiThread()) return;
      g_yielding = false;
      ServeCalls();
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
    {
      std::lock_guard lock(Main().mutex);
      Main().alive = true;
      Main().thread = std::this_thread::get_id();
      Main().hab = t_hab;
    }
    OpenGate();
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
    {
      std::lock_guard lock(Main().mutex);
      Main().queue = t_hmq;
      Main().alive = true;
    }
    OpenGate();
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
      g_yielding = false;  // the event loop has had its turn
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
    // A window that is gone is refused at once, without waiting for the main thread.
    if (!HandleLive(hwnd, Kind::Window)) return 0;
    return SendFromWorker(hwnd, msg, mp1, mp2);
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
  return Handed().count.load();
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
  if (Handed().count.load() != 0) return false;
  std::lock_guard lock(Main().mutex);
  for (const auto& m : Main().posted)
    if (m.msg != WM_QUIT) return false;
  return true;
}

}  // namespace devodid::pm
