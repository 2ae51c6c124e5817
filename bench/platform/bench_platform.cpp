// What a message costs by delivery kind, and what the drawing thread's pels cost.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/pm.h"
#include "platform/testing/testing.h"

namespace {

// Sets up one frame with a client window and times four ways of using it: sending from its own
// thread, sending from a worker, posting, and setting pels. The client's procedure adds to a
// shared count and answers with its first parameter plus one, so the message benchmarks can check
// that nothing was lost. The benchmarks run on the main thread, which owns the message queue, so
// the window must exist before they start.
std::atomic<unsigned long> g_handled{0};

// Only WM_USER + 1 is counted; the worker's wake-up, WM_USER + 2, takes the default path and
// leaves the count alone.
MRESULT Counter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 1) {
    ++g_handled;
    return mp1 + 1;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HAB g_hab;
HWND g_client;

void SendDirect(benchmark::State& state) {
  unsigned long sum = 0;
  for (auto _ : state) sum += WinSendMsg(g_client, WM_USER + 1, 1, 0);
  // Each send of 1 is answered with 2, so 500 iterations must sum to 1,000.
  if (sum != 2ul * state.iterations()) state.SkipWithError("wrong results");
}
BENCHMARK(SendDirect);

// A worker sends, the main thread serves: the round trip a runner's output line costs.
void SendFromWorker(benchmark::State& state) {
  for (auto _ : state) {
    const auto n = static_cast<int>(state.range(0));
    std::atomic<bool> done{false};
    // Needs no atomic: the worker alone adds to it, and it is read here only after the join.
    unsigned long sum = 0;
    std::thread worker([&] {
      for (int i = 0; i < n; ++i) sum += WinSendMsg(g_client, WM_USER + 1, 1, 0);
      done = true;
      WinPostMsg(g_client, WM_USER + 2, 0, 0);  // wakes the main loop below
    });
    // The main thread sits in its message loop, as it does in the application.
    QMSG q{};
    // Both tests are needed: done is set before the wake-up is posted, and q keeps the last
    // message, so the loop ends only once the wake-up itself has been taken off the queue.
    while (!done || q.msg != WM_USER + 2) {
      if (!WinGetMsg(g_hab, &q, 0, 0, 0)) break;
      WinDispatchMsg(g_hab, &q);
    }
    worker.join();
    if (sum != 2ul * n) state.SkipWithError("wrong results");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SendFromWorker)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void PostAndDispatch(benchmark::State& state) {
  for (auto _ : state) {
    const unsigned long before = g_handled;
    for (int i = 0; i < state.range(0); ++i) WinPostMsg(g_client, WM_USER + 1, 1, 0);
    TestProcessEvents();
    // The count runs on across benchmarks, so only its growth is compared.
    if (g_handled - before != static_cast<unsigned long>(state.range(0)))
      state.SkipWithError("lost messages");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PostAndDispatch)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plotter sets one pel per point.
void SetPel(benchmark::State& state) {
  HPS hps = WinGetPS(g_client);
  GpiSetColor(hps, CLR_YELLOW);
  LONG i = 0;
  for (auto _ : state) {
    // Walks a 200 by 150 block row by row: i = 200 gives (0, 1), and i = 30,000 is back at (0, 0).
    POINTL p{i % 200, (i / 200) % 150};
    benchmark::DoNotOptimize(GpiSetPel(hps, &p));
    ++i;
  }
  WinReleasePS(hps);
  if (TestCountPixels(g_client, TestColorRGB(CLR_YELLOW)) <= 0)
    state.SkipWithError("nothing drawn");
}
BENCHMARK(SetPel);

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv before the application sees it.
  benchmark::Initialize(&argc, argv);
  TestCreateApplication(argc, argv);
  g_hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(g_hab, 0);
  WinRegisterClass(g_hab, "bench_counter", Counter, 0, 4);
  FRAMECDATA fc{sizeof(FRAMECDATA), FCF_TITLEBAR, 0, 0};
  HWND frame =
      WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fc, nullptr);
  g_client = WinCreateWindow(frame, "bench_counter", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP,
                             FID_CLIENT, nullptr, nullptr);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 210, 180, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  TestProcessEvents();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  WinDestroyMsgQueue(hmq);
  WinTerminate(g_hab);
  return 0;
}
