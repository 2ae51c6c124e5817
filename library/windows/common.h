#pragma once
// What the directory and the editor share: bringing a window up, saying why something failed,
// and starting a run under the one-run rule.

#include <string>

#include "platform/pm.h"

// Gives the frame the focus, restoring it first when it is minimised.
void BringForward(HWND frame);

// A box that tells the user why something failed.
void ShowFailure(const std::string& caption, const std::string& text);

// The open editor of the program with this title, 0 when there is none.
HWND FindEditor(const std::string& title);

// One program runs at a time: when a run window is open it gets the focus and false is
// returned; otherwise the run starts and true is returned.
bool RunUnlessRunning(const std::string& file, const std::string& title);
