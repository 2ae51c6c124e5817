// One key press through the window layer to the updated display: a click on a keypad button,
// its command through the engine, the display's text redrawn and put on the screen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "platform/testing/testing.h"
#include "tests/calc_frames.h"
#include "windows/calc/windows.h"

namespace {

void BM_KeyPressToDisplay(benchmark::State& state) {
  // A box (no help library here) would wait for a user; answer it at once.
  TestScriptMessageBoxes(true);
  ShellWindows shell;
  if (!StartShell(shell)) {
    state.SkipWithError("the window system did not start");
    return;
  }
  TestProcessEvents();
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  const HWND display = WinWindowFromID(CalcFramesOf(shell).display, FID_CLIENT);
  const HWND one = WinWindowFromID(keypad, CMD_DIGIT_1);
  const HWND back = WinWindowFromID(keypad, CMD_BACKSPACE);
  const auto* shown = static_cast<const DisplayState*>(WinQueryWindowPtr(display, QWL_USER));
  std::vector<double> samples;
  bool typed = false;
  std::size_t changed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // "1" and "◄" in turn, so that the entry never fills up.
    TestPressButton(typed ? back : one);
    TestProcessEvents();
    const auto end = std::chrono::steady_clock::now();
    typed = !typed;
    changed += shown && shown->shownText.size() == (typed ? 1u : 0u);
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  EndShell(shell);
  if (changed != samples.size()) {
    state.SkipWithError("a key press did not reach the display");
    return;
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
}

}  // namespace

BENCHMARK(BM_KeyPressToDisplay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
