// Starts the calculator's windows with the state folder named on the command line ("-" for none),
// reports on stdout the moment the keypad is painted and the tape shows its newest line, then
// serves the windows until the tape holds all it will hold (and at least a second), reports when
// the tape was whole and the longest time the main thread was away meanwhile, and ends: the
// helper the start-up rows time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "library/session.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"

constexpr double kWatchMs = 1000;

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestScriptMessageBoxes(true);
  const auto start = std::chrono::steady_clock::now();
  const auto ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  const std::string folder = argc > 1 ? argv[1] : "-";
  const std::string last = argc > 2 ? argv[2] : "";
  if (folder != "-") SetStateFolder(folder);
  ShellWindows shell;
  if (!StartShell(shell)) return 1;
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  const HWND tape = WinWindowFromID(WinWindowFromID(CalcFramesOf(shell).tape, FID_CLIENT), 9000);
  const auto shows = [&](const std::string& line) {
    const std::string text = TestShownText(tape);
    return line.empty() || (text.size() >= line.size() &&
                            text.compare(text.size() - line.size(), line.size(), line) == 0);
  };
  const bool painted = TestWaitUntil([&] {
    return TestPixel(keypad, ScaleToX(200), ScaleToY(12)) == TestColorRGB(CLR_DARKCYAN) &&
           shows(last);
  });
  if (!painted) return 1;
  std::printf("painted %.3f\n", ms());
  std::fflush(stdout);
  // Until the tape has all its lines: the longest gap between two looks is the longest the
  // main thread was busy with one thing.
  const long want = argc > 3 ? std::atol(argv[3]) : 0;
  double previous = ms(), longest = 0, wholeAt = 0;
  const bool whole = TestWaitUntil(
      [&] {
        const double now = ms();
        longest = std::max(longest, now - previous);
        previous = now;
        if (wholeAt == 0 && static_cast<long>(WinSendMsg(tape, MLM_QUERYLINECOUNT, 0, 0)) >= want)
          wholeAt = now;
        // Both kinds of start are watched as long, so that what every start does in its first
        // second (the help panels laid out while idle) counts alike.
        return wholeAt > 0 && now >= kWatchMs;
      },
      60000);
  std::printf("whole %.3f %.3f\n", whole ? wholeAt : 0.0, longest);
  std::fflush(stdout);
  EndShell(shell);
  return whole ? 0 : 1;
}
