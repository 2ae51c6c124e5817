// What the saved state costs a user. A key press through the real window layer, with the state
// looked at once a second and handed to its writing thread, against the same key presses without
// any state (same run, interleaved); both on a tape of 100,000 lines that each "+" adds to. And
// the start-up with a saved state of a full tape, two graph windows and typed registers, against
// a first start, which finds none: to the keypad's first paint with the tape's newest line shown,
// each start a fresh process; also when the whole tape is in, and the longest the main thread was
// away then.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/fixtures.h"
#include "bench/summary.h"
#include "calc/engine.h"
#include "library/session.h"
#include "platform/testing/testing.h"
#include "tests/calc_frames.h"
#include "windows/calc/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTapeLines = 100000;

// The median press of each repetition, by benchmark: the time a typical key press takes, which
// a burst of the machine's other work moves less than the mean.
std::map<std::string, std::vector<double>> g_pressMedians;

std::string FullTape() {
  std::string tape;
  for (int i = 0; i < kTapeLines; ++i) tape += "= " + std::to_string(i * 7 + 1) + ".\n";
  return tape;
}

Session FullState() {
  Session s;
  s.tape = FullTape();
  for (std::size_t i = 0; i < s.registers.size(); ++i) s.registers[i] = std::to_string(i) + ".5";
  s.mode = 1;
  s.display = "19.";
  s.graphs.push_back({"X^2", -10, 10, 0.1, 1, 100, 100, 257, 226});
  s.graphs.push_back({"3*SIN(10*X)", -30, 30, 0.05, 1, 500, 200, 257, 226});
  return s;
}

fs::path TempFolder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void KeyPress(benchmark::State& state, bool saving) {
  TestScriptMessageBoxes(true);
  const fs::path dir = TempFolder("devodid-bench-state-");
  SetStateFolder(saving ? (dir / "devodid").string() : "");
  ShellWindows shell;
  if (!StartShell(shell)) {
    state.SkipWithError("the window system did not start");
    return;
  }
  TestProcessEvents();
  const CalcFrames frames = CalcFramesOf(shell);
  const HWND keypad = WinWindowFromID(frames.keypad, FID_CLIENT);
  const HWND tape = WinWindowFromID(frames.tape, FID_CLIENT);
  // A full tape, as a long day leaves it, whole before the first key.
  RestoreTape(tape, FullTape());
  const HWND edit = WinWindowFromID(tape, kTapeEditId);
  TestWaitUntil([&] { return WinSendMsg(edit, MLM_QUERYLINECOUNT, 0, 0) > kTapeLines; }, 60000);
  const HWND one = WinWindowFromID(keypad, CMD_DIGIT_1);
  const HWND plus = WinWindowFromID(keypad, CMD_ADD);
  std::vector<double> samples;
  bool typed = false;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // "1" and "+" in turn: the display changes on each, the tape on each "+".
    TestPressButton(typed ? plus : one);
    TestProcessEvents();
    const auto end = std::chrono::steady_clock::now();
    typed = !typed;
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  EndShell(shell);
  SetStateFolder("");
  const bool written = fs::exists(SessionFile((dir / "devodid").string()));
  fs::remove_all(dir);
  if (written != saving) {
    state.SkipWithError(saving ? "no state was written" : "a state was written");
    return;
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
  g_pressMedians[saving ? "on" : "off"].push_back(samples[samples.size() / 2]);
  state.counters["p99_us"] = samples[samples.size() * 99 / 100] * 1e6;
  state.counters["max_us"] = samples.back() * 1e6;
}

void BM_KeyPressStateSavingOff(benchmark::State& state) {
  KeyPress(state, false);
}
void BM_KeyPressStateSavingOn(benchmark::State& state) {
  KeyPress(state, true);
}

std::string HelperPath() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bench-helpers" /
          "bench_session_startup")
      .string();
}

struct Started {
  bool ok = false;
  double painted = 0;  // seconds from the fork to the "painted" line
  double wholeMs = 0, longestMs = 0;
};

Started StartHelper(const std::vector<std::string>& args) {
  Started run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const std::string path = HelperPath();
  std::vector<const char*> argv{path.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(path.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  bool painted = false;
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
    if (!painted && out.find('\n') != std::string::npos) {
      painted = true;
      run.painted = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream lines(out);
  std::string word;
  double ignored = 0;
  lines >> word >> ignored >> word >> run.wholeMs >> run.longestMs;
  run.ok = painted && word == "whole" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void Startup(benchmark::State& state, bool withState) {
  const fs::path dir = TempFolder("devodid-bench-start-");
  const std::string folder = (dir / "devodid").string();
  const std::string bytes = FormatSession(FullState());
  // Both start as installed, with a state folder: one finds the file of a long day, the other
  // (a first start) none.
  std::vector<std::string> args{folder};
  if (withState)
    args = {folder, "= " + std::to_string((kTapeLines - 1) * 7 + 1) + ".\n",
            std::to_string(kTapeLines + 1)};
  double whole = 0, longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    if (withState) {
      fs::create_directories(folder);
      std::ofstream(SessionFile(folder), std::ios::binary | std::ios::trunc) << bytes;
    }
    state.ResumeTiming();
    const Started run = StartHelper(args);
    if (!run.ok) {
      state.SkipWithError("the helper did not report its first paint and its whole tape");
      break;
    }
    state.SetIterationTime(run.painted);
    whole = std::max(whole, run.wholeMs);
    longest = std::max(longest, run.longestMs);
  }
  fs::remove_all(dir);
  state.counters["tape_whole_ms"] = whole;
  state.counters["longest_stall_ms"] = longest;
}

void BM_StartupNoState(benchmark::State& state) {
  Startup(state, false);
}
void BM_StartupFullState(benchmark::State& state) {
  Startup(state, true);
}

}  // namespace

BENCHMARK(BM_KeyPressStateSavingOff)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(5);
BENCHMARK(BM_KeyPressStateSavingOn)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(5);
BENCHMARK(BM_StartupNoState)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);
BENCHMARK(BM_StartupFullState)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Each pair is compared with itself: interleaved, a change in the machine's load shows in
  // both. A flag on the command line still has the last word.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  TestCreateApplication(count, args.data());
  return bench::RunWithSummary(count, args.data(), [](const bench::Times& t, std::ostream& out) {
    const double on = bench::Median(g_pressMedians["on"]),
                 off = bench::Median(g_pressMedians["off"]);
    out << "key press, state saving on / off: "
        << bench::RatioText(
               bench::Ratio(t, "BM_KeyPressStateSavingOn", "BM_KeyPressStateSavingOff"))
        << " of the mean, " << bench::RatioText(off > 0 ? on / off : 0)
        << " of the median press (goal <= 1.05x)\n";
    out << "start-up, full state / none:      "
        << bench::RatioText(bench::Ratio(t, "BM_StartupFullState", "BM_StartupNoState"))
        << " (goal <= 1.2x)\n";
  });
}
