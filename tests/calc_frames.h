#pragma once
// The calculator's four frames among those start-up opened, for tests that drive them.

#include "app/startup.h"
#include "windows/calc/windows.h"

inline CalcFrames CalcFramesOf(const ShellWindows& shell) {
  for (const OpenedRow& opened : shell.opened) {
    if (opened.row == &kCalcSubsystem && opened.frames.size() == 4)
      return {opened.frames[0], opened.frames[1], opened.frames[2], opened.frames[3]};
  }
  return {};
}
