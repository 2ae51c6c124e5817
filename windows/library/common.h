#pragma once
// What the directory and the editor share: their strip of buttons, bringing a window up, saying
// why something failed, and starting a run under the one-run rule.

#include <span>
#include <string>

#include "platform/pm.h"

// A button of the strip along the bottom of the window.
struct ButtonDef {
  const char* text;
  USHORT id;
  USHORT x;
  LONG color;  // CLR_DEFAULT: the control's own
};

// The strip's push buttons, 60 x 20 at design height 5, with the given style; a colour gives the
// button's text that colour.
void CreateButtonStrip(HWND hwnd, std::span<const ButtonDef> buttons, ULONG style);

// A key that presses a button: a virtual key (vk) or, where vk is 0, a character, with exactly
// these of KC_SHIFT, KC_CTRL and KC_ALT held.
struct KeyCommand {
  USHORT vk;
  USHORT flags;
  USHORT id;
  char ch = 0;
};
// WM_CHAR: the key's command is sent to the window as its button's would be; TRUE if it had one.
BOOL PressKeyCommand(HWND hwnd, std::span<const KeyCommand> keys, MPARAM mp1, MPARAM mp2);

// Gives the frame the focus, restoring it first when it is minimised.
void BringForward(HWND frame);

// A box that tells the user why something failed.
void ShowFailure(const std::string& caption, const std::string& text);

// One program runs at a time: when a run window is open it gets the focus and false is
// returned. Otherwise, after the question about unsaved changes (ReadyToRun), the run starts,
// paused before its first instruction when `step`, and pausing at the lines marked in its
// editor, and true is returned; false when the user cancelled.
bool RunUnlessRunning(const std::string& file, const std::string& title, bool step = false);

// A key press without Shift, Ctrl or Alt of the virtual key (WM_CHAR's parameters).
bool IsPlainKey(MPARAM mp1, MPARAM mp2, USHORT vk);
