#pragma once
// Start-up and shut-down of the application: it walks the rows of the window subsystems
// (shell/subsystem.h) and knows none of them: their classes, dialog templates and drop handlers,
// the scale factors, what each row opens, the main message loop, the rows' ends.

#include <string>
#include <vector>

#include "platform/pm.h"
#include "shell/subsystem.h"

struct ShellWindows {
  HAB hab = 0;
  HMQ hmq = 0;
  // What each row opened, in the order the rows were walked.
  std::vector<OpenedRow> opened;
};

// Everything before the message loop, in two steps. InitShell: what every row prepares, the
// anchor block, the queue, every row's classes, dialog templates and drop handlers, the scale
// factors; false when the window
// system cannot be started (nothing is left to end then). OpenShellWindows: what every row opens
// (the calculator's four frames, the drawing thread), then the About window.
bool InitShell(ShellWindows& shell);
void OpenShellWindows(ShellWindows& shell);
// Both steps.
bool StartShell(ShellWindows& shell);

// Dispatches messages until WM_QUIT (closing the keypad posts it).
void RunMessageLoop(HAB hab);

// Ends every row (a program still running stops), then destroys the last frame start-up made,
// the queue with the windows left, and the anchor block.
void EndShell(ShellWindows& shell);

// Whether there is a desktop to show windows on: a display, or a platform named in
// QT_QPA_PLATFORM (offscreen and the like).
bool DesktopReachable();
// Without one, says so in one line on stderr and returns true.
bool SayIfNoDesktop();

// Makes the program library the current directory: the folder `named` on the command line, or
// the usual one (made on the first start). When that fails, says why on stderr and in a box, and
// returns false: DEVOdid does not start then.
bool EnterLibrary(const std::string& named);

// The whole life of the application; returns the process's exit status.
int StartUp();
