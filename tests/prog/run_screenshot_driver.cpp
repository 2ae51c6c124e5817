// Not a test: runs the factorial example in a real run window, answers 5, and keeps the window
// up for a screenshot (seconds as the first argument, 5 by default).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/startup.h"
#include "platform/testing/testing.h"
#include "windows/prog/runner.h"

int main(int argc, char** argv) {
  TestCreateApplication(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  ShellWindows shell;
  if (!InitShell(shell)) return 1;
  std::ofstream("M0000001.PGM")
      << "* factorial of a number\nCLRS\nWD Enter a number:\nRD R1\nMOV R2, 1\n:loop\n"
         "JL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2\nHALT";
  StartProgramRun("M0000001.PGM", "Factorial of a number");
  const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
  const HWND field = WinWindowFromID(client, kRunInputId);
  TestWaitUntil(
      [&] { return WinQueryWindowTextLength(WinWindowFromID(client, kRunOutputId)) > 0; });
  TestTypeText(field, "5");
  TestWaitUntil([&] {
    TestKey(field, 13);
    return WinWindowFromID(client, kRunDoneId) != 0;
  });
  TestWaitUntil([] { return false; }, seconds * 1000);
  StopProgramRun(2000);
  EndShell(shell);
  return 0;
}
