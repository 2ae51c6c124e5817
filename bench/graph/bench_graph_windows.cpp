// The grapher's drawing on a real window system (offscreen), twice over:
//  - Surface/: PlotFunction for the five functions of bench_graph, over 2,000 and over 1,000,000
//    points, into a presentation space of a graph-window-sized client (its pels land in the
//    window's image) and onto a surface that does nothing; the summary gives the ratio of the two,
//    from the same run. The mini-graph is drawn so, on the main thread.
//  - TenWindows: ten graph windows of 1,000,000 points each, made invalid at once, so that the
//    drawing thread redraws all ten while the main thread runs its message loop and puts them on
//    the screen, until the last is shown; the anchor draws the same ten on the main thread. A
//    worker posts the main thread a stamped message every millisecond; the longest wait of such a
//    message for the main thread to turn to it is the longest stall of its loop.
//  - The same on a busy machine: every thread of the process on two processors, each running a
//    busy loop; the anchor is a bare thread at nice 19 in the regular class drawing the same ten
//    graphs into images of its own.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/functions.h"
#include "bench/graph/pel_surface.h"
#include "bench/summary.h"

#include "graph/function.h"
#include "graph/plotter.h"
#include "platform/pm.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "windows/graph/graph_surface.h"
#include "windows/graph/graph_window.h"

namespace {

class NullSurface final : public bench::PelSurface {
 public:
  void SetPel(std::int32_t, std::int32_t) override {}
};

// The way without batches, for comparison: one platform call per pel.
class PelByPelSurface final : public bench::PelSurface {
 public:
  explicit PelByPelSurface(HPS hps) : hps_(hps) {}
  void SetPel(std::int32_t x, std::int32_t y) override {
    const POINTL p{x, y};
    GpiSetPel(hps_, &p);
  }

 private:
  HPS hps_;
};

using bench::Function;
using bench::kFunctions;
constexpr long kPointCounts[] = {2'000, 1'000'000};

// `points` x values from -5 up, zoom 10, as bench_graph plots them. The 24-term sum's form has 70
// characters and fills the field without a terminator, which the plotter reads whole.
GraphSpec SpecOf(const Function& f, long points) {
  GraphSpec def{};
  std::string text = f.typed;
  if (CheckFunction(text) != kFunctionOk) std::abort();
  std::string form;
  CompileFunction(text, form);
  std::memcpy(def.compiledForm.data(), form.data(), std::min(form.size(), kGraphTextSize));
  def.by = 10.0 / static_cast<double>(points);
  def.start = -5.0;
  def.end = def.start + def.by * (static_cast<double>(points) - 0.5);
  def.zoom = 10.0;
  return def;
}

HAB g_hab = 0;
HWND g_client = 0;  // a graph window's size

MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string Name(const char* kind, const Function& f, long points) {
  return std::string("Surface/") + kind + "/" + f.name + "/" + std::to_string(points);
}

void BM_Null(benchmark::State& state, const Function& f, long points) {
  const GraphSpec def = SpecOf(f, points);
  const GraphScale scale{ScaleX, ScaleY};
  NullSurface surface;
  for (auto _ : state) PlotFunction(surface, def, scale);
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <bool kBatched>
void BM_PresentationSpace(benchmark::State& state, const Function& f, long points) {
  const GraphSpec def = SpecOf(f, points);
  const GraphScale scale{ScaleX, ScaleY};
  const HPS hps = WinGetPS(g_client);
  RECTL all{};
  WinQueryWindowRect(g_client, &all);
  WinFillRect(hps, &all, CLR_DARKGREEN);
  GpiSetColor(hps, CLR_YELLOW);
  for (auto _ : state) {
    if constexpr (kBatched) {
      PsGraphSurface surface(hps);  // its end draws the pels still waiting
      PlotFunction(surface, def, scale);
    } else {
      PelByPelSurface surface(hps);
      PlotFunction(surface, def, scale);
    }
  }
  WinReleasePS(hps);
  if (TestCountPixels(g_client, TestColorRGB(CLR_YELLOW)) <= 0)
    state.SkipWithError("no pel reached the window");
  TestProcessEvents();
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ----- ten windows ---------------------------------------------------------------------------

constexpr ULONG UM_PROBE = WM_USER + 0x100;
constexpr int kWindows = 10;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<std::int64_t> g_longestWaitNs{0};
std::atomic<long> g_probes{0};

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != UM_PROBE) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const std::int64_t wait = NowNs() - static_cast<std::int64_t>(mp1);
  if (wait > g_longestWaitNs.load()) g_longestWaitNs = wait;
  ++g_probes;
  return 0;
}

std::vector<HWND> g_graphFrames;
std::vector<GraphSpec> g_graphDefs;
HWND g_probe = 0;

struct TenFigures {
  double ms = 0;       // until all ten are drawn and on the screen
  double stallMs = 0;  // the main thread's longest stall meanwhile
};
TenFigures g_thread, g_main, g_busyThread, g_busyBare;

bool AllOnScreen() {
  for (HWND frame : g_graphFrames)
    if (!TestImageOnScreen(WinWindowFromID(frame, FID_CLIENT))) return false;
  return true;
}

// The ten windows made invalid at once: each repaint hands its drawing to the drawing thread,
// while the main thread runs the application's own loop and puts each drawing on the screen.
TenFigures TenThroughTheThread() {
  g_longestWaitNs = 0;
  g_probes = 0;
  const std::uint64_t doneBefore = TestPresentationSpacesReleasedElsewhere();
  const std::int64_t start = NowNs();
  for (HWND frame : g_graphFrames)
    WinInvalidateRect(WinWindowFromID(frame, FID_CLIENT), nullptr, FALSE);
  std::atomic<bool> over{false};
  std::thread prober([&] {
    bool quitPosted = false;
    while (!over) {
      WinPostMsg(g_probe, UM_PROBE, static_cast<MPARAM>(NowNs()), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The drawing thread releases each window's presentation space once it has drawn.
      if (!quitPosted && TestPresentationSpacesReleasedElsewhere() >= doneBefore + kWindows &&
          TestPresentationSpacesOut() == 0) {
        quitPosted = true;
        WinPostMsg(0, WM_QUIT, 0, 0);
      }
    }
  });
  QMSG qmsg{};
  while (WinGetMsg(g_hab, &qmsg, 0, 0, 0)) WinDispatchMsg(g_hab, &qmsg);
  // The last drawings' blits, a frame later at most.
  TestWaitUntil(AllOnScreen, 120000);
  const std::int64_t shown = NowNs();
  over = true;
  prober.join();
  TestProcessEvents();
  return {static_cast<double>(shown - start) / 1e6,
          static_cast<double>(g_longestWaitNs.load()) / 1e6};
}

// The anchor: the same ten drawings made on the main thread, one after the other, then shown.
TenFigures TenOnTheMainThread() {
  const std::int64_t start = NowNs();
  for (std::size_t i = 0; i < g_graphFrames.size(); ++i) {
    const HWND client = WinWindowFromID(g_graphFrames[i], FID_CLIENT);
    const HPS hps = WinGetPS(client);
    RECTL all{};
    WinQueryWindowRect(client, &all);
    WinFillRect(hps, &all, CLR_DARKGREEN);
    DrawGraph(hps, g_graphDefs[i]);
    WinReleasePS(hps);
  }
  TestWaitUntil(AllOnScreen, 120000);
  const double ms = static_cast<double>(NowNs() - start) / 1e6;
  TestProcessEvents();
  return {ms, ms};
}

void BM_TenWindows(benchmark::State& state) {
  TenFigures worst;
  for (auto _ : state) {
    const TenFigures f = TenThroughTheThread();
    state.SetIterationTime(f.ms / 1e3);
    worst.stallMs = std::max(worst.stallMs, f.stallMs);
  }
  g_thread.stallMs = worst.stallMs;
  state.counters["longest_stall_ms"] = worst.stallMs;
}

void BM_TenOnMainThread(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(TenOnTheMainThread().ms / 1e3);
}

// ----- a busy machine --------------------------------------------------------------------------

// While it lives, every thread of the process runs on two processors only, each of which also
// runs a busy loop at the regular priority: a machine busy with a build.
class BusyMachine {
 public:
  BusyMachine() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    CPU_ZERO(&two_);
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &two_);
        cpus_[found++] = cpu;
      }
    PinAll(two_);
    for (int cpu : cpus_)
      loops_.emplace_back([this, cpu] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& t : loops_) t.join();
    PinAll(saved_);
  }

 private:
  static void PinAll(const cpu_set_t& set) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
  }
  cpu_set_t saved_{}, two_{};
  int cpus_[2] = {0, 1};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// Pels into an image of the graph window's size, as a presentation space puts them, without a
// window system.
class ImageSurface final : public bench::PelSurface {
 public:
  ImageSurface(int cx, int cy) : cx_(cx), cy_(cy), pels_(static_cast<std::size_t>(cx * cy)) {}
  void SetPel(std::int32_t x, std::int32_t y) override {
    if (x >= 0 && x < cx_ && y >= 0 && y < cy_)
      pels_[static_cast<std::size_t>((cy_ - 1 - y) * cx_ + x)] = 0xFFFF00;
  }

 private:
  int cx_, cy_;
  std::vector<std::uint32_t> pels_;
};

void BM_TenWindowsBusy(benchmark::State& state) {
  for (auto _ : state) {
    BusyMachine busy;
    g_busyThread = TenThroughTheThread();
    state.SetIterationTime(g_busyThread.ms / 1e3);
  }
}

// The anchor: a bare thread in the regular class at nice 19, drawing the same ten graphs into
// images of its own on the same busy processors.
void BM_BareThreadBusy(benchmark::State& state) {
  for (auto _ : state) {
    BusyMachine busy;
    const std::int64_t start = NowNs();
    std::thread([] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
      const GraphScale scale{ScaleX, ScaleY};
      for (const GraphSpec& def : g_graphDefs) {
        ImageSurface surface(ScaleToX(kGraphWidth), ScaleToY(kGraphHeight));
        DrawGraphAxes(surface, scale);
        PlotFunction(surface, def, scale);
      }
    }).join();
    g_busyBare.ms = static_cast<double>(NowNs() - start) / 1e6;
    state.SetIterationTime(g_busyBare.ms / 1e3);
  }
}

void Summary(const bench::Times& t, std::ostream& out) {
  out << "PlotFunction into a presentation space against a surface that does nothing (same run)\n";
  out << "(ns per point; pel by pel: one GpiSetPel a pel, for comparison)\n";
  out << bench::Format("%-18s %9s | %8s | %8s %7s | %8s %7s\n", "function", "points", "null", "ps",
                       "ps/null", "pel/pel", "x null");
  for (const Function& f : kFunctions)
    for (long n : kPointCounts) {
      const std::string ps = Name("PresentationSpace", f, n), null = Name("Null", f, n),
                        pel = Name("PelByPel", f, n);
      if (!t.count(ps) || !t.count(null)) continue;
      const auto nd = static_cast<double>(n);
      const std::string pelNs = t.count(pel) ? bench::Format("%.2f", t.at(pel) / nd) : "-";
      out << bench::Format("%-18s %9ld | %8.2f | %8.2f %7s | %8s %7s\n", f.name, n, t.at(null) / nd,
                           t.at(ps) / nd, bench::RatioText(bench::Ratio(t, ps, null)).c_str(),
                           pelNs.c_str(), bench::RatioText(bench::Ratio(t, pel, null)).c_str());
    }
  const double thread = t.count("TenWindows") ? t.at("TenWindows") / 1e6 : 0;
  const double main = t.count("TenOnMainThread") ? t.at("TenOnMainThread") / 1e6 : 0;
  if (thread > 0 && main > 0) {
    const double ratio = thread / main;
    out << bench::Format(
        "\nten graph windows of 10^6 points redrawn: %.0f ms through the drawing thread, the "
        "main thread painting (its longest stall %.2f ms); the same drawing on the main thread "
        "%.0f ms: %s (%s: <= 1.3x)\n",
        thread, g_thread.stallMs, main, bench::RatioText(ratio).c_str(),
        bench::GoalText(ratio <= 1.3));
  }
  if (g_busyThread.ms > 0 && g_busyBare.ms > 0) {
    const double ratio = g_busyThread.ms / g_busyBare.ms;
    out << bench::Format(
        "the same on a busy machine (2 CPUs, a busy loop on each): all 10 drawn and shown in "
        "%.1f s; a bare thread at nice 19 in the regular class: %.1f s: %s (%s: <= 1.2x)\n",
        g_busyThread.ms / 1e3, g_busyBare.ms / 1e3, bench::RatioText(ratio).c_str(),
        bench::GoalText(ratio <= 1.2));
  }
}

void SetUpWindows() {
  TestSetScreenSize(1024, 768);
  g_hab = WinInitialize(0);
  WinCreateMsgQueue(g_hab, 0);
  SetScaleFactors(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
  WinRegisterClass(g_hab, "bench_plain", PlainProc, 0, 0);
  WinRegisterClass(g_hab, "bench_probe", ProbeProc, 0, 0);
  RegisterWindowClass(g_hab, kGraphClass);
  const HWND frame =
      CreateFrameWithClient(HWND_DESKTOP, 1, kFlagsGraph, 400, "bench_plain", nullptr);
  WinSetWindowPos(frame, HWND_TOP, 10, 10, ScaleToX(kGraphWidth), ScaleToY(kGraphHeight),
                  kPlaceFlags);
  g_client = WinWindowFromID(frame, FID_CLIENT);
  g_probe = WinCreateWindow(HWND_OBJECT, "bench_probe", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1,
                            nullptr, nullptr);
  StartGraphThread();
  for (int i = 0; i < kWindows; ++i) {
    GraphSpec def = SpecOf(kFunctions[i % 5], 1'000'000);
    SetGraphText(def.functionText, kFunctions[i % 5].name);
    g_graphFrames.push_back(CreateGraphWindow(150 + 60 * i, 250 + 30 * (i % 5), def));
    g_graphDefs.push_back(def);
  }
  // Their first drawings, before anything is measured.
  TestWaitUntil([] { return TestPresentationSpacesOut() == 0; }, 120000);
  TestProcessEvents();
}

void Register() {
  for (const Function& f : kFunctions)
    for (long n : kPointCounts) {
      benchmark::RegisterBenchmark(Name("Null", f, n).c_str(), BM_Null, f, n)->UseRealTime();
      benchmark::RegisterBenchmark(Name("PresentationSpace", f, n).c_str(),
                                   BM_PresentationSpace<true>, f, n)
          ->UseRealTime();
      benchmark::RegisterBenchmark(Name("PelByPel", f, n).c_str(), BM_PresentationSpace<false>, f,
                                   n)
          ->UseRealTime();
    }
  benchmark::RegisterBenchmark("TenWindows", BM_TenWindows)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TenOnMainThread", BM_TenOnMainThread)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TenWindowsBusy", BM_TenWindowsBusy)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BareThreadBusy", BM_BareThreadBusy)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  TestCreateApplication(argc, argv);
  SetUpWindows();
  Register();
  return bench::RunWithSummary(argc, argv, Summary);
}
