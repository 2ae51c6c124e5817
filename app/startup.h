#pragma once
// Start-up and shut-down of the application: the window classes of every subsystem, the scale
// factors, the four windows that live as long as the application, the drawing thread, the main
// message loop. The only code that knows every subsystem.

#include <string>

#include "platform/pm.h"

struct ShellWindows {
  HAB hab = 0;
  HMQ hmq = 0;
  // The keypad client receives the address of this copy as its creation data.
  HAB habCopy = 0;
  HWND keypad = 0;   // frames
  HWND display = 0;  // inside the keypad client
  HWND tape = 0;
  HWND memory = 0;
};

// Everything before the message loop, in two steps. InitShell: the anchor block, the queue, every
// window class, the scale factors; false when the window system cannot be started (nothing is
// left to end then). OpenShellWindows: the keypad, display, tape and memory frames in place, their
// handles posted to the keypad, the About window.
bool InitShell(ShellWindows& shell);
void OpenShellWindows(ShellWindows& shell);
// Both steps.
bool StartShell(ShellWindows& shell);

// Dispatches messages until WM_QUIT (closing the keypad posts it).
void RunMessageLoop(HAB hab);

// Destroys what start-up made: the windows left, the queue, the anchor block.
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
