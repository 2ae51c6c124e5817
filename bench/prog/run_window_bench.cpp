// A chatty program through the real run window: 100,000 lines written, one a WD, to the output
// area. Reported: lines per second, beside the interpreter writing the same lines to nothing (the
// core alone, the anchor); the longest the main thread keeps a posted message waiting meanwhile
// (probes posted every millisecond from another thread; anchor: the same probes with no run);
// and the memory the output area then holds, beside the bytes of its text.
// Stopping a run: from the Yes to "Stop this program?" until the runner has ended, for a program
// that only computes and for one that waits for input; anchor: a worker told to end by the main
// thread that, as a stopped runner does, sends the window two messages on its way out.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/startup.h"
#include "bench/summary.h"
#include "platform/os/dos.h"
#include "platform/testing/testing.h"
#include "prog/program.h"
#include "windows/prog/runner.h"

namespace {

// DEVODID_BENCH_LINES asks for another count, for a quick look.
const int kLines =
    std::getenv("DEVODID_BENCH_LINES") ? std::atoi(std::getenv("DEVODID_BENCH_LINES")) : 100000;
constexpr ULONG UM_PROBE = WM_USER + 0x7f;
const std::string kProgram =
    ":L\nADD R1, 1\nWD R1\nJL R1, " + std::to_string(kLines) + ", L\nHALT\n";

using Clock = std::chrono::steady_clock;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// The longest wait of a probe since the last reset, in microseconds.
std::atomic<std::int64_t> g_longestUs{0};
// The same for probes posted after g_writingSinceUs: once the run window is there.
std::atomic<std::int64_t> g_longestWritingUs{0};
std::atomic<std::int64_t> g_writingSinceUs{0};

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_PROBE) {
    const std::int64_t waited = NowUs() - static_cast<std::int64_t>(mp1);
    if (waited > g_longestUs.load()) g_longestUs.store(waited);
    if (static_cast<std::int64_t>(mp1) >= g_writingSinceUs.load() &&
        waited > g_longestWritingUs.load())
      g_longestWritingUs.store(waited);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Posts a probe every millisecond until stopped.
class Prober {
 public:
  explicit Prober(HWND target) {
    thread_ = std::thread([this, target] {
      while (!stop_.load()) {
        WinPostMsg(target, UM_PROBE, static_cast<MPARAM>(NowUs()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Prober() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Figures {
  double windowLinesPerSecond = 0;
  double coreLinesPerSecond = 0;
  double stallMs = 0;
  double writingStallMs = 0;
  double idleStallMs = 0;
  double areaBytes = 0;
  double textBytes = 0;
  // Mean and longest of the stops, and the anchor's mean.
  double stopMeanMs[2] = {0, 0};
  double stopLongestMs[2] = {0, 0};
  double workerMeanMs = 0;
};
Figures g_figures;

// Dispatches as the application's main loop does until done() holds.
template <class F>
void Loop(HAB hab, F done) {
  QMSG qmsg{};
  while (!done() && WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
}

class NullIO : public ProgIO {
 public:
  void Write(std::string text) override { bytes += text.size() + 1; }
  void Clear() override {}
  std::string Read() override { return {}; }
  void ShowBox(const std::string&, const std::string&, unsigned) override { std::abort(); }
  std::size_t bytes = 0;
};

void BM_CoreWritesLines(benchmark::State& state) {
  NullIO io;
  ProgTable table;
  ParseProgramText(kProgram, table, io);
  for (auto _ : state) {
    ProgRegisters registers;
    LabelBuffer label;
    RunProgram(table, registers, io, label);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  g_figures.textBytes = static_cast<double>(io.bytes / state.iterations());
}

// The application's windows in a folder of their own, with a window for the probes.
class Desk {
 public:
  Desk() : dir_(std::filesystem::temp_directory_path() / "devodid-run-bench") {
    TestScriptMessageBoxes(true);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    if (!InitShell(shell)) return;
    ok = true;
    WinRegisterClass(shell.hab, "bench_probe", ProbeProc, 0, 0);
    probe = CreateFrameWithClient(HWND_DESKTOP, 1, FCF_TITLEBAR, 0, "bench_probe", nullptr);
    probeClient = WinWindowFromID(probe, FID_CLIENT);
    TestProcessEvents();
  }
  ~Desk() {
    if (ok) {
      WinDestroyWindow(probe);
      EndShell(shell);
    }
    TestSetMessageBoxHandler(nullptr);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir_);
  }
  ShellWindows shell;
  bool ok = false;
  HWND probe = 0, probeClient = 0;

 private:
  std::filesystem::path dir_;
};

void BM_RunWindowWritesLines(benchmark::State& state) {
  Desk desk;
  if (!desk.ok) {
    state.SkipWithError("the window system did not start");
    return;
  }
  ShellWindows& shell = desk.shell;
  const HWND probeClient = desk.probeClient;
  std::ofstream("B.PGM") << kProgram;

  // The probes' waits with nothing else going on.
  {
    g_longestUs.store(0);
    Prober prober(probeClient);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    Loop(shell.hab, [&] { return Clock::now() >= until; });
  }
  g_figures.idleStallMs = static_cast<double>(g_longestUs.load()) / 1000.0;

  double longest = 0, longestWriting = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    const auto start = Clock::now();
    g_longestUs.store(0);
    g_longestWritingUs.store(0);
    g_writingSinceUs.store(INT64_MAX);
    HWND client = 0;
    {
      Prober prober(probeClient);
      StartProgramRun("B.PGM", "Lines");
      g_writingSinceUs.store(NowUs());
      client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
      Loop(shell.hab, [&] { return WinWindowFromID(client, kRunDoneId) != 0; });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, static_cast<double>(g_longestUs.load()) / 1000.0);
    longestWriting =
        std::max(longestWriting, static_cast<double>(g_longestWritingUs.load()) / 1000.0);
    StopProgramRun(5000);
    const std::size_t after = mallinfo2().uordblks;
    g_figures.areaBytes = static_cast<double>(after) - static_cast<double>(before);
    const LONG shown = WinQueryWindowTextLength(WinWindowFromID(client, kRunOutputId));
    if (shown < kLines) state.SkipWithError("the output area lost lines");
    WinDestroyWindow(FindRunWindow());
    TestProcessEvents();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["longest_stall_ms"] = longest;
  state.counters["area_MiB"] = g_figures.areaBytes / (1024.0 * 1024.0);
  g_figures.stallMs = longest;
  g_figures.writingStallMs = longestWriting;
}

// From the Yes to the runner's end; state.range(0): 1 for a program waiting at RD, 0 for one that
// only computes.
void BM_StopRun(benchmark::State& state) {
  const bool reading = state.range(0) != 0;
  Desk desk;
  if (!desk.ok) {
    state.SkipWithError("the window system did not start");
    return;
  }
  std::ofstream("S.PGM") << (reading ? "WD go\nRD R1\nWD never\n" : "WD go\n:L\nADD R1, 1\nJ L\n");
  Clock::time_point yes{};
  TestSetMessageBoxHandler([&](const MessageBoxRecord&) {
    yes = Clock::now();
    return MBID_YES;
  });
  double longest = 0, total = 0;
  for (auto _ : state) {
    StartProgramRun("S.PGM", "Stop");
    const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    const HWND output = WinWindowFromID(client, kRunOutputId);
    // Nothing may be posted to the main thread meanwhile: these waits do not need it.
    TestWaitUntil([&] { return WinQueryWindowTextLength(output) > 0; });
    // Well into its loop, or waiting for the read it has asked for.
    const auto until = Clock::now() + std::chrono::milliseconds(30);
    TestWaitUntil([&] { return Clock::now() >= until; });
    yes = Clock::time_point{};
    WinPostMsg(client, WM_CLOSE, 0, 0);
    TestWaitUntil([&] { return yes != Clock::time_point{}; });
    if (!StopProgramRun(5000)) {
      state.SkipWithError("the run did not stop");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - yes).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds * 1000.0);
    total += seconds * 1000.0;
    WinDestroyWindow(FindRunWindow());
    TestProcessEvents();
  }
  g_figures.stopMeanMs[reading] = total / static_cast<double>(state.iterations());
  g_figures.stopLongestMs[reading] = longest;
  state.counters["longest_ms"] = longest;
}

constexpr ULONG UM_LEAVING = WM_USER + 0x7e;

// The anchor: a worker that looks at a flag as a running program does, and once the main thread
// has set it sends two messages to a window and ends.
void BM_StopWorker(benchmark::State& state) {
  Desk desk;
  if (!desk.ok) {
    state.SkipWithError("the window system did not start");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::uint32_t alive = 1;
    std::thread worker([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
      WinSendMsg(desk.probeClient, UM_LEAVING, 0, 0);
      WinSendMsg(desk.probeClient, UM_LEAVING, 0, 0);
      DosSemClear(&alive);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    stop.store(true);
    DosSemWait(&alive, 5000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds * 1000.0;
    worker.join();
  }
  g_figures.workerMeanMs = total / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_CoreWritesLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWindowWritesLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StopRun)
    ->ArgName("reading")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);
BENCHMARK(BM_StopWorker)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestCreateApplication(argc, argv);
  return bench::RunWithSummary(argc, argv, [](const bench::Times& t, std::ostream& out) {
    const double window =
        t.count("BM_RunWindowWritesLines") ? kLines / (t.at("BM_RunWindowWritesLines") * 1e-9) : 0;
    const double core =
        t.count("BM_CoreWritesLines") ? kLines / (t.at("BM_CoreWritesLines") * 1e-9) : 0;
    out << bench::Format("lines/s through the run window: %.0f; the core alone: %.0f (%s)\n",
                         window, core, bench::RatioText(core > 0 ? window / core : 0).c_str());
    out << bench::Format(
        "longest main-thread stall during the run: %.2f ms; idle: %.2f ms (%s); goal 50 ms\n",
        g_figures.stallMs, g_figures.idleStallMs,
        bench::RatioText(g_figures.idleStallMs > 0 ? g_figures.stallMs / g_figures.idleStallMs : 0)
            .c_str());
    out << bench::Format(
        "  of that, once the run window is there (while the program writes): %.2f ms (%s)\n",
        g_figures.writingStallMs,
        bench::RatioText(
            g_figures.idleStallMs > 0 ? g_figures.writingStallMs / g_figures.idleStallMs : 0)
            .c_str());
    out << bench::Format(
        "output area after %d lines: %.1f MiB for %.1f MiB of text (%s)\n", kLines,
        g_figures.areaBytes / (1024.0 * 1024.0), g_figures.textBytes / (1024.0 * 1024.0),
        bench::RatioText(g_figures.textBytes > 0 ? g_figures.areaBytes / g_figures.textBytes : 0)
            .c_str());
    if (g_figures.workerMeanMs > 0) {
      auto ratio = [](double ms) { return bench::RatioText(ms / g_figures.workerMeanMs); };
      out << bench::Format(
          "stop, from the Yes to the runner's end: computing %.2f ms (%s), longest %.2f ms; "
          "waiting at RD %.2f ms (%s), longest %.2f ms; a worker told to end: %.3f ms; goal "
          "100 ms\n",
          g_figures.stopMeanMs[0], ratio(g_figures.stopMeanMs[0]).c_str(),
          g_figures.stopLongestMs[0], g_figures.stopMeanMs[1],
          ratio(g_figures.stopMeanMs[1]).c_str(), g_figures.stopLongestMs[1],
          g_figures.workerMeanMs);
    }
  });
}
