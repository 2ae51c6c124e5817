// A help panel from the key press to the panel drawn: the ASCII chart (the longest panel) after
// HELP, on its own, and again after the help window was closed. The anchor is the least Qt
// itself needs for the same text: the chart's Markdown read into a fresh document of a hidden
// browser, laid out and drawn once, in the same run; panels are laid out at their first show, so
// the first shows compare cold with cold.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextBrowser>

#include <chrono>
#include <cstdlib>

#include "app/startup.h"
#include "bench/summary.h"
#include "calc/engine.h"
#include "platform/testing/testing.h"
#include "tests/calc_frames.h"

namespace {

void Press(HWND keypad, USHORT id) {
  WinSendMsg(keypad, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
}

// Times what a user waits for after a key: the command, the queue, the panel on the screen.
double TimedKey(HWND keypad, USHORT id) {
  const auto start = std::chrono::steady_clock::now();
  Press(keypad, id);
  TestProcessEvents();
  TestPaintHelpWindow();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// before(keypad) runs untimed on a fresh set of windows, then the ASCII key is timed.
template <class Before>
void AsciiAfter(benchmark::State& state, Before before, bool settle = true) {
  TestScriptMessageBoxes(true);
  for (auto _ : state) {
    ShellWindows shell;
    if (!StartShell(shell)) {
      state.SkipWithError("the window system did not start");
      return;
    }
    TestProcessEvents();
    // A user's first key comes a moment after the windows appear; the cold case does not wait.
    if (settle) TestWaitUntil([] { return false; }, 1500);
    const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
    before(keypad);
    state.SetIterationTime(TimedKey(keypad, CMD_ASCII));
    const bool shown = TestHelpWindow().panel == HELP_PANEL_ASCII;
    EndShell(shell);
    if (!shown) {
      state.SkipWithError("the ASCII chart was not shown");
      return;
    }
  }
}

void BM_AsciiAfterHelp(benchmark::State& state) {
  AsciiAfter(state, [](HWND keypad) {
    Press(keypad, CMD_HELP);
    TestProcessEvents();
    TestPaintHelpWindow();
  });
}

void BM_AsciiFirst(benchmark::State& state) {
  AsciiAfter(state, [](HWND) {});
}

// The key pressed the moment the windows are there, before the idle time after start-up.
void BM_AsciiCold(benchmark::State& state) {
  AsciiAfter(
      state, [](HWND) {}, false);
}

void BM_AsciiReopened(benchmark::State& state) {
  AsciiAfter(state, [](HWND keypad) {
    Press(keypad, CMD_ASCII);
    TestProcessEvents();
    TestCloseHelpWindow();
    TestProcessEvents();
  });
}

// The panel's text out of the library, as Markdown.
QString AsciiMarkdown() {
  QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/DEVODID.HLP"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString all = QString::fromUtf8(f.readAll());
  const qsizetype from = all.indexOf(QStringLiteral("@panel 2003"));
  const qsizetype body = all.indexOf('\n', from) + 1;
  const qsizetype to = all.indexOf(QStringLiteral("\n@panel"), body);
  return from < 0 ? QString() : all.mid(body, to < 0 ? -1 : to - body);
}

void BM_QtChartAnchor(benchmark::State& state) {
  const QString md = AsciiMarkdown();
  if (md.isEmpty()) {
    state.SkipWithError("DEVODID.HLP not found beside the benchmark");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QTextBrowser browser;
    browser.resize(525, 450);
    auto* doc = new QTextDocument(&browser);
    doc->setMarkdown(md);
    browser.setDocument(doc);
    benchmark::DoNotOptimize(browser.grab());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

BENCHMARK(BM_AsciiAfterHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AsciiFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AsciiCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AsciiReopened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QtChartAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestCreateApplication(argc, argv);
  return bench::RunWithSummary(argc, argv, [](const bench::Times& t, std::ostream& out) {
    // Cold against cold: the chart's first show in a help window that has never shown it, beside
    // Qt reading and laying out the same text into a browser of its own for the first time.
    const auto ms = [&](const char* name) { return t.count(name) ? t.at(name) / 1e6 : 0.0; };
    out << bench::Format(
        "ASCII chart, key to panel drawn, first show: %.1f ms the moment the windows are up, "
        "%.1f ms a moment later, %.1f ms after the keypad's help; Qt's own first layout of the "
        "chart: %.1f ms (%s cold against cold)\n",
        ms("BM_AsciiCold"), ms("BM_AsciiFirst"), ms("BM_AsciiAfterHelp"), ms("BM_QtChartAnchor"),
        bench::RatioText(bench::Ratio(t, "BM_AsciiCold", "BM_QtChartAnchor")).c_str());
    out << bench::Format(
        "  shown again after the help window was closed: %.1f ms (%s)\n", ms("BM_AsciiReopened"),
        bench::RatioText(bench::Ratio(t, "BM_AsciiReopened", "BM_QtChartAnchor")).c_str());
  });
}
