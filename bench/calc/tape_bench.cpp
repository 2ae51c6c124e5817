// One "+" key with the tape already holding 0, 10,000 and about 100,000 lines: the click on the
// keypad's button to the tape and display painted. The anchor, at the same lengths: a bare
// QPlainTextEdit of the tape's size, its newest lines in view, that appends as many lines as the
// key gave the tape and is painted. The 100,000 case holds 99,000 lines, so that no block of old
// lines is dropped while it is measured.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/fixtures.h"
#include "bench/summary.h"
#include "calc/engine.h"
#include "platform/testing/testing.h"
#include "tests/calc_frames.h"
#include "windows/calc/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kLengths[] = {0, 10'000, 99'000};

std::string Lines(long n) {
  std::string text;
  for (long i = 0; i < n; ++i) text += "= " + std::to_string(i) + ".\n";
  return text;
}

std::string Name(const char* name, long length) {
  return std::string(name) + "/" + std::to_string(length);
}

// The median of each benchmark's key times, in ms: a typical key, whatever a busy machine does
// to a few of them.
std::map<std::string, double> g_medianMs;

struct Shape {
  LONG cx = 175, cy = 300;  // the tape's edit, in pels
  double linesPerKey = 2;
};
Shape g_shape;

void BM_TapeKey(benchmark::State& state, long length) {
  TestScriptMessageBoxes(true);
  bench::TempFolder folder;
  ShellWindows shell;
  if (!StartShell(shell)) {
    state.SkipWithError("the window system did not start");
    return;
  }
  TestProcessEvents();
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  const HWND tape = WinWindowFromID(CalcFramesOf(shell).tape, FID_CLIENT);
  const HWND edit = WinWindowFromID(tape, kTapeEditId);
  const HWND one = WinWindowFromID(keypad, CMD_DIGIT_1);
  const HWND plus = WinWindowFromID(keypad, CMD_ADD);
  WinSetWindowText(edit, Lines(length).c_str());
  TestProcessEvents();
  SWP swp{};
  WinQueryWindowPos(edit, &swp);
  g_shape.cx = swp.cx;
  g_shape.cy = swp.cy;
  const auto linesBefore = static_cast<long>(WinSendMsg(edit, MLM_QUERYLINECOUNT, 0, 0));
  std::vector<double> ms;
  for (auto _ : state) {
    TestPressButton(one);
    TestProcessEvents();
    const auto start = Clock::now();
    TestPressButton(plus);
    TestProcessEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1e3);
  }
  g_medianMs[Name("BM_TapeKey", length)] = bench::Median(ms);
  const auto linesAfter = static_cast<long>(WinSendMsg(edit, MLM_QUERYLINECOUNT, 0, 0));
  g_shape.linesPerKey =
      static_cast<double>(linesAfter - linesBefore) / static_cast<double>(state.iterations());
  EndShell(shell);
}

void BM_BareQtAppend(benchmark::State& state, long length) {
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.resize(g_shape.cx, g_shape.cy);
  edit.setPlainText(QString::fromStdString(Lines(length)));
  edit.show();
  QApplication::processEvents();
  // The newest lines in view, as on the tape: left to itself, an edit scrolled before its first
  // layout stays where it was and its appends are never painted.
  QScrollBar* bar = edit.verticalScrollBar();
  edit.moveCursor(QTextCursor::End);
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  const int perKey = std::max(1, static_cast<int>(g_shape.linesPerKey + 0.5));
  long i = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int k = 0; k < perKey; ++k) edit.appendPlainText(QStringLiteral("+ %1").arg(++i));
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1e3);
  }
  g_medianMs[Name("BM_BareQtAppend", length)] = bench::Median(ms);
  if (bar->value() != bar->maximum()) state.SkipWithError("the newest lines went out of view");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestCreateApplication(argc, argv);
  // Each tape length, then the anchor of the same length (which takes the tape's size).
  for (long n : kLengths) {
    benchmark::RegisterBenchmark(Name("BM_TapeKey", n).c_str(), BM_TapeKey, n)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(std::getenv("TAPE_ITERS") ? std::atoi(std::getenv("TAPE_ITERS")) : 200);
    benchmark::RegisterBenchmark(Name("BM_BareQtAppend", n).c_str(), BM_BareQtAppend, n)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(std::getenv("TAPE_ITERS") ? std::atoi(std::getenv("TAPE_ITERS")) : 200);
  }
  return bench::RunWithSummary(argc, argv, [](const bench::Times&, std::ostream& out) {
    bool met = true;
    std::string row = "tape, one \"+\" key (median) with ";
    for (long n : kLengths) {
      const double key = g_medianMs[Name("BM_TapeKey", n)];
      const double bare = g_medianMs[Name("BM_BareQtAppend", n)];
      const double ratio = bare > 0 ? key / bare : 0;
      met = met && ratio > 0 && ratio <= 1.5;
      row += bench::Format("%ld lines: %.2f ms, bare QPlainTextEdit %.2f ms (%s); ", n, key, bare,
                           bench::RatioText(ratio).c_str());
    }
    out << row << bench::GoalText(met) << ": <= 1.5x at every length\n";
  });
}
