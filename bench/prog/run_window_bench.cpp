// A chatty program through the real run window: 100,000 lines written, one a WD, to the output
// area. Reported: lines per second, beside a bare QPlainTextEdit that shows the same lines from
// the main thread (the anchor) and the interpreter writing them to nothing (the core alone); the
// longest the main thread keeps a posted message waiting meanwhile (probes posted every
// millisecond from another thread; anchor: the same probes with no run); and the memory the
// output area then holds, beside the bytes of its text.
// A program left writing: the process's resident memory before the run, after 1,000,000 and after
// 5,000,000 lines, and once Done has closed the run window.
// Stopping a run: from the Yes to "Stop this program?" until the runner has ended, for a program
// that only computes and for one that waits for input; anchor: a worker told to end by the main
// thread that, as a stopped runner does, sends the window two messages on its way out.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/startup.h"
#include "bench/fixtures.h"
#include "bench/summary.h"
#include "platform/os/dos.h"
#include "platform/testing/testing.h"
#include "prog/program.h"
#include "shell/shell.h"
#include "windows/prog/runner.h"

namespace {

// DEVODID_BENCH_LINES asks for another count, for a quick look.
const int kLines =
    std::getenv("DEVODID_BENCH_LINES") ? std::atoi(std::getenv("DEVODID_BENCH_LINES")) : 100000;
constexpr ULONG UM_PROBE = WM_USER + 0x7f;
const std::string kProgram =
    ":L\nADD R1, 1\nWD R1\nJL R1, " + std::to_string(kLines) + ", L\nHALT\n";

using Clock = std::chrono::steady_clock;

// The longest wait of a probe since the last reset, in microseconds.
std::atomic<std::int64_t> g_longestUs{0};
// The same for probes posted after g_writingSinceUs: once the run window is there.
std::atomic<std::int64_t> g_longestWritingUs{0};
std::atomic<std::int64_t> g_writingSinceUs{0};

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_PROBE) {
    const std::int64_t waited = bench::NowUs() - static_cast<std::int64_t>(mp1);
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
        WinPostMsg(target, UM_PROBE, static_cast<MPARAM>(bench::NowUs()), 0);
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

struct Memory {
  double before = 0, written = 0, done = 0;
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
  std::map<long, Memory> memory;   // by lines written
  int outputCx = 0, outputCy = 0;  // the run window's output area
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
      g_writingSinceUs.store(bench::NowUs());
      client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
      Loop(shell.hab, [&] { return WinWindowFromID(client, kRunDoneId) != 0; });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, static_cast<double>(g_longestUs.load()) / 1000.0);
    longestWriting =
        std::max(longestWriting, static_cast<double>(g_longestWritingUs.load()) / 1000.0);
    StopProgramRun(5000);
    SWP output{};
    WinQueryWindowPos(WinWindowFromID(client, kRunOutputId), &output);
    g_figures.outputCx = output.cx;
    g_figures.outputCy = output.cy;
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

// The anchor: the same lines shown by a bare QPlainTextEdit of the output area's size, on the
// main thread, the way a Qt program best shows a stream of lines: gathered, and put in at the end
// with one insert every 20 ms, after which the event loop paints them.
void BM_BareQtAppendsLines(benchmark::State& state) {
  std::vector<QString> lines;
  for (int i = 1; i <= kLines; ++i) lines.push_back(QString::number(i) + QLatin1Char('.'));
  for (auto _ : state) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(g_figures.outputCx > 0 ? g_figures.outputCx : 400,
                g_figures.outputCy > 0 ? g_figures.outputCy : 340);
    edit.show();
    QApplication::processEvents();
    const auto start = Clock::now();
    QElapsedTimer turn;
    turn.start();
    QString gathered;
    auto insert = [&] {
      QTextCursor end(edit.document());
      end.movePosition(QTextCursor::End);
      end.insertText(gathered);
      edit.setTextCursor(end);
      gathered.clear();
      QApplication::processEvents();
      turn.restart();
    };
    for (const QString& line : lines) {
      gathered += line;
      gathered += QLatin1Char('\n');
      if (turn.elapsed() >= 20) insert();
    }
    insert();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// A program that keeps writing, as a user leaves one running: the resident memory before it, once
// it has written state.range(0) lines, and once Done has closed its window.
void BM_RunWindowMemory(benchmark::State& state) {
  const long lines = state.range(0);
  Desk desk;
  if (!desk.ok) {
    state.SkipWithError("the window system did not start");
    return;
  }
  std::ofstream("M.PGM") << ":L\nADD R1, 1\nWD R1\nJL R1, " << lines << ", L\nHALT\n";
  Memory m;
  for (auto _ : state) {
    // Settled, as a user's calculator is before the run.
    TestWaitUntil([] { return false; }, 300);
    m.before = bench::RssMiB();
    const auto start = Clock::now();
    StartProgramRun("M.PGM", "Memory");
    const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    TestWaitUntil([&] { return WinWindowFromID(client, kRunDoneId) != 0; }, 3'600'000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    m.written = bench::RssMiB();
    StopProgramRun(5000);
    // Done, as the user presses it.
    WinSendMsg(client, WM_COMMAND, MPFROMSHORT(kRunDoneId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    TestWaitUntil([] { return false; }, 300);
    if (FindRunWindow() != 0) state.SkipWithError("Done did not close the run window");
    m.done = bench::RssMiB();
  }
  g_figures.memory[lines] = m;
  state.counters["rss_before_MiB"] = m.before;
  state.counters["rss_written_MiB"] = m.written;
  state.counters["rss_done_MiB"] = m.done;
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
BENCHMARK(BM_BareQtAppendsLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunWindowMemory)
    ->ArgName("lines")
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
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
    auto rate = [&](const char* name) { return t.count(name) ? kLines / (t.at(name) * 1e-9) : 0; };
    const double window = rate("BM_RunWindowWritesLines"), bare = rate("BM_BareQtAppendsLines"),
                 core = rate("BM_CoreWritesLines");
    if (window > 0 && bare > 0) {
      const double ratio = window / bare;
      out << bench::Format(
          "run window, lines/s (%d WD lines): %.0f; bare QPlainTextEdit %.0f: %s (%s: >= "
          "0.5x); interpreter to nothing %.0f\n",
          kLines, window, bare, bench::RatioText(ratio).c_str(), bench::GoalText(ratio >= 0.5),
          core);
    }
    if (window > 0) {
      out << bench::Format(
          "longest main-thread stall while the program writes: %.2f ms; idle: %.2f ms (%s); %s: "
          "<= 16 ms\n",
          g_figures.writingStallMs, g_figures.idleStallMs,
          bench::RatioText(
              g_figures.idleStallMs > 0 ? g_figures.writingStallMs / g_figures.idleStallMs : 0)
              .c_str(),
          bench::GoalText(g_figures.writingStallMs <= 16.0));
      out << bench::Format("  from the start of the run, the window's opening included: %.2f ms\n",
                           g_figures.stallMs);
      out << bench::Format(
          "output area after %d lines: %.1f MiB for %.1f MiB of text (%s)\n", kLines,
          g_figures.areaBytes / (1024.0 * 1024.0), g_figures.textBytes / (1024.0 * 1024.0),
          bench::RatioText(g_figures.textBytes > 0 ? g_figures.areaBytes / g_figures.textBytes : 0)
              .c_str());
    }
    const auto one = g_figures.memory.find(1'000'000), five = g_figures.memory.find(5'000'000);
    if (one != g_figures.memory.end() && five != g_figures.memory.end()) {
      // In MB of 10^6 bytes, as the goal is written.
      auto mb = [](double mib) { return mib * 1.048576; };
      const Memory& m = five->second;
      const bool met = mb(m.written) < 150.0 && mb(m.done) - mb(m.before) <= 20.0;
      out << bench::Format(
          "program left writing, RSS: %.0f MB before, %.0f MB after 1,000,000 lines, %.0f MB "
          "after 5,000,000 lines, %.0f MB after Done (%+.0f MB); anchor: a terminal's bounded "
          "scrollback, the newest %ld lines kept; %s: < 150 MB after 5 M lines, within 20 MB "
          "of the pre-run RSS after Done\n",
          mb(m.before), mb(one->second.written), mb(m.written), mb(m.done),
          mb(m.done) - mb(m.before), static_cast<long>(kScrollbackLines), bench::GoalText(met));
    }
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
