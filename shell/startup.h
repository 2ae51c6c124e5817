#pragma once
// Start-up and shut-down of the application: the window classes, the scale factors, the four
// windows that live as long as the application, the main message loop.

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

// Everything before the message loop: classes, scale factors, the keypad, display, tape and
// memory frames in place, their handles posted to the keypad, the About window. keypadProc
// replaces the keypad client's procedure (tests watch its messages through it). Returns false
// when the window system cannot be started; nothing is left to end then.
bool StartShell(ShellWindows& shell, PFNWP keypadProc = nullptr);

// Dispatches messages until WM_QUIT (closing the keypad posts it).
void RunMessageLoop(HAB hab);

// Destroys what start-up made: the windows left, the queue, the anchor block.
void EndShell(ShellWindows& shell);

// The whole life of the application; returns the process's exit status.
int StartUp();
