// Starts DEVOdid, closes the About window as a user would, clicks the keypad keys named on the
// command line (command ids; "R<n>" presses the register button n; "X" presses the close button
// the desktop draws on the tape and on the registers) and then runs as usual, so that a
// screenshot shows the windows after a calculation.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/screenshot_driver.h"
#include "windows/calc/windows.h"

int main(int argc, char** argv) {
  // Without a help library beside it start-up reports one in a box; answer it, the picture is
  // of the calculator.
  TestScriptMessageBoxes(true);
  ShellWindows shell;
  if (!StartWithoutAbout(shell)) return 1;
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  const HWND memory = WinWindowFromID(CalcFramesOf(shell).memory, FID_CLIENT);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "X") {
      TestCloseButton(CalcFramesOf(shell).tape);
      TestCloseButton(CalcFramesOf(shell).memory);
    } else if (arg.size() > 1 && arg[0] == 'R')
      TestPressButton(WinWindowFromID(memory, kMemoryButtonId + std::atoi(arg.c_str() + 1)));
    else
      TestPressButton(WinWindowFromID(keypad, static_cast<ULONG>(std::atoi(arg.c_str()))));
    TestProcessEvents();
  }
  // The tape overlaps the keypad by design; for the picture, move it aside as a user would (as
  // far as the screen allows) and bring it to the front, so that its lines can be read.
  SWP pad{}, tape{};
  WinQueryWindowPos(CalcFramesOf(shell).keypad, &pad);
  WinQueryWindowPos(CalcFramesOf(shell).tape, &tape);
  const LONG screen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG x = std::max(tape.x, std::min(pad.x + pad.cx, screen - tape.cx));
  WinSetWindowPos(CalcFramesOf(shell).tape, HWND_TOP, x, tape.y, 0, 0, SWP_MOVE | SWP_ZORDER);
  WinSetFocus(HWND_DESKTOP, keypad);
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
