// Starts the calculator's windows, waits for the keypad's first paint, reports it on stdout and
// ends: the helper that the start-up benchmark times.

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "tests/calc_frames.h"

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Should a box come up all the same (a damaged help library), answer it rather than wait.
  TestScriptMessageBoxes(true);
  ShellWindows shell;
  if (!StartShell(shell)) return 1;
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  // The dark cyan panel behind the right columns is the keypad's own painting.
  const bool painted = TestWaitUntil(
      [&] { return TestPixel(keypad, ScaleToX(200), ScaleToY(12)) == TestColorRGB(CLR_DARKCYAN); });
  if (painted) {
    std::puts("painted");
    std::fflush(stdout);
  }
  EndShell(shell);
  return painted ? 0 : 1;
}
