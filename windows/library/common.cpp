/*
 * Builds the button strip, turns key presses into button commands, brings frames up, shows
 * failures and starts runs. A matched key takes the same WM_COMMAND path as a button, so a window
 * handles both in one place. A run starts only when no run window exists and ReadyToRun agrees.
 */
#include "windows/library/common.h"

#include "shell/shell.h"
#include "windows/library/windows.h"
#include "windows/prog/runner.h"

void CreateButtonStrip(HWND hwnd, std::span<const ButtonDef> buttons, ULONG style) {
  for (const ButtonDef& b : buttons) {
    const HWND button = CreatePushButton(hwnd, b.text, b.x, 5, 60, 20, b.id, style);
    if (b.color != CLR_DEFAULT)
      WinSetPresParam(button, PP_FOREGROUNDCOLORINDEX, sizeof b.color, &b.color);
  }
}

BOOL PressKeyCommand(HWND hwnd, std::span<const KeyCommand> keys, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  // A key press also sends a message on release; without this test the command would run twice.
  if (fs & KC_KEYUP) return FALSE;
  const USHORT mods = fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  const USHORT ch = SHORT1FROMMP(mp2);
  const USHORT vk = SHORT2FROMMP(mp2);
  for (const KeyCommand& k : keys) {
    // The match is exact: with flags 0, F8 matches but Shift+F8 does not.
    if (mods != k.flags) continue;
    // k.ch is given in lower case and its capital matches too: for 's' (115), 115 - 32 = 83 is
    // 'S', as Caps Lock delivers it.
    const bool hit = k.vk != 0 ? (fs & KC_VIRTUALKEY) && vk == k.vk
                               : (fs & KC_CHAR) && (ch == k.ch || ch == k.ch - ('a' - 'A'));
    if (!hit) continue;
    // Sent, not posted: the command has been handled, including any dialog it opens, before TRUE
    // is returned.
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(k.id), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return TRUE;
  }
  return FALSE;
}

void BringForward(HWND frame) {
  SWP swp{};
  if (WinQueryWindowPos(frame, &swp) && (swp.fl & SWP_MINIMIZE))
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
  WinSetFocus(HWND_DESKTOP, frame);
}

void ShowFailure(const std::string& caption, const std::string& text) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), caption.c_str(), 0,
                MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

bool IsPlainKey(MPARAM mp1, MPARAM mp2, USHORT vk) {
  const USHORT flags = SHORT1FROMMP(mp1);
  return (flags & KC_VIRTUALKEY) && !(flags & (KC_KEYUP | KC_SHIFT | KC_CTRL | KC_ALT)) &&
         SHORT2FROMMP(mp2) == vk;
}

bool RunUnlessRunning(const std::string& file, const std::string& title, bool step) {
  // A run window stays until its Done button is pressed, also after the run has ended.
  if (const HWND run = FindRunWindow()) {
    BringForward(run);
    return false;
  }
  // The run reads the file: changes still in its editor are saved first, or left out knowingly.
  if (!ReadyToRun(file)) return false;
  // The marked lines are collected after ReadyToRun, which may have saved the editor's text.
  StartProgramRun(file, title, ShowErrorLine, RunOptions{step, MarkedLines(file)});
  return true;
}
