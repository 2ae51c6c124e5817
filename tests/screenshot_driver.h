#pragma once

// What the screenshot drivers share: DEVOdid started as a user starts it, and the About window
// closed as a user closes it.

#include "app/startup.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"

// Starts the windows and closes the About window; false when start-up fails.
inline bool StartWithoutAbout(ShellWindows& shell) {
  if (!StartShell(shell)) return false;
  TestProcessEvents();
  if (HWND about = FindWindowByTitle(HWND_DESKTOP, "About DEVOdid", kTitleExact))
    WinDestroyWindow(about);
  return true;
}
