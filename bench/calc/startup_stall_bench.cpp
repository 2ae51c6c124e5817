// How long the main thread keeps the user waiting once the calculator's windows are up: the
// longest wait of a message posted every millisecond from another thread, in the first 4 s after
// start-up (when the application does what it leaves for later) beside the next 4 s (the anchor,
// the same application at rest); and the help panels laid out meanwhile without being asked for,
// with the resident memory at the start of those 8 s and at their end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/startup.h"
#include "bench/fixtures.h"
#include "bench/summary.h"
#include "platform/testing/testing.h"

namespace {

constexpr ULONG UM_PROBE = WM_USER + 0x7f;
using Clock = std::chrono::steady_clock;

// The longest probe wait of each half, in microseconds.
std::atomic<std::int64_t> g_longest[2] = {0, 0};
std::atomic<std::int64_t> g_halfAt{0};

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != UM_PROBE) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const auto posted = static_cast<std::int64_t>(mp1);
  const std::int64_t waited = bench::NowUs() - posted;
  std::atomic<std::int64_t>& longest = g_longest[posted >= g_halfAt.load() ? 1 : 0];
  if (waited > longest.load()) longest.store(waited);
  return 0;
}

struct Figures {
  double firstMs = 0, nextMs = 0;   // longest stalls, worst of the iterations
  double rssStart = 0, rssEnd = 0;  // MiB
  std::size_t panelsMade = 0;       // help panels laid out without being asked for
};
Figures g_figures;

void BM_StallAfterStartUp(benchmark::State& state) {
  TestScriptMessageBoxes(true);
  bench::TempFolder folder;
  double first = 0, next = 0;
  for (auto _ : state) {
    ShellWindows shell;
    if (!StartShell(shell)) {
      state.SkipWithError("the window system did not start");
      return;
    }
    WinRegisterClass(shell.hab, "bench_probe", ProbeProc, 0, 0);
    const HWND probe = WinCreateWindow(HWND_OBJECT, "bench_probe", nullptr, 0, 0, 0, 0, 0, 0,
                                       HWND_TOP, 1, nullptr, nullptr);
    const std::int64_t start = bench::NowUs();
    g_halfAt.store(start + 4'000'000);
    g_longest[0].store(0);
    g_longest[1].store(0);
    const double rssStart = bench::RssMiB();
    std::atomic<bool> over{false};
    std::thread prober([&] {
      while (!over.load()) {
        const std::int64_t now = bench::NowUs();
        if (now >= start + 8'000'000) {
          WinPostMsg(probe, WM_QUIT, 0, 0);
          break;
        }
        WinPostMsg(probe, UM_PROBE, static_cast<MPARAM>(now), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    // The application's own loop, as the user's calculator runs it.
    RunMessageLoop(shell.hab);
    over.store(true);
    prober.join();
    g_figures.rssStart = rssStart;
    g_figures.rssEnd = bench::RssMiB();
    g_figures.panelsMade = std::max(g_figures.panelsMade, TestHelpPanelsMade());
    first = std::max(first, static_cast<double>(g_longest[0].load()) / 1000.0);
    next = std::max(next, static_cast<double>(g_longest[1].load()) / 1000.0);
    state.SetIterationTime(8.0);
    WinDestroyWindow(probe);
    EndShell(shell);
  }
  g_figures.firstMs = first;
  g_figures.nextMs = next;
  state.counters["first_4s_ms"] = first;
  state.counters["next_4s_ms"] = next;
}

}  // namespace

BENCHMARK(BM_StallAfterStartUp)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestCreateApplication(argc, argv);
  return bench::RunWithSummary(argc, argv, [](const bench::Times&, std::ostream& out) {
    const Figures& f = g_figures;
    out << bench::Format(
        "longest main-thread stall in the first 4 s after start: %.2f ms; the next 4 s: %.2f ms "
        "(%s); %s: <= 16 ms\n",
        f.firstMs, f.nextMs, bench::RatioText(f.nextMs > 0 ? f.firstMs / f.nextMs : 0).c_str(),
        bench::GoalText(f.firstMs <= 16.0));
    out << bench::Format(
        "help panels laid out in those 8 s without being asked for: %zu; %s: none until "
        "needed (resident memory %.1f MiB once the windows are up, %.1f MiB 8 s later)\n",
        f.panelsMade, bench::GoalText(f.panelsMade == 0), f.rssStart, f.rssEnd);
  });
}
