#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/dos.h"
#include "platform/pm.h"
#include "platform/testing/testing.h"
#include "tests/gui_test.h"

namespace {

constexpr ULONG UM_PING = WM_USER + 1;
constexpr ULONG UM_ECHO = WM_USER + 2;
constexpr ULONG UM_NESTED = WM_USER + 3;

struct Seen {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{hwnd " << std::hex << s.hwnd << ", msg " << s.msg << ", mp1 " << s.mp1 << std::dec
      << "}";
}

std::vector<Seen> g_seen;
std::vector<USHORT> g_charFlags;
std::thread::id g_mainThread;
bool g_record = true;

// Records what it gets; answers UM_ECHO with mp1 + 1 and nests a send for UM_NESTED.
MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const bool interesting = msg == WM_CREATE || msg == WM_DESTROY || msg == WM_PAINT ||
                           msg == WM_SIZE || msg == WM_CHAR || msg == WM_CONTROL ||
                           msg == WM_COMMAND || msg == HM_ERROR || msg == WM_BUTTON1DOWN ||
                           msg == WM_BUTTON1UP || msg == WM_TIMER || msg == WM_MOUSEWHEEL ||
                           msg == WM_MOUSELEAVE || msg >= WM_USER;
  MPARAM shown = msg == WM_SIZE ? mp2 : mp1;
  if (msg == WM_MOUSEWHEEL) shown = mp1 ^ (static_cast<MPARAM>(SHORT1FROMMP(mp2)) << 32);
  if (msg == WM_MINMAXFRAME) shown = static_cast<const SWP*>(PVOIDFROMMP(mp1))->fl;
  if (msg == WM_CHAR) {
    g_charFlags.push_back(SHORT1FROMMP(mp1));
    shown = mp2;  // character and virtual key
  }
  if (g_record && (interesting || msg == WM_MINMAXFRAME)) g_seen.push_back({hwnd, msg, shown});
  switch (msg) {
    case UM_ECHO:
      EXPECT_EQ(std::this_thread::get_id(), g_mainThread);
      return mp1 + 1;
    case UM_NESTED:
      // Re-entrant: the inner send is handled before this one goes on.
      WinSendMsg(hwnd, UM_PING, 7, 0);
      return WinSendMsg(hwnd, UM_ECHO, 10, 0);
    case WM_PAINT: {
      RECTL r;
      HPS hps = WinBeginPaint(hwnd, 0, &r);
      WinFillRect(hps, &r, CLR_DARKGREEN);
      WinEndPaint(hps);
      return 0;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Dialog: an entry field, two buttons; Accept copies the text and dismisses with 5.
constexpr DLGTITEM kItems[] = {
    {WC_STATIC, "Name:", WS_VISIBLE | SS_TEXT, 0, 4, 40, 30, 8},
    {WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL, 8031, 40, 40, 100, 8},
    {WC_BUTTON, "~Accept", WS_VISIBLE | WS_TABSTOP, 11030, 10, 8, 40, 13},
    {WC_BUTTON, "~Cancel", WS_VISIBLE | WS_TABSTOP, 11020, 90, 8, 40, 13},
};
constexpr DLGTEMPLATE kDialog{4242, "Test dialog", FCF_TITLEBAR, FS_DLGBORDER, 20,
                              20,   160,           70,           kItems,       4};
char g_dialogText[64];
void* g_dialogParam = nullptr;

MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      g_dialogParam = PVOIDFROMMP(mp2);
      WinSendDlgItemMsg(hwnd, 8031, EM_SETTEXTLIMIT, MPFROMSHORT(10), 0);
      return FALSE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == 11030) {
        WinQueryDlgItemText(hwnd, 8031, sizeof g_dialogText, g_dialogText);
        WinDismissDlg(hwnd, 5);
      } else if (SHORT1FROMMP(mp1) == 11020) {
        WinDismissDlg(hwnd, 1);
      }
      return 0;  // everything else, Escape's cancel command too, is ignored
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

std::string WindowTextOf(HWND hwnd) {
  std::string text(static_cast<std::size_t>(WinQueryWindowTextLength(hwnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data())));
  return text;
}

// The window's picture as WinQueryWindowPng gives it, read back by a standard reader (0 x 0 when
// there is none).
ImageFile PngOf(HWND hwnd) {
  std::string png;
  if (!WinQueryWindowPng(hwnd, &png)) return {};
  const auto path = std::filesystem::temp_directory_path() /
                    ("platform-picture-" + std::to_string(::getpid()) + ".png");
  std::ofstream(path, std::ios::binary) << png;
  ImageFile image = TestReadImageFile(path.string());
  std::filesystem::remove(path);
  return image;
}

class Platform : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    g_mainThread = std::this_thread::get_id();
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hab_, 0u);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "test_rec", RecorderProc, CS_SIZEREDRAW, 4));
    g_seen.clear();
    g_record = true;
  }
  void TearDown() override {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    WindowTest::TearDown();
  }
  // A shown frame with a client of the recording class; returns the client.
  HWND Framed(ULONG flags, LONG cx = 200, LONG cy = 150, HWND* frame = nullptr) {
    FRAMECDATA fc{sizeof(FRAMECDATA), flags, 0, 100};
    HWND f = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 100, &fc,
                             nullptr);
    HWND c = WinCreateWindow(f, "test_rec", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, FID_CLIENT,
                             nullptr, nullptr);
    WinSetWindowPos(f, HWND_TOP, 10, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    if (frame != nullptr) *frame = f;
    return c;
  }
  std::vector<Seen> Without(ULONG msg) {
    std::vector<Seen> out;
    for (const auto& s : g_seen)
      if (s.msg != msg) out.push_back(s);
    return out;
  }
  std::vector<Seen> SeenOf(ULONG msg) {
    std::vector<Seen> out;
    for (const auto& s : g_seen)
      if (s.msg == msg) out.push_back(s);
    return out;
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(Platform, SendRunsAtOnceAndReentrantlyPostsQueueInOrder) {
  HWND c = Framed(FCF_TITLEBAR);
  TestProcessEvents();
  g_seen.clear();
  WinPostMsg(c, UM_PING, 1, 0);
  WinPostMsg(c, UM_PING, 2, 0);
  EXPECT_EQ(WinSendMsg(c, UM_NESTED, 0, 0), 11u);
  WinPostMsg(c, UM_PING, 3, 0);
  // The sends ran during the call; the posts wait for the loop and come in order.
  const std::vector<Seen> atOnce = {{c, UM_NESTED, 0}, {c, UM_PING, 7}, {c, UM_ECHO, 10}};
  EXPECT_EQ(g_seen, atOnce);
  TestProcessEvents();
  const std::vector<Seen> all = {{c, UM_NESTED, 0}, {c, UM_PING, 7}, {c, UM_ECHO, 10},
                                 {c, UM_PING, 1},   {c, UM_PING, 2}, {c, UM_PING, 3}};
  EXPECT_EQ(g_seen, all);
}

TEST_F(Platform, MainLoopDispatchesInOrderAndEndsOnQuit) {
  HWND c = Framed(FCF_TITLEBAR);
  WinPostMsg(c, UM_PING, 1, 0);
  WinPostMsg(c, UM_PING, 2, 0);
  WinSendMsg(c, WM_CLOSE, 0, 0);  // left to the default: posts WM_QUIT
  WinPostMsg(c, UM_PING, 3, 0);
  QMSG q;
  int n = 0;
  while (WinGetMsg(hab_, &q, 0, 0, 0) && n++ < 100) WinDispatchMsg(hab_, &q);
  EXPECT_EQ(q.msg, WM_QUIT);
  std::vector<MPARAM> pings;
  for (const auto& s : SeenOf(UM_PING)) pings.push_back(s.mp1);
  EXPECT_EQ(pings, (std::vector<MPARAM>{1, 2}));  // 3 was posted after WM_QUIT
}

TEST_F(Platform, CrossThreadSendBlocksUntilHandledAndReturnsTheResult) {
  HWND c = Framed(FCF_TITLEBAR);
  std::atomic<bool> done{false};
  MRESULT result = 0;
  std::thread worker([&] {
    result = WinSendMsg(c, UM_ECHO, 41, 0);
    done = true;
  });
  ASSERT_TRUE(TestWaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(result, 42u);
  EXPECT_EQ(SeenOf(UM_ECHO).size(), 1u);
}

TEST_F(Platform, SendsAndPostsFromManyWorkersKeepEachThreadsOrder) {
  HWND c = Framed(FCF_TITLEBAR);
  constexpr int kWorkers = 4, kEach = 5000;
  // Each worker's sends and its posts, in the order the window got them (sent messages go before
  // posted ones, as they always have), and the sends' results.
  struct Order {
    std::vector<std::vector<int>> sent{kWorkers}, posted{kWorkers};
  } got;
  std::vector<char> resultsRight(kWorkers, 1);
  struct Ordered {
    static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
      if (msg == UM_PING || msg == UM_ECHO) {
        auto* order = static_cast<Order*>(WinQueryWindowPtr(hwnd, 0));
        (msg == UM_PING ? order->sent : order->posted)[SHORT1FROMMP(mp2)].push_back(
            static_cast<int>(mp1));
        return mp1 + 1;
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
  };
  ASSERT_TRUE(WinRegisterClass(hab_, "test_ordered", Ordered::Proc, 0, 4));
  const HWND target =
      WinCreateWindow(c, "test_ordered", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 7, nullptr, nullptr);
  ASSERT_TRUE(WinSetWindowPtr(target, 0, &got));
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        WinPostMsg(target, UM_ECHO, static_cast<MPARAM>(i), MPFROMSHORT(w));
        if (WinSendMsg(target, UM_PING, static_cast<MPARAM>(i), MPFROMSHORT(w)) !=
            static_cast<MRESULT>(i + 1))
          resultsRight[w] = 0;
      }
      ++finished;
    });
  ASSERT_TRUE(TestWaitUntil([&] { return finished.load() == kWorkers; }, 60000));
  for (std::thread& t : workers) t.join();
  TestProcessEvents();
  std::vector<int> expected(kEach);
  for (int i = 0; i < kEach; ++i) expected[i] = i;
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_TRUE(resultsRight[w]) << w;
    EXPECT_EQ(got.sent[w], expected) << w;
    EXPECT_EQ(got.posted[w], expected) << w;
  }
}

TEST_F(Platform, QueuePostsReachAWorkerInOrder) {
  std::atomic<HMQ> workerQueue{0};
  std::vector<ULONG> got;
  std::thread worker([&] {
    HAB hab = WinInitialize(0);
    workerQueue = WinCreateMsgQueue(hab, 0);
    QMSG q;
    while (WinGetMsg(hab, &q, 0, 0, 0)) got.push_back(static_cast<ULONG>(q.mp1));
    WinDestroyMsgQueue(workerQueue);
    WinTerminate(hab);
  });
  ASSERT_TRUE(WaitUntil([&] { return workerQueue != 0; }));
  for (ULONG i = 1; i <= 3; ++i) EXPECT_TRUE(WinPostQueueMsg(workerQueue, UM_PING, i, 0));
  EXPECT_TRUE(WinPostQueueMsg(workerQueue, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_EQ(got, (std::vector<ULONG>{1, 2, 3}));
  EXPECT_FALSE(WinPostQueueMsg(workerQueue, UM_PING, 4, 0));  // the queue is gone
}

// A worker that starts up as a runner does: its own queue, then it finds its window by title and
// sends to it, which the main thread has to serve wherever it waits, and then clears the semaphore.
struct Starter {
  std::uint32_t sem = 0;
  std::atomic<MRESULT> echoed{0};
  std::atomic<HMQ> queue{0};
  std::atomic<bool> ended{false};
};
Starter* g_starter = nullptr;

HWND FrameTitled(const char* title) {
  HWND found = 0;
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  char text[80];
  while (HWND h = WinGetNextWindow(e)) {
    WinQueryWindowText(h, sizeof text, text);
    if (std::strcmp(text, title) == 0) {
      found = h;
      break;
    }
  }
  WinEndEnumWindows(e);
  return found;
}

void StarterThread() {
  Starter& s = *g_starter;
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, -1, 0);
  s.queue = hmq;
  s.echoed = WinSendMsg(WinWindowFromID(FrameTitled("Running: start"), FID_CLIENT), UM_ECHO, 41, 0);
  DosSemClear(&s.sem);
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0) && q.msg != UM_PING) {
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  s.ended = true;
  DosExit(EXIT_THREAD, 0);
}

TEST_F(Platform, ANewThreadIsServedWhileTheMainThreadWaitsOnASemaphore) {
  HWND frame;
  Framed(FCF_TITLEBAR, 200, 150, &frame);
  WinSetWindowText(frame, "Running: start");
  Starter s;
  g_starter = &s;
  ASSERT_EQ(DosSemSet(&s.sem), NO_ERROR);
  ASSERT_EQ(DosCreateThread(StarterThread, nullptr, nullptr), NO_ERROR);
  const ULONG t0 = DosQuerySysMilliseconds();
  EXPECT_EQ(DosSemWait(&s.sem, 10000), NO_ERROR);
  EXPECT_LT(DosQuerySysMilliseconds() - t0, 1000u);
  EXPECT_EQ(s.echoed.load(), 42u);
  const HMQ hmq = s.queue;
  ASSERT_NE(hmq, 0u);
  EXPECT_TRUE(WinPostQueueMsg(hmq, UM_PING, 0, 0));
  EXPECT_TRUE(TestWaitUntil([&] { return s.ended.load(); })) << "the thread did not end";
  EXPECT_FALSE(WinPostQueueMsg(hmq, UM_PING, 0, 0));
}

TEST_F(Platform, ATimedSemaphoreWaitServesAndStillEndsOnTime) {
  HWND c = Framed(FCF_TITLEBAR);
  TestProcessEvents();
  g_seen.clear();
  std::uint32_t sem = 1;
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) WinSendMsg(c, UM_ECHO, 1, 0);
    sent = true;
  });
  const ULONG t0 = DosQuerySysMilliseconds();
  EXPECT_EQ(DosSemWait(&sem, 300), ERROR_SEM_TIMEOUT);
  const ULONG waited = DosQuerySysMilliseconds() - t0;
  EXPECT_GE(waited, 300u);
  EXPECT_LT(waited, 2000u);
  EXPECT_EQ(SeenOf(UM_ECHO).size(), 3u);  // served during the wait
  EXPECT_TRUE(WaitUntil([&] { return sent.load(); }));
  worker.join();
}

TEST_F(Platform, DestroyedWindowIsRefusedAndItsPostsDropped) {
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  int record = 5;
  ASSERT_TRUE(WinSetWindowPtr(c, 0, &record));
  EXPECT_EQ(WinQueryWindowPtr(c, 0), &record);
  EXPECT_FALSE(WinSetWindowPtr(c, 4, &record));  // beyond the class's window words
  WinPostMsg(c, UM_PING, 1, 0);
  ASSERT_TRUE(WinDestroyWindow(frame));
  TestProcessEvents();
  EXPECT_TRUE(SeenOf(UM_PING).empty());
  ASSERT_EQ(SeenOf(WM_DESTROY).size(), 1u);
  for (HWND gone : {frame, c}) {
    EXPECT_FALSE(WinIsWindow(hab_, gone));
    EXPECT_EQ(WinSendMsg(gone, UM_ECHO, 1, 0), 0u);
    EXPECT_FALSE(WinPostMsg(gone, UM_PING, 1, 0));
    EXPECT_FALSE(WinSetWindowText(gone, "x"));
    EXPECT_EQ(WinQueryWindowPtr(gone, 0), nullptr);
    EXPECT_EQ(WinQueryWindow(gone, QW_PARENT), 0u);
    EXPECT_FALSE(WinDestroyWindow(gone));
  }
  MRESULT fromWorker = 1;
  std::thread([&] { fromWorker = WinSendMsg(c, UM_ECHO, 1, 0); }).join();  // refused, no wait
  EXPECT_EQ(fromWorker, 0u);
  // A new window may take the old slot, never the old handle.
  HWND again = Framed(FCF_TITLEBAR);
  EXPECT_NE(again, c);
  EXPECT_EQ(WinSendMsg(c, UM_ECHO, 1, 0), 0u);
}

std::vector<MPARAM> g_dropped;
void RecordDrop(const QMSG* m) {
  g_dropped.push_back(m->mp1);
}

TEST_F(Platform, PostsThatNeverArriveGoToTheirDropHandler) {
  g_dropped.clear();
  ASSERT_TRUE(WinSetDropHandler(UM_PING, RecordDrop));
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  HWND stays = Framed(FCF_TITLEBAR);
  WinPostMsg(c, UM_PING, 1, 0);
  WinPostMsg(c, UM_ECHO, 2, 0);      // no handler: dropped silently
  WinPostMsg(stays, UM_PING, 3, 0);  // delivered: no drop
  WinDestroyWindow(frame);
  TestProcessEvents();
  EXPECT_EQ(g_dropped, std::vector<MPARAM>{1});
  EXPECT_EQ(SeenOf(UM_PING), (std::vector<Seen>{{stays, UM_PING, 3}}));
  // Still queued when the queue goes: dropped too. A worker's queue likewise.
  WinPostMsg(stays, UM_PING, 4, 0);
  WinDestroyMsgQueue(hmq_);
  std::thread([] {
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinPostQueueMsg(hmq, UM_PING, 5, 0);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }).join();
  hmq_ = WinCreateMsgQueue(hab_, 0);
  EXPECT_EQ(g_dropped, (std::vector<MPARAM>{1, 4, 5}));
  WinSetDropHandler(UM_PING, nullptr);
  WinPostMsg(Framed(FCF_TITLEBAR), UM_PING, 6, 0);
  WinDestroyMsgQueue(hmq_);
  hmq_ = WinCreateMsgQueue(hab_, 0);
  EXPECT_EQ(g_dropped.size(), 3u);
}

TEST_F(Platform, ManyPelsAtOnceLandAsSinglePelsDo) {
  HWND c = Framed(FCF_TITLEBAR, 200, 150);
  TestProcessEvents();
  RECTL size{};
  WinQueryWindowRect(c, &size);
  const LONG w = size.xRight, h = size.yTop;
  // Inside, on every edge, just outside every edge, and far out where 32 bits end.
  const std::vector<POINTL> pts = {{5, 5},         {0, 0},
                                   {w - 1, h - 1}, {0, h - 1},
                                   {w - 1, 0},     {-1, 3},
                                   {3, -1},        {w, 3},
                                   {3, h},         {INT32_MIN, 0},
                                   {0, INT32_MIN}, {INT32_MAX, 1},
                                   {1, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  auto image = [&] {
    std::vector<LONG> px;
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) px.push_back(TestPixel(c, x, y));
    return px;
  };
  auto clear = [&](HPS hps) {
    WinFillRect(hps, &size, CLR_DARKGREEN);
    GpiSetColor(hps, CLR_YELLOW);
  };
  HPS hps = WinGetPS(c);
  clear(hps);
  for (const POINTL& p : pts) GpiSetPel(hps, &p);
  const std::vector<LONG> single = image();
  clear(hps);
  EXPECT_EQ(GpiSetPels(hps, static_cast<LONG>(pts.size()), pts.data()), GPI_OK);
  EXPECT_EQ(image(), single);
  EXPECT_EQ(TestCountPixels(c, TestColorRGB(CLR_YELLOW)), 5);
  EXPECT_EQ(GpiSetPels(hps, 0, pts.data()), GPI_OK);
  EXPECT_EQ(GpiSetPels(hps, -1, pts.data()), GPI_ERROR);
  WinReleasePS(hps);
  EXPECT_EQ(GpiSetPels(hps, 1, pts.data()), GPI_ERROR);
  // While painting, only the invalid part takes pels.
  const RECTL corner{0, 0, 10, 10};
  WinInvalidateRect(c, &corner, FALSE);
  HPS paint = WinBeginPaint(c, 0, nullptr);
  GpiSetColor(paint, CLR_RED);
  const POINTL both[] = {{5, 5}, {50, 50}};
  GpiSetPels(paint, 2, both);
  WinEndPaint(paint);
  EXPECT_EQ(TestPixel(c, 5, 5), TestColorRGB(CLR_RED));
  EXPECT_EQ(TestPixel(c, 50, 50), TestColorRGB(CLR_DARKGREEN));
}

TEST_F(Platform, ChildFrameHandsMessagesOnAndShutDownDestroysParentsFirst) {
  HWND c = Framed(FCF_TITLEBAR | FCF_SYSMENU, 300, 300);
  FRAMECDATA thin{sizeof(FRAMECDATA), FCF_BORDER, 0, 0};
  HWND inner = WinCreateWindow(c, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 0, &thin, nullptr);
  HWND innerClient = WinCreateWindow(inner, "test_rec", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP,
                                     FID_CLIENT, nullptr, nullptr);
  WinSetWindowPos(inner, HWND_TOP, 45, 100, 200, 156, 0x8b);
  HWND child = WinCreateWindow(c, "test_rec", nullptr, WS_VISIBLE, 5, 5, 20, 20, c, HWND_BOTTOM, 5,
                               nullptr, nullptr);
  RECTL r;
  WinQueryWindowRect(innerClient, &r);
  EXPECT_EQ(r.xRight, 198);  // a thin border of one pel all round
  EXPECT_EQ(r.yTop, 154);
  g_seen.clear();
  // Posted to the inner frame, the application message reaches its client.
  WinPostMsg(inner, UM_PING, 9, 0);
  TestProcessEvents();
  WinDestroyMsgQueue(hmq_);  // destroys every window left, each parent before its children
  const std::vector<Seen> expected = {{innerClient, UM_PING, 9},
                                      {c, WM_DESTROY, 0},
                                      {innerClient, WM_DESTROY, 0},
                                      {child, WM_DESTROY, 0}};
  EXPECT_EQ(Without(WM_PAINT), expected);
  EXPECT_FALSE(WinIsWindow(hab_, c));
  hmq_ = WinCreateMsgQueue(hab_, 0);
}

TEST_F(Platform, FrameGivesItsClientTheCreationDataAndTheInnerRectangle) {
  int data = 0;
  FRAMECDATA fc{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_DLGBORDER | FCF_MINBUTTON, 0, 0};
  HWND f =
      WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 7, &fc, nullptr);
  HWND c = WinCreateWindow(f, "test_rec", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, FID_CLIENT, &data,
                           nullptr);
  ASSERT_EQ(SeenOf(WM_CREATE).size(), 1u);
  EXPECT_EQ(SeenOf(WM_CREATE)[0].mp1, MPFROMP(&data));
  EXPECT_FALSE(WinIsWindowVisible(f));
  ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 30, 40, 300, 200, 0x8b));
  EXPECT_TRUE(WinIsWindowVisible(c));
  EXPECT_EQ(WinWindowFromID(f, FID_CLIENT), c);
  EXPECT_EQ(WinQueryWindow(c, QW_PARENT), f);
  EXPECT_EQ(WinQueryWindow(f, QW_PARENT), HWND_DESKTOP);
  RECTL fr, cr;
  WinQueryWindowRect(f, &fr);
  WinQueryWindowRect(c, &cr);
  EXPECT_EQ(fr.xRight, 300);
  EXPECT_EQ(fr.yTop, 200);
  const LONG title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
  EXPECT_GT(title, 0);
  EXPECT_EQ(cr.xRight, 300 - 2 * 2);
  EXPECT_EQ(cr.yTop, 200 - 2 * 2 - title);
  const auto sizes = SeenOf(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().mp1,
            MPFROM2SHORT(static_cast<USHORT>(cr.xRight), static_cast<USHORT>(cr.yTop)));
  // Application messages and commands sent to the frame reach the client.
  EXPECT_EQ(WinSendMsg(f, UM_ECHO, 1, 0), 2u);
  WinSendMsg(f, WM_COMMAND, MPFROMSHORT(11014), 0);
  EXPECT_EQ(SeenOf(WM_COMMAND).size(), 1u);
  // Client points map to the desktop through the frame.
  POINTL p{0, 0};
  ASSERT_TRUE(WinMapWindowPoints(c, HWND_DESKTOP, &p, 1));
  EXPECT_EQ(p.x, 32);
  EXPECT_EQ(p.y, 42);
  EXPECT_TRUE(WinSetWindowText(f, "A title that is rather long, longer than the buffer"));
  char buf[8];
  EXPECT_EQ(WinQueryWindowText(f, sizeof buf, buf), 7);
  EXPECT_STREQ(buf, "A title");
}

TEST_F(Platform, UserResizeReachesTheClientAsWmSize) {
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR | FCF_SIZEBORDER, 200, 150, &frame);
  TestProcessEvents();
  g_seen.clear();
  TestUserResize(frame, 260, 190);
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
  EXPECT_EQ(swp.cx, 260);
  EXPECT_EQ(swp.cy, 190);
  RECTL r;
  WinQueryWindowRect(c, &r);
  const std::vector<Seen> expected = {
      {c, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(r.xRight), static_cast<USHORT>(r.yTop))},
      {c, WM_PAINT, 0}};
  EXPECT_EQ(g_seen, expected);  // and the new size is painted, once
  EXPECT_EQ(r.xRight, 260 - 4);
}

TEST_F(Platform, ResizingKeepsTheImageAtTheBottomLeftUntilRepainted) {
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR | FCF_SIZEBORDER, 200, 150, &frame);
  TestProcessEvents();  // painted dark green
  HPS hps = WinGetPS(c);
  GpiSetColor(hps, CLR_RED);
  const POINTL nearOrigin{3, 2}, inside{150, 100};
  GpiSetPel(hps, &nearOrigin);
  GpiSetPel(hps, &inside);
  WinReleasePS(hps);
  const LONG red = TestColorRGB(CLR_RED);
  // Larger: the old pels stay where they were from the bottom left, the new area is white.
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 260, 190, SWP_SIZE);
  EXPECT_EQ(TestPixel(c, 3, 2), red);
  EXPECT_EQ(TestPixel(c, 150, 100), red);
  EXPECT_EQ(TestPixel(c, 4, 2), TestColorRGB(CLR_DARKGREEN));
  RECTL r;
  WinQueryWindowRect(c, &r);
  EXPECT_EQ(TestPixel(c, r.xRight - 1, r.yTop - 1), TestColorRGB(CLR_WHITE));
  // Smaller: what still fits stays.
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 100, 80, SWP_SIZE);
  EXPECT_EQ(TestPixel(c, 3, 2), red);
  EXPECT_EQ(TestPixel(c, 4, 2), TestColorRGB(CLR_DARKGREEN));
}

TEST_F(Platform, PaintOnlyWhenInvalid) {
  HWND c = Framed(FCF_TITLEBAR);
  TestProcessEvents();
  EXPECT_EQ(SeenOf(WM_PAINT).size(), 1u);  // shown once
  TestProcessEvents();
  EXPECT_EQ(SeenOf(WM_PAINT).size(), 1u);  // nothing new: no paint
  RECTL r{0, 0, 10, 10};
  WinInvalidateRect(c, &r, FALSE);
  WinInvalidateRect(c, &r, FALSE);
  TestProcessEvents();
  EXPECT_EQ(SeenOf(WM_PAINT).size(), 2u);  // two invalidations before the loop: one paint
  WinPostMsg(c, WM_PAINT, 0, 0);
  TestProcessEvents();
  EXPECT_EQ(SeenOf(WM_PAINT).size(), 3u);
  EXPECT_EQ(TestPixel(c, 5, 5), TestColorRGB(CLR_DARKGREEN));
}

// Also where the desktop gives no minimised window back and the frame is hidden instead: the
// client sees the same.
TEST_F(Platform, MinimiseAndRestoreTellTheClientAndRestoreRepaints) {
  for (const bool desktopPlaces : {false, true}) {
    SCOPED_TRACE(desktopPlaces ? "hidden in place of minimised" : "minimised");
    TestSetDesktopPlacesWindows(desktopPlaces);
    HWND frame;
    HWND c = Framed(FCF_TITLEBAR | FCF_MINBUTTON, 200, 150, &frame);
    TestProcessEvents();
    g_seen.clear();
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    TestProcessEvents();
    EXPECT_FALSE(TestOnScreen(frame));
    EXPECT_TRUE(WinIsWindowVisible(frame));
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    TestProcessEvents();
    EXPECT_TRUE(TestOnScreen(frame));
    const std::vector<Seen> expected = {
        {c, WM_MINMAXFRAME, SWP_MINIMIZE}, {c, WM_MINMAXFRAME, SWP_RESTORE}, {c, WM_PAINT, 0}};
    EXPECT_EQ(g_seen, expected);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.cx, 200);
    EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
    WinDestroyWindow(frame);
  }
  TestSetDesktopPlacesWindows(false);
}

TEST_F(Platform, ModalLoopsOfTheMainThreadServeWorkers) {
  ASSERT_TRUE(WinAddDlgTemplate(&kDialog));
  HWND frame;
  Framed(FCF_TITLEBAR, 200, 150, &frame);
  WinSetWindowText(frame, "Running: modal");
  TestScriptMessageBoxes(false);
  struct Case {
    const char* name;
    std::function<void()> run;   // on the main thread: stays in a modal loop until ended
    std::function<bool()> open;  // from the worker: the loop runs
    std::function<void()> end;   // from the worker
  };
  const Case cases[] = {
      {"message box",
       [] { WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "text", "caption", 0, MB_OK); },
       [] { return !TestOpenMessageBoxButtons().empty(); },
       [] { TestAnswerOpenMessageBox(MBID_OK); }},
      {"dialog", [] { WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 4242, nullptr); },
       [] { return FrameTitled("Test dialog") != 0; },
       [] { WinDismissDlg(FrameTitled("Test dialog"), 1); }},
  };
  for (const Case& k : cases) {
    Watchdog dog(10000, k.name);
    std::atomic<MRESULT> echoed{0};
    std::thread worker([&] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      if (TestWaitUntil(k.open))
        echoed =
            WinSendMsg(WinWindowFromID(FrameTitled("Running: modal"), FID_CLIENT), UM_ECHO, 41, 0);
      k.end();
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    const ULONG t0 = DosQuerySysMilliseconds();
    k.run();
    EXPECT_LT(DosQuerySysMilliseconds() - t0, 1000u) << k.name;
    worker.join();
    EXPECT_EQ(echoed.load(), 42u) << k.name;
  }
}

TEST_F(Platform, DrawingFromAnotherThreadLandsOnTheImage) {
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  TestProcessEvents();
  HPS hps = WinGetPS(c);
  ASSERT_NE(hps, 0u);
  std::thread drawer([hps] {
    RECTL all{0, 0, 40, 30};
    WinFillRect(hps, &all, CLR_BLACK);
    RECTL bottom{0, 0, 10, 5};  // bottom-left origin: rows 0..4 from the bottom
    WinFillRect(hps, &bottom, CLR_YELLOW);
    GpiSetColor(hps, CLR_WHITE);
    POINTL a{20, 10}, b{30, 10};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
    POINTL pel{35, 25};
    GpiSetColor(hps, CLR_DARKPINK);
    GpiSetPel(hps, &pel);
    WinReleasePS(hps);
  });
  drawer.join();
  struct Px {
    LONG x, y, clr;
  };
  for (const Px p : {Px{0, 0, CLR_YELLOW}, Px{9, 4, CLR_YELLOW}, Px{9, 5, CLR_BLACK},
                     Px{10, 0, CLR_BLACK}, Px{20, 10, CLR_WHITE}, Px{30, 10, CLR_WHITE},
                     Px{25, 11, CLR_BLACK}, Px{35, 25, CLR_DARKPINK}})
    EXPECT_EQ(TestPixel(c, p.x, p.y), TestColorRGB(p.clr)) << p.x << "," << p.y;
  // A presentation space keeps its image past the window's end.
  HPS late = WinGetPS(c);
  WinDestroyWindow(frame);
  RECTL r{0, 0, 5, 5};
  EXPECT_TRUE(WinFillRect(late, &r, CLR_RED));
  EXPECT_TRUE(WinReleasePS(late));
  EXPECT_FALSE(WinReleasePS(late));
  EXPECT_EQ(WinGetPS(c), 0u);
}

TEST_F(Platform, WorkersOutliveTheirWindowAndTheWindowSystem) {
  HWND frame;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  TestProcessEvents();
  HPS hps = WinGetPS(c);
  std::atomic<bool> stop{false};
  std::atomic<int> draws{0};
  std::thread drawer([&] {
    // Keeps drawing while the window goes away: the image lives until the release.
    for (LONG i = 0; !stop; ++i) {
      RECTL r{i % 190, 0, i % 190 + 10, 10};
      WinFillRect(hps, &r, CLR_YELLOW);
      POINTL p{i % 200, i % 150};
      GpiSetPel(hps, &p);
      ++draws;
    }
    WinReleasePS(hps);
  });
  std::atomic<bool> refused{false};
  std::thread sender([&] {
    // Sends until the window is refused, then once more after the window system has gone.
    while (WinSendMsg(c, UM_ECHO, 1, 0) == 2) {
    }
    refused = true;
  });
  ASSERT_TRUE(TestWaitUntil([&] { return draws > 100 && !SeenOf(UM_ECHO).empty(); }));
  WinDestroyWindow(frame);
  ASSERT_TRUE(TestWaitUntil([&] { return refused.load(); }));
  stop = true;
  drawer.join();
  sender.join();
  // A send queued while the main thread shuts down is answered with 0, not left waiting.
  HWND other = Framed(FCF_TITLEBAR);
  TestProcessEvents();
  std::atomic<bool> answered{false};
  std::thread late([&] {
    EXPECT_EQ(WinSendMsg(other, UM_ECHO, 1, 0), 0u);
    answered = true;
  });
  // Looks without serving, so that the send is still waiting when the window system ends.
  for (const ULONG t0 = DosQuerySysMilliseconds();
       TestCallsWaiting() == 0 && DosQuerySysMilliseconds() - t0 < 5000;)
    std::this_thread::yield();
  EXPECT_EQ(TestCallsWaiting(), 1u);
  WinDestroyMsgQueue(hmq_);
  WinTerminate(hab_);
  late.join();
  EXPECT_TRUE(answered);
  hab_ = WinInitialize(0);
  hmq_ = WinCreateMsgQueue(hab_, 0);
}

TEST_F(Platform, PresentationSpacesEndWithTheWindowSystem) {
  HWND c = Framed(FCF_TITLEBAR);
  TestProcessEvents();
  HPS kept = WinGetPS(c);
  HPS drawn = WinGetPS(c);
  ASSERT_NE(kept, 0u);
  std::atomic<int> draws{0};
  std::atomic<bool> refused{false}, stop{false};
  std::thread drawer([&] {
    // A drawing thread still at work when the application ends is refused from then on.
    const RECTL r{0, 0, 20, 20};
    const POINTL at{5, 5};
    while (!stop) {
      if (!WinFillRect(drawn, &r, CLR_YELLOW) || GpiCharStringAt(drawn, &at, 4, "12.5") != GPI_OK) {
        refused = true;
        return;
      }
      ++draws;
    }
  });
  EXPECT_TRUE(WaitUntil([&] { return draws >= 20 || refused; }));
  EXPECT_GE(draws, 20) << "the drawing thread does not draw";
  WinDestroyMsgQueue(hmq_);
  WinTerminate(hab_);
  WaitUntil([&] { return refused.load(); }, 2000);
  stop = true;
  drawer.join();
  EXPECT_TRUE(refused);
  RECTL r{0, 0, 5, 5};
  EXPECT_FALSE(WinFillRect(kept, &r, CLR_RED));
  EXPECT_FALSE(WinReleasePS(kept));
  EXPECT_FALSE(WinReleasePS(drawn));
  hab_ = WinInitialize(0);
  hmq_ = WinCreateMsgQueue(hab_, 0);
}

TEST_F(Platform, TextBoxAndRightToLeftText) {
  HWND c = Framed(FCF_TITLEBAR, 300, 150);
  TestProcessEvents();
  HPS hps = WinGetPS(c);
  POINTL box[TXTBOX_COUNT];
  ASSERT_TRUE(GpiQueryTextBox(hps, 3, "123", TXTBOX_COUNT, box));
  const LONG width = box[TXTBOX_BOTTOMRIGHT].x;
  EXPECT_GT(width, 0);
  EXPECT_LT(box[TXTBOX_BOTTOMRIGHT].y, 0);
  EXPECT_GT(box[TXTBOX_TOPLEFT].y, 0);
  RECTL all{0, 0, 300, 100};
  WinFillRect(hps, &all, CLR_DARKGREEN);
  GpiSetColor(hps, CLR_YELLOW);
  GpiSetCharDirection(hps, CHDIRN_RIGHTLEFT);
  POINTL at{200, 20};
  GpiCharStringAt(hps, &at, 3, "888");
  WinReleasePS(hps);
  // Everything drawn lies left of the start point, over about the string's width.
  LONG left = 1000, right = -1;
  for (LONG x = 0; x < 300; ++x)
    for (LONG y = 0; y < 100; ++y)
      if (TestPixel(c, x, y) == TestColorRGB(CLR_YELLOW)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_LT(right, 200);
  EXPECT_GE(left, 200 - width - 1);
  EXPECT_LE(left, 200 - width / 2);
}

TEST_F(Platform, TopLevelWindowsEnumerateInZOrder) {
  auto titled = [&](const char* title) {
    HWND f;
    Framed(FCF_TITLEBAR, 100, 100, &f);
    WinSetWindowText(f, title);
    return f;
  };
  HWND a = titled("A"), b = titled("B"), c = titled("C");
  auto order = [] {
    std::vector<HWND> v;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    while (HWND h = WinGetNextWindow(e)) v.push_back(h);
    WinEndEnumWindows(e);
    return v;
  };
  EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
  WinSetFocus(HWND_DESKTOP, a);
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  EXPECT_EQ(WinGetNextWindow(e), a);
  WinDestroyWindow(c);  // gone meanwhile: skipped
  EXPECT_EQ(WinGetNextWindow(e), b);
  EXPECT_EQ(WinGetNextWindow(e), 0u);
  EXPECT_TRUE(WinEndEnumWindows(e));
  EXPECT_FALSE(WinEndEnumWindows(e));
}

TEST_F(Platform, DialogFromTemplateRunsModallyAndReturnsTheDismissValue) {
  ASSERT_TRUE(WinAddDlgTemplate(&kDialog));
  int param = 0;
  ULONG limit = 0;
  TestOnNextDialog([&](HWND dlg) {
    const HWND field = WinWindowFromID(dlg, 8031);
    limit = TestTextLimit(field);
    // Word 0 is the dialog procedure's.
    EXPECT_TRUE(WinSetWindowPtr(dlg, QWL_USER, &param));
    EXPECT_EQ(WinQueryWindowPtr(dlg, QWL_USER), &param);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);  // the first tab stop
    TestKey(dlg, 27);                               // ignored by the procedure
    WinSetDlgItemText(dlg, 8031, "a title that is too long");
    TestPressButton(WinWindowFromID(dlg, 11030));
  });
  g_dialogText[0] = '\0';
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 4242, &param), 5u);
  EXPECT_EQ(g_dialogParam, &param);
  EXPECT_EQ(limit, 10u);
  EXPECT_STREQ(g_dialogText, "a title th");
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 9999, nullptr), DID_ERROR);
}

TEST_F(Platform, MessageBoxStylesGiveTheirButtons) {
  struct Case {
    ULONG style;
    ULONG firstButton;
  };
  for (const Case c :
       {Case{MB_OK, MBID_OK}, Case{MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE, MBID_YES},
        Case{MB_CANCEL | MB_ICONHAND | MB_MOVEABLE, MBID_CANCEL},
        Case{MB_ENTER | MB_ICONEXCLAMATION, MBID_ENTER}}) {
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "text", "caption", 1, c.style),
              c.firstButton);
  }
  TestQueueMessageBoxAnswer(MBID_NO);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Delete?", "Sure", 0, 0x4024), MBID_NO);
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[4].text, "Delete?");
  EXPECT_EQ(boxes[4].caption, "Sure");
  EXPECT_EQ(boxes[4].style, 0x4024u);
  EXPECT_FALSE(boxes[4].fromWorker);
}

TEST_F(Platform, RealMessageBoxShowsTheButtonsOfItsStyle) {
  TestScriptMessageBoxes(false);
  struct Case {
    ULONG style;
    std::vector<ULONG> buttons;
    ULONG press;
  };
  const Case cases[] = {
      {MB_OK | MB_MOVEABLE, {MBID_OK}, MBID_OK},
      {MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE, {MBID_YES, MBID_NO}, MBID_NO},
      {MB_CANCEL | MB_ICONHAND | MB_MOVEABLE, {MBID_CANCEL}, MBID_CANCEL},
      {MB_ENTER | MB_ICONEXCLAMATION, {MBID_ENTER}, MBID_ENTER},
      {MB_YESNOCANCEL, {MBID_YES, MBID_NO, MBID_CANCEL}, MBID_CANCEL},
  };
  for (const Case& k : cases) {
    std::vector<ULONG> seen;
    std::atomic<bool> done{false};
    ULONG answer = 0;
    std::thread asker([&] {
      answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "text", "caption", 0, k.style);
      done = true;
    });
    std::thread presser([&] {
      WaitUntil(
          [&] {
            seen = TestOpenMessageBoxButtons();
            return !seen.empty();
          },
          20000);
      TestAnswerOpenMessageBox(k.press);
    });
    ASSERT_TRUE(TestWaitUntil([&] { return done.load(); }, 30000));
    asker.join();
    presser.join();
    EXPECT_EQ(seen, k.buttons) << k.style;
    EXPECT_EQ(answer, k.press) << k.style;
  }
  EXPECT_EQ(TestMessageBoxes().size(), std::size(cases));
}

// A box shown on the screen, asked from a worker and answered by keys typed into it as a user
// types them (to the button that has the focus): the labels it showed, and its answer, or 0 when
// the keys left it open (it is then cancelled by a click).
struct KeyedBox {
  std::vector<std::string> labels;
  ULONG answer = 0;
};
KeyedBox AnswerByKeys(ULONG style, const std::vector<int>& keys) {
  KeyedBox box;
  std::atomic<bool> done{false};
  std::atomic<bool> typed{false};
  bool byKeys = false;
  ULONG answer = 0;
  std::thread asker([&] {
    answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Save?", "Unsaved", 0, style);
    done = true;
  });
  std::thread typist([&] {
    WaitUntil(
        [&] {
          box.labels = TestOpenMessageBoxLabels();
          return !box.labels.empty();
        },
        20000);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A key that answers nothing leaves the box open.
      if (i > 0) {
        EXPECT_FALSE(WaitUntil([&] { return done.load(); }, 200));
      }
      TestKeyOpenMessageBox(keys[i]);
    }
    // Keys that answer nothing would leave the test waiting: a click ends it.
    byKeys = WaitUntil([&] { return done.load(); }, 10000);
    if (!byKeys) TestAnswerOpenMessageBox(MBID_CANCEL);
    typed = true;
  });
  // The main thread serves the typist to its end, also when the box went early.
  EXPECT_TRUE(TestWaitUntil([&] { return done && typed; }, 30000));
  asker.join();
  typist.join();
  box.answer = byKeys ? answer : 0;
  return box;
}

TEST_F(Platform, RelabelledBoxesSayWhatTheyDoAndEscapeNeverDiscards) {
  const ULONG style = MB_YESNOCANCEL | MB_SAVEDISCARD | MB_ICONQUESTION;
  const std::vector<std::string> labels = {"~Save", "~Discard", "Cancel"};
  // Recorded with its labels while scripted.
  TestQueueMessageBoxAnswer(MBID_NO);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Save?", "Unsaved", 0, style), MBID_NO);
  ASSERT_EQ(TestMessageBoxes().size(), 1u);
  EXPECT_EQ(TestMessageBoxes()[0].buttons, labels);
  EXPECT_EQ(TestMessageBoxes()[0].answer, MBID_NO);

  // On the screen: the mnemonics, Enter for the default and Escape answer it; a Save / Discard
  // box without Cancel stays open on Escape. The other relabelled boxes alike.
  TestScriptMessageBoxes(false);
  struct Case {
    ULONG style;
    std::vector<int> keys;
    ULONG answer;
    std::vector<std::string> labels;
  };
  const ULONG overwrite = MB_YESNOCANCEL | MB_OVERWRITERELOAD | MB_DEFBUTTON3;
  const std::vector<std::string> overwriteLabels = {"~Overwrite", "~Reload", "Cancel"};
  const ULONG utf8 = MB_OKCANCEL | MB_SAVEASUTF8;
  const std::vector<std::string> utf8Labels = {"Save as ~UTF-8", "Cancel"};
  const ULONG run = MB_YESNOCANCEL | MB_SAVERUNSAVED;
  const std::vector<std::string> runLabels = {"~Save", "~Run Saved", "Cancel"};
  const Case cases[] = {
      {style, {'s'}, MBID_YES, labels},
      {style, {'d'}, MBID_NO, labels},
      {style, {27}, MBID_CANCEL, labels},
      {style, {13}, MBID_YES, labels},
      {MB_YESNO | MB_SAVEDISCARD, {27, 'd'}, MBID_NO, {"~Save", "~Discard"}},
      {overwrite, {'o'}, MBID_YES, overwriteLabels},
      {overwrite, {'r'}, MBID_NO, overwriteLabels},
      {overwrite, {13}, MBID_CANCEL, overwriteLabels},
      {overwrite, {27}, MBID_CANCEL, overwriteLabels},
      {utf8, {'u'}, MBID_OK, utf8Labels},
      {utf8, {27}, MBID_CANCEL, utf8Labels},
      {run, {'s'}, MBID_YES, runLabels},
      {run, {'r'}, MBID_NO, runLabels},
      {run, {27}, MBID_CANCEL, runLabels},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front());
    const KeyedBox box = AnswerByKeys(k.style, k.keys);
    EXPECT_EQ(box.labels, k.labels);
    EXPECT_EQ(box.answer, k.answer);
  }
}

// Enter presses the button that has the focus, whichever it is; with the focus left where the box
// put it, the first button.
TEST_F(Platform, EnterPressesTheBoxButtonThatHasTheFocus) {
  TestScriptMessageBoxes(false);
  struct Case {
    ULONG style;
    std::vector<int> keys;
    ULONG answer;
  };
  const Case cases[] = {
      {MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE, {13}, MBID_YES},
      {MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE, {9, 13}, MBID_NO},
      {MB_YESNOCANCEL, {9, 9, 13}, MBID_CANCEL},
      {MB_OKCANCEL, {9, 13}, MBID_CANCEL},
      {MB_YESNOCANCEL | MB_SAVEDISCARD, {9, 13}, MBID_NO},  // the user chose Discard
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.style << " after " << k.keys.size() - 1 << " Tab");
    EXPECT_EQ(AnswerByKeys(k.style, k.keys).answer, k.answer);
  }
}

// A box shown on the screen as it is when it opens; then closed with its first button.
ShownBox ShowAndRead(const std::string& text, const std::string& caption, ULONG style) {
  ShownBox shown;
  std::atomic<bool> done{false};
  std::thread asker([&] {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), caption.c_str(), 0, style);
    done = true;
  });
  std::thread reader([&] {
    if (WaitUntil([] { return !TestOpenMessageBoxButtons().empty(); }, 20000))
      shown = TestOpenMessageBoxShown();
    TestAnswerOpenMessageBox(TestOpenMessageBoxButtons().front());
  });
  EXPECT_TRUE(TestWaitUntil([&] { return done.load(); }, 30000));
  asker.join();
  reader.join();
  return shown;
}

// Several boxes carry their message in the title: a box is as wide as its title in the
// application's font, times 1.3 for a title bar's font, plus 120 pels for the title bar's
// buttons, and as wide as its text; never wider than the screen, where a long text is wrapped.
TEST_F(Platform, ABoxShowsItsWholeTitleAndText) {
  TestSetScreenSize(800, 600);
  TestScriptMessageBoxes(false);
  const HWND client = Framed(FCF_TITLEBAR);
  const HPS hps = WinGetPS(client);
  auto width = [hps](const std::string& s) {
    POINTL box[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hps, static_cast<LONG>(s.size()), s.c_str(), TXTBOX_COUNT, box);
    return box[TXTBOX_BOTTOMRIGHT].x;
  };
  const std::string longTitle = "Running: " + std::string(100, 'T');
  const std::string longText =
      "The program M0000001.PGM could not be saved: No space left on device. The text stays in "
      "the editor, and the file on disk is as it was before.";
  const struct {
    std::string text, caption;
    ULONG style;
  } cases[] = {
      {"Squares", "Delete this program?", MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE},
      {"Notice", "You can not edit a program while it is running.", MB_OK | MB_MOVEABLE},
      {"LOOP", "This label does not exist", MB_CANCEL | MB_ICONHAND | MB_MOVEABLE},
      {"ADD R20, 1", "Invalid register", MB_CANCEL | MB_ICONHAND | MB_MOVEABLE},
      {"Stop this program?", "Running: Sums of squares", MB_YESNO | MB_ICONQUESTION},
      {"Stop this program?", longTitle, MB_YESNO | MB_ICONQUESTION},
      {longText, "Save failed", MB_OK | MB_ERROR | MB_MOVEABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const ShownBox shown = ShowAndRead(c.text, c.caption, c.style);
    const LONG title = static_cast<LONG>(std::ceil(width(c.caption) * 1.3)) + 120;
    EXPECT_GE(shown.width, std::min<LONG>(title, 800));
    EXPECT_GE(shown.width, std::min<LONG>(width(c.text), 700));
    EXPECT_LE(shown.width, 800);
    // Only a text wider than the screen is wrapped.
    EXPECT_EQ(shown.textLines > 1, width(c.text) > 700) << shown.textLines;
  }
  WinReleasePS(hps);
}

TEST_F(Platform, MessageBoxFromAWorkerLeavesTheMainThreadServing) {
  HWND c = Framed(FCF_TITLEBAR);
  std::atomic<bool> sendDone{false};
  bool servedWhileOpen = false;
  // While the box is up (on the main thread, the asker waiting), another worker's send is served.
  TestSetMessageBoxHandler([&](const MessageBoxRecord&) -> ULONG {
    servedWhileOpen = TestWaitUntil([&] { return sendDone.load(); }, 30000);
    return MBID_CANCEL;
  });
  std::atomic<bool> boxDone{false};
  ULONG answer = 0;
  std::thread asker([&] {
    answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "FOO is an invalid function.",
                           "Program Parse Error", 0, MB_CANCEL | MB_ICONHAND | MB_MOVEABLE);
    boxDone = true;
  });
  std::thread sender([&] {
    EXPECT_EQ(WinSendMsg(c, UM_ECHO, 1, 0), 2u);
    sendDone = true;
  });
  ASSERT_TRUE(TestWaitUntil([&] { return boxDone && sendDone; }, 30000));
  asker.join();
  sender.join();
  TestSetMessageBoxHandler(nullptr);
  EXPECT_TRUE(servedWhileOpen);
  EXPECT_EQ(answer, MBID_CANCEL);
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].fromWorker);
  EXPECT_EQ(boxes[0].caption, "Program Parse Error");
  // A queued answer may keep the box up a while; the main thread serves meanwhile too.
  TestQueueMessageBoxAnswer(MBID_CANCEL, 50);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, MB_CANCEL), MBID_CANCEL);
}

TEST_F(Platform, MultiLineEditCountsALineBreakAsOneAndExportsCrLf) {
  HWND c = Framed(FCF_TITLEBAR);
  HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE | MLS_HSCROLL | MLS_VSCROLL, 0, 0, 100, 80,
                             c, HWND_BOTTOM, 9000, nullptr, nullptr);
  ASSERT_NE(mle, 0u);
  char in[] = "ab\r\nc\nd\xC6\x92";  // CR LF, a lone LF, and a two-byte character
  LONG ipt = 0;
  WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(in), std::strlen(in));
  WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), std::strlen(in));
  EXPECT_EQ(ipt, 8);  // "ab\nc\nd" and two bytes
  EXPECT_EQ(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0), 8u);
  EXPECT_EQ(WinSendMsg(mle, MLM_QUERYLINECOUNT, 0, 0), 3u);
  char tail[] = "!";
  WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(tail), 1);
  WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), 1);
  EXPECT_EQ(ipt, 9);
  struct Case {
    ULONG format;
    ULONG room;
    const char* out;
  };
  for (const Case k : {Case{MLFIE_WINFMT, 64, "ab\r\nc\r\nd\xC6\x92!"},
                       Case{MLFIE_CFTEXT, 64, "ab\nc\nd\xC6\x92!"}, Case{MLFIE_WINFMT, 3, "ab"},
                       Case{MLFIE_WINFMT, 8, "ab\r\nc\r\nd"}}) {
    char out[64] = {};
    LONG from = 0;
    ULONG count = 100;
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(out), k.room);
    WinSendMsg(mle, MLM_FORMAT, k.format, 0);
    const MRESULT n = WinSendMsg(mle, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count));
    EXPECT_EQ(std::string(out, n), k.out) << k.format << " " << k.room;
  }
  WinSendMsg(mle, MLM_SETSEL, 0, WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(mle, MLM_CLEAR, 0, 0);
  EXPECT_EQ(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0), 0u);
}

TEST_F(Platform, MultiLineEditGathersAppendedTextButEverythingElseSeesItInOrder) {
  HWND c = Framed(FCF_TITLEBAR);
  HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE | MLS_READONLY | MLS_VSCROLL, 0, 0, 100, 80,
                             c, HWND_BOTTOM, 9000, nullptr, nullptr);
  ASSERT_NE(mle, 0u);
  auto import = [&](std::string text, LONG at) {
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), text.size());
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), text.size());
    return at;
  };
  auto length = [&] { return static_cast<LONG>(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0)); };
  auto appendTwoLines = [&] {
    WinSetWindowText(mle, "");
    LONG end = import("a\n", 0);
    end = import("b\xC6\x92\n", end);
    WinSendMsg(mle, MLM_SETSEL, end, end);
    return end;
  };

  // Counted at once, shown a moment later with the caret behind it.
  EXPECT_EQ(appendTwoLines(), 6);
  EXPECT_EQ(length(), 6);
  EXPECT_EQ(TestShownText(mle), "");
  ASSERT_TRUE(WaitUntil([&] { return TestShownText(mle) == "a\nb\xC6\x92\n"; }));
  EXPECT_EQ(WinSendMsg(mle, MLM_QUERYSEL, MLFQS_CURSORSEL, 0), 6u);

  struct Case {
    const char* what;
    std::function<void()> act;
    std::string shown;
  };
  const Case cases[] = {
      {"refresh", [&] { WinSendMsg(mle, MLM_ENABLEREFRESH, 0, 0); }, "a\nb\xC6\x92\n"},
      {"insert before", [&] { import("0\n", 2); }, "a\n0\nb\xC6\x92\n"},
      {"query",
       [&] {
         char text[16] = {};
         WinQueryWindowText(mle, sizeof text, text);
         EXPECT_STREQ(text, "a\nb\xC6\x92\n");
       },
       "a\nb\xC6\x92\n"},
      {"replace", [&] { WinSetWindowText(mle, "new"); }, "new"},
      {"clear",
       [&] {
         WinSendMsg(mle, MLM_SETSEL, 0, length());
         WinSendMsg(mle, MLM_CLEAR, 0, 0);
       },
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    appendTwoLines();
    k.act();
    EXPECT_EQ(TestShownText(mle), k.shown);
    // Nothing waits to turn up later.
    EXPECT_FALSE(TestTextWaiting(mle));
    TestProcessEvents();
    EXPECT_EQ(TestShownText(mle), k.shown);
  }
}

TEST_F(Platform, MultiLineEditKeepsItsNewestLinesWithTheDroppedLineFirst) {
  HWND c = Framed(FCF_TITLEBAR);
  HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE | MLS_READONLY | MLS_VSCROLL, 0, 0, 100, 80,
                             c, HWND_BOTTOM, 9000, nullptr, nullptr);
  ASSERT_NE(mle, 0u);
  const MLESCROLLBACK bound{20, 200, "(gone)"};
  WinSendMsg(mle, MLM_SETSCROLLBACK, MPFROMP(&bound), 0);
  auto append = [&](std::string text) {
    LONG at = static_cast<LONG>(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0));
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), text.size());
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), text.size());
  };
  auto lines = [&] {
    std::vector<std::string> out;
    std::string text = TestShownText(mle);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  };
  struct Case {
    const char* what;
    int count;  // lines "<i> <filler>" for i = 1 .. count
    std::string filler;
    bool oneByOne;     // appended one at a time, each taken in at once; else set as one text
    std::size_t kept;  // lines that stay besides the dropped line; 0: as many as the bound allows
  };
  const Case cases[] = {
      {"within the bound", 20, "", true, 20},
      // Past 20 lines 18 stay, the dropped line among them, and again each time it fills up.
      {"lines, one by one", 45, "", true, 17},
      {"lines, as one text", 65, "", false, 17},
      {"characters", 30, std::string(20, 'x'), true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WinSetWindowText(mle, "");
    std::string all;
    for (int i = 1; i <= k.count; ++i) {
      const std::string line = std::to_string(i) + " " + k.filler + "\n";
      if (k.oneByOne) {
        append(line);
        WinSendMsg(mle, MLM_ENABLEREFRESH, 0, 0);
      }
      all += line;
    }
    if (!k.oneByOne) WinSetWindowText(mle, all.c_str());
    const std::string text = TestShownText(mle);
    std::vector<std::string> shown = lines();
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.size(), 20u);
    EXPECT_LE(text.size(), 200u);
    const bool dropped = k.count > 20 || k.kept == 0;
    EXPECT_EQ(shown.front() == "(gone)", dropped);
    if (dropped) shown.erase(shown.begin());
    if (k.kept != 0) {
      EXPECT_EQ(shown.size(), k.kept);
    }
    // The newest lines, in order.
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i], std::to_string(k.count - shown.size() + 1 + i) + " " + k.filler);
    // Its length and offsets count what is left.
    EXPECT_EQ(static_cast<std::size_t>(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0)), text.size());
    const auto lastLine = static_cast<LONG>(WinSendMsg(mle, MLM_QUERYLINECOUNT, 0, 0)) - 2;
    EXPECT_EQ(static_cast<std::size_t>(WinSendMsg(mle, MLM_CHARFROMLINE, lastLine, 0)),
              text.rfind(std::to_string(k.count) + " "));
  }
}

TEST_F(Platform, MultiLineEditScrollsToTheLineOfAnOffset) {
  HWND c = Framed(FCF_TITLEBAR, 300, 250);
  struct Case {
    ULONG style;
    LONG cx;
    const char* line;
  };
  for (const Case k : {Case{MLS_HSCROLL | MLS_VSCROLL, 200, "line 20 "},
                       Case{MLS_WORDWRAP | MLS_VSCROLL, 80, "line 20 "}}) {
    HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE | k.style, 0, 0, k.cx, 60, c, HWND_BOTTOM,
                               9000, nullptr, nullptr);
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += "line " + std::to_string(i) + " is long enough to wrap in a narrow control\n";
    LONG ipt = 0;
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), text.size());
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), text.size());
    TestProcessEvents();
    const auto at = static_cast<LONG>(text.find(k.line));
    WinSendMsg(mle, MLM_SETFIRSTCHAR, at, 0);
    EXPECT_EQ(static_cast<LONG>(WinSendMsg(mle, MLM_QUERYFIRSTCHAR, 0, 0)), at) << k.style;
    WinDestroyWindow(mle);
  }
}

// Line marks are no part of the text: they stay with their lines as the text is edited around
// them and go when the whole text is set anew.
TEST_F(Platform, MultiLineEditLineMarksFollowTheirLines) {
  HWND c = Framed(FCF_TITLEBAR, 300, 250);
  HWND mle = WinCreateWindow(c, WC_MLE, "one\ntwo\nthree", WS_VISIBLE | MLS_LINEMARKS, 0, 0, 200,
                             150, c, HWND_BOTTOM, 9000, nullptr, nullptr);
  auto marks = [&] {
    std::vector<LONG> m;
    const MRESULT count = WinSendMsg(mle, MLM_QUERYLINEMARKS, MPFROMP(&m), 0);
    EXPECT_EQ(count, m.size());
    return m;
  };
  auto insertAt = [&](const std::string& before, const char* text) {
    const auto at = static_cast<ULONG>(WindowTextOf(mle).find(before));
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(at), MPFROMLONG(at));
    WinSendMsg(mle, MLM_INSERT, MPFROMP(text), 0);
  };
  EXPECT_FALSE(WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(1), MPFROMLONG(TRUE)));
  EXPECT_TRUE(WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(1), MPFROMLONG(TRUE)));
  EXPECT_FALSE(WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(3), MPFROMLONG(TRUE)));  // no line 3
  EXPECT_EQ(marks(), std::vector<LONG>{1});
  EXPECT_TRUE(WinSendMsg(mle, MLM_QUERYLINEMARK, MPFROMLONG(1), 0));
  EXPECT_EQ(WindowTextOf(mle), "one\ntwo\nthree");
  insertAt("one", "zero\n");   // a line above
  insertAt("two", "\n");       // a line break before the marked line's text
  insertAt("wo", "t");         // typed inside it
  insertAt("three", "2.5\n");  // a line below
  EXPECT_EQ(WindowTextOf(mle), "zero\none\n\nttwo\n2.5\nthree");
  EXPECT_EQ(marks(), std::vector<LONG>{3});
  EXPECT_FALSE(WinSendMsg(mle, MLM_QUERYLINEMARK, MPFROMLONG(1), 0));
  WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(0), MPFROMLONG(TRUE));
  EXPECT_EQ(marks(), (std::vector<LONG>{0, 3}));
  EXPECT_TRUE(WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(3), MPFROMLONG(FALSE)));
  EXPECT_EQ(marks(), std::vector<LONG>{0});
  // A click in the margin beside a line marks it, or takes its mark away.
  TestClickLineMargin(mle, 4);
  EXPECT_EQ(marks(), (std::vector<LONG>{0, 4}));
  TestClickLineMargin(mle, 4);
  TestClickLineMargin(mle, 0);
  TestClickLineMargin(mle, 3);
  EXPECT_EQ(marks(), std::vector<LONG>{3});
  WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(3), MPFROMLONG(FALSE));
  WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(0), MPFROMLONG(TRUE));
  // Lines joined keep the mark in the line they make; a line removed whole takes its mark along.
  for (const LONG line : {2L, 3L, 4L}) WinSendMsg(mle, MLM_SETLINEMARK, line, MPFROMLONG(TRUE));
  auto removeAt = [&](const std::string& from, size_t count) {
    const auto at = static_cast<ULONG>(WindowTextOf(mle).find(from));
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(at), MPFROMLONG(at + count));
    WinSendMsg(mle, MLM_CLEAR, 0, 0);
  };
  removeAt("\nttwo", 1);  // the empty line 2 joined with "ttwo": one line, marked
  EXPECT_EQ(marks(), (std::vector<LONG>{0, 2, 3}));
  removeAt("2.5\n", 4);  // line 3 removed
  EXPECT_EQ(WindowTextOf(mle), "zero\none\nttwo\nthree");
  EXPECT_EQ(marks(), (std::vector<LONG>{0, 2}));
  WinSendMsg(mle, MLM_SETSEL, 0, MPFROMLONG(0x7fffffff));
  WinSendMsg(mle, MLM_INSERT, MPFROMP("all new"), 0);
  EXPECT_EQ(marks(), std::vector<LONG>{});
  WinSendMsg(mle, MLM_SETLINEMARK, 0, MPFROMLONG(TRUE));
  WinSetWindowText(mle, "new\ntext");
  EXPECT_EQ(marks(), std::vector<LONG>{});
  // Without the style an edit keeps no marks.
  HWND plain = WinCreateWindow(c, WC_MLE, "a\nb", WS_VISIBLE, 0, 0, 100, 80, c, HWND_BOTTOM, 9001,
                               nullptr, nullptr);
  WinSendMsg(plain, MLM_SETLINEMARK, MPFROMLONG(1), MPFROMLONG(TRUE));
  EXPECT_FALSE(WinSendMsg(plain, MLM_QUERYLINEMARK, MPFROMLONG(1), 0));
}

TEST_F(Platform, MultiLineEditTextPutInAboveKeepsTheEndInView) {
  HWND c = Framed(FCF_TITLEBAR, 300, 250);
  HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE | MLS_HSCROLL | MLS_VSCROLL, 0, 0, 200, 60,
                             c, HWND_BOTTOM, 9000, nullptr, nullptr);
  auto import = [&](std::string text, LONG at) {
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), text.size());
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), text.size());
    return at;
  };
  std::string tail, head;
  for (int i = 0; i < 40; ++i) tail += "tail " + std::to_string(i) + "\n";
  for (int i = 0; i < 40; ++i) head += "head \xC6\x92 " + std::to_string(i) + "\n";
  import(tail, 0);
  WinSendMsg(mle, MLM_SETFIRSTCHAR, static_cast<LONG>(tail.rfind("tail 39")), 0);
  TestProcessEvents();
  const LONG firstBefore = static_cast<LONG>(WinSendMsg(mle, MLM_QUERYFIRSTCHAR, 0, 0));
  ASSERT_GT(firstBefore, 0);
  // The offset after the text put in, and the length, count its bytes.
  EXPECT_EQ(import(head, 0), static_cast<LONG>(head.size()));
  EXPECT_EQ(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0), head.size() + tail.size());
  TestProcessEvents();
  EXPECT_EQ(static_cast<LONG>(WinSendMsg(mle, MLM_QUERYFIRSTCHAR, 0, 0)),
            static_cast<LONG>(head.size()) + firstBefore);
  std::string all(head.size() + tail.size() + 1, '\0');
  all.resize(
      static_cast<std::size_t>(WinQueryWindowText(mle, static_cast<LONG>(all.size()), all.data())));
  EXPECT_EQ(all, head + tail);
}

TEST_F(Platform, TimersPostToTheirWindowUntilStoppedOrItsEnd) {
  HWND frame = 0;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  HWND other = Framed(FCF_TITLEBAR);
  EXPECT_EQ(WinStartTimer(hab_, c, 3, 5), 3u);
  EXPECT_EQ(WinStartTimer(hab_, other, 4, 5), 4u);
  EXPECT_EQ(WinStartTimer(hab_, 0x7777, 5, 5), 0u);  // no such window
  auto timers = [&](HWND hwnd, ULONG id) {
    std::size_t n = 0;
    for (const Seen& s : g_seen) n += s.hwnd == hwnd && s.msg == WM_TIMER && s.mp1 == id;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return timers(c, 3) >= 2 && timers(other, 4) >= 2; }));
  // However long nobody takes them, one waits at a time.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  g_seen.clear();
  QMSG qmsg{};
  while (WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &qmsg);
  EXPECT_LE(timers(c, 3), 1u);
  EXPECT_TRUE(WinStopTimer(hab_, c, 3));
  EXPECT_FALSE(WinStopTimer(hab_, c, 3));
  WinDestroyWindow(WinQueryWindow(other, QW_PARENT));
  TestProcessEvents();
  g_seen.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  TestProcessEvents();
  EXPECT_EQ(timers(c, 3), 0u);
  EXPECT_EQ(timers(other, 4), 0u);
  EXPECT_FALSE(WinStopTimer(hab_, other, 4));
}

TEST_F(Platform, ClassNamesWorkAreaAndTheWindowsPicture) {
  HWND frame = 0;
  HWND c = Framed(FCF_TITLEBAR, 200, 150, &frame);
  char name[16] = {};
  EXPECT_EQ(WinQueryClassName(c, sizeof name, name), 8);
  EXPECT_STREQ(name, "test_rec");
  EXPECT_EQ(WinQueryClassName(frame, 3, name), 2);  // cut to fit
  EXPECT_STREQ(name, "#1");
  EXPECT_EQ(WinQueryClassName(0x7777, sizeof name, name), 0);

  // A screen the tests choose has no panels.
  TestSetScreenSize(1024, 768);
  RECTL area{};
  ASSERT_TRUE(WinQueryDesktopWorkArea(HWND_DESKTOP, &area));
  EXPECT_EQ(area.xLeft, 0);
  EXPECT_EQ(area.yBottom, 0);
  EXPECT_EQ(area.xRight, 1024);
  EXPECT_EQ(area.yTop, 768);

  TestProcessEvents();
  HPS hps = WinGetPS(c);
  const RECTL corner{0, 0, 10, 5};
  WinFillRect(hps, &corner, CLR_YELLOW);
  WinReleasePS(hps);
  const ImageFile image = PngOf(c);
  RECTL rcl{};
  WinQueryWindowRect(c, &rcl);
  EXPECT_EQ(image.cx, rcl.xRight);
  EXPECT_EQ(image.cy, rcl.yTop);
  EXPECT_EQ(image.Pixel(2, 2), TestColorRGB(CLR_YELLOW));
  EXPECT_EQ(image.Pixel(20, 20), TestColorRGB(CLR_DARKGREEN));
  std::string png;
  EXPECT_FALSE(WinQueryWindowPng(frame, &png));  // a frame has no image of its own
}

TEST_F(Platform, ControlColoursAndFonts) {
  HWND c = Framed(FCF_TITLEBAR, 300, 200);
  HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE, 0, 0, 100, 80, c, HWND_BOTTOM, 9000,
                             nullptr, nullptr);
  HWND button = WinCreateWindow(c, WC_BUTTON, "Delete", WS_VISIBLE, 0, 100, 60, 20, c, HWND_BOTTOM,
                                11011, nullptr, nullptr);
  WinSendMsg(mle, MLM_SETTEXTCOLOR, static_cast<MPARAM>(CLR_BLACK), 0);  // a negative index
  WinSendMsg(mle, MLM_SETBACKCOLOR, static_cast<MPARAM>(CLR_WHITE), 0);
  const LONG red = CLR_DARKRED, rgb = 0x123456;
  WinSetPresParam(button, PP_FOREGROUNDCOLORINDEX, sizeof red, &red);
  struct Case {
    LONG got, want;
  };
  for (const Case k : {Case{TestTextColor(mle), TestColorRGB(CLR_BLACK)},
                       Case{TestBackColor(mle), TestColorRGB(CLR_WHITE)},
                       Case{TestTextColor(button), TestColorRGB(CLR_DARKRED)}})
    EXPECT_EQ(k.got, k.want);
  WinSetPresParam(button, PP_FOREGROUNDCOLOR, sizeof rgb, &rgb);
  EXPECT_EQ(TestTextColor(button), rgb);
  TestSetScreenSize(640, 480);
  const std::string before = TestFontOf(button);
  WinSetPresParam(button, PP_FONTNAMESIZE, 7, "8.Helv");
  EXPECT_EQ(TestFontOf(button), "DejaVu Sans 8");
  EXPECT_NE(before, TestFontOf(button));
  // Text follows the narrower of the two scales, so a portrait screen does not outgrow buttons
  // whose widths follow the screen's width.
  const struct {
    LONG cx, cy;
    const char* font;
  } sizes[] = {
      {1280, 1024, "DejaVu Sans 16"}, {640, 1024, "DejaVu Sans 8"}, {1920, 480, "DejaVu Sans 8"}};
  for (const auto& z : sizes) {
    TestSetScreenSize(z.cx, z.cy);
    WinSetPresParam(button, PP_FONTNAMESIZE, 7, "8.Helv");
    EXPECT_EQ(TestFontOf(button), z.font) << z.cx << " x " << z.cy;
  }
  TestSetScreenSize(0, 0);
}

TEST_F(Platform, KeysReachTheFocusedClientAsCharacters) {
  HWND c = Framed(FCF_TITLEBAR);
  struct Case {
    int key;
    USHORT ch;
    USHORT vk;
  };
  for (const Case k : {Case{'a', 'a', 0}, Case{13, 13, VK_NEWLINE}, Case{27, 27, VK_ESC}}) {
    g_seen.clear();
    g_charFlags.clear();
    TestKey(c, k.key);
    const std::vector<Seen> expected = {{c, WM_CHAR, MPFROM2SHORT(k.ch, k.vk)}};
    EXPECT_EQ(SeenOf(WM_CHAR), expected);  // the press only, not the release
    ASSERT_EQ(g_charFlags.size(), 1u);
    EXPECT_TRUE(g_charFlags[0] & KC_CHAR);
    EXPECT_EQ((g_charFlags[0] & KC_VIRTUALKEY) != 0, k.vk != 0);
  }
}

// As the old frames did: a frame given the focus hands it to the control that had it last, so
// that a window brought forward answers the keys where the user left it.
TEST_F(Platform, AFrameGivenTheFocusHandsItToTheControlThatHadItLast) {
  HWND frame = 0;
  const HWND c = Framed(FCF_TITLEBAR, 300, 200, &frame);
  const HWND field = WinCreateWindow(c, WC_ENTRYFIELD, "", WS_VISIBLE, 5, 5, 100, 16, c, HWND_TOP,
                                     8040, nullptr, nullptr);
  const HWND button = WinCreateWindow(c, WC_BUTTON, "OK", WS_VISIBLE, 120, 5, 60, 20, c, HWND_TOP,
                                      11020, nullptr, nullptr);
  const HWND other = Framed(FCF_TITLEBAR);
  // Never had the focus: the first control, in reading order (not the client, which takes no
  // keys with controls beside it).
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
  WinSetFocus(HWND_DESKTOP, button);
  WinSetFocus(HWND_DESKTOP, other);
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), button);
  // A control that has gone leaves the first of the others; the last one gone, the client.
  WinSetFocus(HWND_DESKTOP, other);
  WinDestroyWindow(button);
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
  WinSetFocus(HWND_DESKTOP, other);
  WinDestroyWindow(field);
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c);
}

// A window of a text area (top), a field beside a button, and a row of three buttons at the
// bottom, made out of their reading order; Tab goes through them in reading order.
TEST_F(Platform, TabMovesThroughAWindowsControlsInReadingOrderWithARing) {
  HWND frame = 0;
  const HWND c = Framed(FCF_TITLEBAR, 400, 300, &frame);
  auto make = [&](const char* cls, const char* text, LONG x, LONG y, LONG cx, LONG cy, ULONG id) {
    return WinCreateWindow(c, cls, text, WS_VISIBLE, x, y, cx, cy, c, HWND_BOTTOM, id, nullptr,
                           nullptr);
  };
  const HWND third = make(WC_BUTTON, "~Third", 260, 5, 60, 20, 11003);
  const HWND first = make(WC_BUTTON, "~First", 10, 5, 60, 20, 11001);
  const HWND second = make(WC_BUTTON, "~Second", 135, 5, 60, 20, 11002);
  const HWND field = make(WC_ENTRYFIELD, "", 80, 42, 100, 16, 8000);  // its top 5 below the button
  const HWND beside = make(WC_BUTTON, "Beside", 10, 40, 60, 23, 11004);
  const HWND text = make(WC_MLE, "", 10, 80, 300, 150, 9000);
  const std::vector<HWND> order = {text, beside, field, first, second, third};

  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), text);
  EXPECT_EQ(TestFocusRing().xRight, 0) << "no ring before the keyboard moved the focus";
  // The text keeps Tab; Ctrl+Tab moves on from it, Tab and Shift+Tab from the others.
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), text);
  EXPECT_EQ(WindowTextOf(text), "\t");
  TestKeyToFocus(0, VK_TAB, KC_CTRL);
  for (std::size_t i = 1; i <= order.size(); ++i) {
    const HWND at = order[i % order.size()];
    SCOPED_TRACE(i);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), at);
    // A ring around it, as far outside each of its edges, 2 pels at least (it grows with the
    // screen).
    SWP swp{};
    WinQueryWindowPos(at, &swp);
    POINTL corner{swp.x, swp.y};
    WinMapWindowPoints(c, HWND_DESKTOP, &corner, 1);
    const RECTL ring = TestFocusRing();
    const LONG m = corner.x - ring.xLeft;
    EXPECT_GE(m, 2);
    EXPECT_EQ((std::vector<LONG>{ring.xLeft, ring.yBottom, ring.xRight, ring.yTop}),
              (std::vector<LONG>{corner.x - m, corner.y - m, corner.x + swp.cx + m,
                                 corner.y + swp.cy + m}));
    if (at != text)
      TestKeyToFocus(0, VK_TAB);
    else
      TestKeyToFocus(0, VK_TAB, KC_CTRL);
  }
  // Round again to the second; back, the text keeps Shift+Tab too.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), beside);
  TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), text);
  TestKeyToFocus(0, VK_TAB, KC_CTRL | KC_SHIFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), third);
  TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  TestKeyToFocus(0, VK_TAB, KC_SHIFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), first);

  // Space and Enter press the focused button; Alt and a letter the button of that mnemonic,
  // from any control; a letter no button marks reaches the client.
  g_seen.clear();
  TestKeyToFocus(' ');
  TestKeyToFocus(13);
  TestKeyToFocus('t', 0, KC_ALT);
  TestKeyToFocus('S', 0, KC_ALT | KC_SHIFT);
  WinSetFocus(HWND_DESKTOP, field);
  TestKeyToFocus('f', 0, KC_ALT);
  TestKeyToFocus('q', 0, KC_ALT);
  EXPECT_EQ(WindowTextOf(field), "") << "Alt and a letter is no text";
  std::vector<MPARAM> commands;
  for (const Seen& s : SeenOf(WM_COMMAND)) commands.push_back(SHORT1FROMMP(s.mp1));
  EXPECT_EQ(commands, (std::vector<MPARAM>{11001, 11001, 11003, 11002, 11001}));
  ASSERT_FALSE(SeenOf(WM_CHAR).empty());
  EXPECT_EQ(SHORT1FROMMP(SeenOf(WM_CHAR).back().mp1), 'q');

  // Activated by the window manager (Alt+Tab), the window has the keyboard where it left off.
  const HWND other = Framed(FCF_TITLEBAR);
  WinSetFocus(HWND_DESKTOP, other);
  TestUserActivate(frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
}

// A client that takes keys itself among its controls keeps Tab as a character; Ctrl+Tab moves
// on from it, and it is in the order where it stands.
TEST_F(Platform, AClientThatTakesKeysIsAStopOfItsOwn) {
  HWND frame = 0;
  const HWND c = Framed(FCF_TITLEBAR, 300, 200, &frame);
  ASSERT_TRUE(WinSetWindowBits(c, QWL_STYLE, WS_TABSTOP, WS_TABSTOP));
  const HWND button = WinCreateWindow(c, WC_BUTTON, "OK", WS_VISIBLE, 120, 5, 60, 20, c, HWND_TOP,
                                      11020, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c);
  g_seen.clear();
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c);
  ASSERT_EQ(SeenOf(WM_CHAR).size(), 1u);
  EXPECT_EQ(SHORT2FROMMP(SeenOf(WM_CHAR)[0].mp1), VK_TAB);
  TestKeyToFocus(0, VK_TAB, KC_CTRL);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), button);
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c);
}

// A dialog, a shown box and the help window's Escape give the keyboard back to the window that
// had it, not to wherever the desktop would put it.
TEST_F(Platform, TheKeyboardComesBackAfterADialog) {
  HWND frame = 0;
  const HWND c = Framed(FCF_TITLEBAR, 300, 200, &frame);
  const HWND field = WinCreateWindow(c, WC_ENTRYFIELD, "", WS_VISIBLE, 5, 5, 100, 16, c, HWND_TOP,
                                     8040, nullptr, nullptr);
  const HWND other = WinCreateWindow(c, WC_ENTRYFIELD, "", WS_VISIBLE, 5, 50, 100, 16, c, HWND_TOP,
                                     8041, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, field);
  ASSERT_TRUE(WinAddDlgTemplate(&kDialog));
  TestOnNextDialog([](HWND dlg) {
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, 8031));
    TestKeyToFocus(27);
    TestPressButton(WinWindowFromID(dlg, 11020));
  });
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 4242, nullptr);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
  EXPECT_NE(field, other);
}

// The context menu key and Shift+F10 open the menu of the text that has the focus.
TEST_F(Platform, ShiftF10OpensTheFocusedTextsMenu) {
  const HWND c = Framed(FCF_TITLEBAR, 300, 200);
  const HWND text = WinCreateWindow(c, WC_MLE, "some text", WS_VISIBLE, 5, 5, 200, 100, c, HWND_TOP,
                                    9000, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, text);
  constexpr USHORT kF10 = VK_F1 + 9;
  const std::vector<Seen> asked = {{c, WM_CONTROL, MPFROM2SHORT(9000, MLN_CONTEXTMENU)}};
  g_seen.clear();
  TestKeyToFocus(0, kF10, KC_SHIFT);
  EXPECT_EQ(SeenOf(WM_CONTROL), asked) << "asked of its owner, as a right click asks";
  g_seen.clear();
  TestKeyToFocus(0, kF10);  // F10 alone is no menu key
  EXPECT_TRUE(SeenOf(WM_CONTROL).empty());
}

TEST_F(Platform, ListBoxAndEntryFieldReportToTheirOwner) {
  HWND c = Framed(FCF_TITLEBAR, 300, 200);
  HWND list = WinCreateWindow(c, WC_LISTBOX, nullptr, WS_VISIBLE, 5, 40, 200, 100, c, HWND_BOTTOM,
                              12000, nullptr, nullptr);
  for (const char* t : {"first", "second"})
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(t));
  EXPECT_EQ(static_cast<SHORT>(WinSendMsg(list, LM_QUERYSELECTION,
                                          MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0)),
            LIT_NONE);
  WinPostMsg(list, LM_SELECTITEM, 1, TRUE);
  TestProcessEvents();
  EXPECT_EQ(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0),
            1u);
  g_seen.clear();
  TestKey(list, 13);
  TestProcessEvents();
  bool entered = false;
  for (const auto& s : SeenOf(WM_CONTROL))
    if (s.mp1 == MPFROM2SHORT(12000, LN_ENTER)) entered = true;
  EXPECT_TRUE(entered);

  HWND field = WinCreateWindow(c, WC_ENTRYFIELD, "", WS_VISIBLE | ES_MARGIN, 5, 5, 100, 16, c,
                               HWND_BOTTOM, 8040, nullptr, nullptr);
  EXPECT_EQ(TestTextLimit(field), 32u);
  g_charFlags.clear();
  TestTypeText(field, "12");
  TestKey(field, 13);
  const std::vector<Seen> enter = {{c, WM_CHAR, MPFROM2SHORT(13, VK_NEWLINE)}};
  EXPECT_EQ(SeenOf(WM_CHAR), enter);  // only the Enter the field does not use
  ASSERT_EQ(g_charFlags.size(), 1u);
  EXPECT_TRUE(g_charFlags[0] & KC_CHAR);
  char text[4];
  EXPECT_EQ(WinQueryWindowText(field, sizeof text, text), 2);
  EXPECT_STREQ(text, "12");
  WinSetWindowText(field, "\xC3\xA4\xC3\xA4");       // two two-byte characters
  EXPECT_EQ(WinQueryWindowText(field, 4, text), 2);  // never half a character
}

// Qt 6.4's own paste into a text area reads the clipboard's first format without looking whether
// there is one: a clipboard whose owner has quit crashed it.
TEST_F(Platform, TextControlsPasteOnlyWhatTheClipboardHolds) {
  HWND c = Framed(FCF_TITLEBAR, 300, 200);
  const HWND mle = WinCreateWindow(c, WC_MLE, "", WS_VISIBLE, 5, 40, 200, 100, c, HWND_BOTTOM, 9000,
                                   nullptr, nullptr);
  const HWND field = WinCreateWindow(c, WC_ENTRYFIELD, "", WS_VISIBLE | ES_MARGIN, 5, 5, 100, 16, c,
                                     HWND_BOTTOM, 8040, nullptr, nullptr);
  struct Way {
    const char* name;
    std::function<void(HWND)> paste;
  };
  const Way ways[] = {
      {"Ctrl+V", [](HWND h) { TestKeyStroke(h, 'v', 0, KC_CTRL); }},
      {"Shift+Insert", [](HWND h) { TestKeyStroke(h, 0, VK_INSERT, KC_SHIFT); }},
  };
  for (const HWND control : {mle, field}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      WinSetWindowText(control, "keep");
      WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(4), MPFROMLONG(4));
      WinSetFocus(HWND_DESKTOP, control);
      TestEmptyClipboard();
      way.paste(control);
      TestProcessEvents();
      EXPECT_EQ(WindowTextOf(control), "keep");
      TestSetClipboardText("12");
      way.paste(control);
      TestProcessEvents();
      EXPECT_EQ(WindowTextOf(control), "keep12");
    }
  }
  WinSetWindowText(mle, "");
  TestEmptyClipboard();
  WinSendMsg(mle, MLM_PASTE, 0, 0);
  EXPECT_EQ(WindowTextOf(mle), "");
}

TEST_F(Platform, ListBoxClickSelectsAndDoubleClickEnters) {
  HWND c = Framed(FCF_TITLEBAR, 300, 200);
  HWND list = WinCreateWindow(c, WC_LISTBOX, nullptr, WS_VISIBLE, 5, 40, 200, 100, c, HWND_BOTTOM,
                              12000, nullptr, nullptr);
  for (const char* t : {"first", "second"})
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(t));
  TestProcessEvents();
  auto enters = [&] {
    int n = 0;
    for (const auto& s : SeenOf(WM_CONTROL))
      if (s.mp1 == MPFROM2SHORT(12000, LN_ENTER)) ++n;
    return n;
  };
  g_seen.clear();
  TestClick(list, 10, 95);  // on the first item, near the top
  TestProcessEvents();
  EXPECT_EQ(static_cast<SHORT>(WinSendMsg(list, LM_QUERYSELECTION,
                                          MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0)),
            0);
  EXPECT_EQ(enters(), 0);  // a single click only selects
  TestDoubleClick(list, 10, 95);
  TestProcessEvents();
  EXPECT_EQ(enters(), 1);
  TestKey(list, 13);
  TestProcessEvents();
  EXPECT_EQ(enters(), 2);
  TestDoubleClick(list, 10, 5);  // below the items: nothing to enter
  TestProcessEvents();
  EXPECT_EQ(enters(), 2);
}

TEST_F(Platform, HelpShowsPanelsAndReportsUnknownOnesToItsCreator) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("devodid-help-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "TEST.HLP");
    f << "comment line\n@panel 2000 The keypad\nPress **keys**.\r\n@panel 2001 Editor\nEdit.\n";
  }
  {
    std::ofstream f(dir / "BAD.HLP");
    f << "@panel two Broken\n";
  }
  TestSetHelpDirectories({dir.string()});
  HWND c = Framed(FCF_TITLEBAR);
  HELPINIT init{};
  init.cb = sizeof init;
  init.pszHelpWindowTitle = "DEVOdid Help Window";
  struct Lib {
    const char* name;
    bool ok;
  };
  for (const Lib lib : {Lib{"TEST.HLP", true}, Lib{"MISSING.HLP", false}, Lib{"BAD.HLP", false}}) {
    init.pszHelpLibraryName = lib.name;
    init.ulReturnCode = 0;
    HWND help = 0;
    // Created from inside a window procedure: that window hears of errors.
    g_record = false;
    help = WinCreateHelpInstance(hab_, &init);
    g_record = true;
    ASSERT_NE(help, 0u);
    EXPECT_EQ(init.ulReturnCode == 0, lib.ok) << lib.name;
    WinDestroyHelpInstance(help);
    EXPECT_FALSE(WinDestroyHelpInstance(help));
  }
  init.pszHelpLibraryName = "TEST.HLP";
  HWND help = 0;
  // The creator is the window whose procedure runs: make the instance during a send to c.
  static HWND s_help;
  static HELPINIT* s_init;
  static HAB s_hab;
  s_init = &init;
  s_hab = hab_;
  ASSERT_TRUE(WinRegisterClass(
      hab_, "test_helpowner",
      [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == UM_PING) s_help = WinCreateHelpInstance(s_hab, s_init);
        return RecorderProc(hwnd, msg, mp1, mp2);
      },
      0, 0));
  HWND owner = WinCreateWindow(c, "test_helpowner", nullptr, 0, 0, 0, 10, 10, 0, HWND_TOP, 1,
                               nullptr, nullptr);
  WinSendMsg(owner, UM_PING, 0, 0);
  help = s_help;
  ASSERT_NE(help, 0u);
  USHORT panel = 2000;
  WinSendMsg(help, HM_DISPLAY_HELP, MPFROMP(&panel), HM_RESOURCEID);
  HelpWindowState state = TestHelpWindow();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.panel, 2000);
  EXPECT_EQ(state.title, "DEVOdid Help Window");
  EXPECT_EQ(state.panelTitle, "The keypad");
  EXPECT_NE(state.text.find("keys"), std::string::npos);
  panel = 2001;
  WinSendMsg(help, HM_DISPLAY_HELP, MPFROMP(&panel), HM_RESOURCEID);
  EXPECT_EQ(TestHelpWindow().panel, 2001);
  panel = 2999;
  g_seen.clear();
  WinSendMsg(help, HM_DISPLAY_HELP, MPFROMP(&panel), HM_RESOURCEID);
  TestProcessEvents();
  const auto errors = SeenOf(HM_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].hwnd, owner);
  EXPECT_EQ(errors[0].mp1, HMERR_INDEX_NOT_FOUND);
  WinDestroyHelpInstance(help);
  EXPECT_FALSE(TestHelpWindow().visible);
  TestSetHelpDirectories({});
  std::filesystem::remove_all(dir);
}

TEST_F(Platform, ScreenPointersAndCapture) {
  TestSetScreenSize(800, 600);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 800);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 600);
  TestSetScreenSize(640, 480);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 640);
  HPOINTER drag = WinLoadPointer(HWND_DESKTOP, 0, 10000);
  ASSERT_NE(drag, 0u);
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 10000), drag);
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  ASSERT_NE(arrow, 0u);
  EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, drag));
  EXPECT_EQ(TestCurrentPointer(), drag);
  EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, arrow));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);
  EXPECT_FALSE(WinSetPointer(HWND_DESKTOP, 12345));
  HWND c = Framed(FCF_TITLEBAR);
  EXPECT_TRUE(WinSetCapture(HWND_DESKTOP, c));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), c);
  EXPECT_TRUE(WinSetCapture(HWND_DESKTOP, 0));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  TestSetScreenSize(0, 0);
}

TEST_F(Platform, CapturedWindowGetsTheMouseAlsoOverOtherWindows) {
  HWND a = Framed(FCF_TITLEBAR, 200, 150);  // frame at 10, 20
  HWND otherFrame;
  HWND b = Framed(FCF_TITLEBAR, 100, 80, &otherFrame);
  WinSetWindowPos(otherFrame, HWND_TOP, 300, 200, 0, 0, SWP_MOVE);
  TestProcessEvents();
  POINTL pa{0, 0}, pb{0, 0};
  WinMapWindowPoints(a, HWND_DESKTOP, &pa, 1);
  WinMapWindowPoints(b, HWND_DESKTOP, &pb, 1);
  g_seen.clear();
  TestMouse(a, WM_BUTTON1DOWN, 5, 6);
  ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, a));
  TestMouse(a, WM_BUTTON1UP, -7, 300);  // outside, to the left and above
  TestMouse(b, WM_BUTTON1UP, 5, 6);     // over another of the application's windows
  WinSetCapture(HWND_DESKTOP, 0);
  TestMouse(b, WM_BUTTON1DOWN, 1, 2);
  auto at = [](LONG x, LONG y) {
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(x)),
                        static_cast<USHORT>(static_cast<SHORT>(y)));
  };
  const std::vector<Seen> expected = {{a, WM_BUTTON1DOWN, at(5, 6)},
                                      {a, WM_BUTTON1UP, at(-7, 300)},
                                      {a, WM_BUTTON1UP, at(pb.x - pa.x + 5, pb.y - pa.y + 6)},
                                      {b, WM_BUTTON1DOWN, at(1, 2)}};
  EXPECT_EQ(g_seen, expected);
}

TEST_F(Platform, TheWheelAndThePointerLeavingReachTheClient) {
  HWND c = Framed(FCF_TITLEBAR, 200, 150);
  TestProcessEvents();
  g_seen.clear();
  TestWheel(c, 30, 40, WHEEL_DELTA);
  TestWheel(c, 31, 41, -WHEEL_DELTA / 4);  // a part of a notch, towards the user
  TestWheel(c, 1, 1, 0);                   // a sideways turn only: nothing
  TestMouse(c, WM_MOUSELEAVE, 0, 0);
  auto wheel = [](LONG x, LONG y, SHORT turn) {
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)) ^
           (static_cast<MPARAM>(static_cast<USHORT>(turn)) << 32);
  };
  const std::vector<Seen> expected = {{c, WM_MOUSEWHEEL, wheel(30, 40, WHEEL_DELTA)},
                                      {c, WM_MOUSEWHEEL, wheel(31, 41, -WHEEL_DELTA / 4)},
                                      {c, WM_MOUSELEAVE, 0}};
  EXPECT_EQ(g_seen, expected);
}

// What follows the pointer is drawn over the image on the screen and is never in a copy, a saved
// picture or the image's pels; another thread's pels go to the image under it meanwhile.
TEST_F(Platform, AnOverlayShowsOverTheImageAndIsNeverPartOfIt) {
  HWND c = Framed(FCF_TITLEBAR, 200, 150);
  TestProcessEvents();
  const LONG green = TestColorRGB(CLR_DARKGREEN), yellow = TestColorRGB(CLR_YELLOW),
             white = TestColorRGB(CLR_WHITE);
  const HPS over = WinGetOverlayPS(c);
  ASSERT_NE(over, 0u);
  const RECTL box{10, 10, 20, 20};
  WinFillRect(over, &box, CLR_WHITE);
  WinReleasePS(over);
  // Drawn on another thread, as the drawing thread draws; the main thread serves meanwhile.
  std::atomic<bool> drawn{false};
  std::thread painter([c, &drawn] {
    const HPS hps = WinGetPS(c);
    const RECTL all{0, 0, 30, 30};
    WinFillRect(hps, &all, CLR_YELLOW);
    WinReleasePS(hps);
    drawn = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return drawn.load(); }));
  painter.join();
  TestProcessEvents();
  EXPECT_EQ(TestShownPixel(c, 15, 15), white);
  EXPECT_EQ(TestShownPixel(c, 25, 25), yellow);
  EXPECT_EQ(TestShownPixel(c, 50, 50), green);
  EXPECT_EQ(TestPixel(c, 15, 15), yellow);

  ASSERT_TRUE(WinOpenClipbrd(hab_));
  ASSERT_TRUE(WinSetClipbrdData(hab_, c, CF_BITMAP, CFI_HANDLE));
  WinCloseClipbrd(hab_);
  EXPECT_EQ(TestClipboardPixel(15, 15), yellow);
  const ImageFile image = PngOf(c);
  EXPECT_EQ(image.Pixel(15, 15), yellow);

  // Erased, the image shows through again.
  const HPS again = WinGetOverlayPS(c);
  EXPECT_TRUE(GpiErase(again));
  WinReleasePS(again);
  EXPECT_EQ(TestShownPixel(c, 15, 15), yellow);
  EXPECT_EQ(WinGetOverlayPS(0x7777), 0u);
}

}  // namespace
