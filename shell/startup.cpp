#include "shell/startup.h"

#include <cstdio>

#include "calc/windows.h"
#include "shell/about.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"

namespace {

struct WindowClass {
  const char* name;
  PFNWP proc;
  ULONG style;
  ULONG windowWords;  // 4: word 0 holds the window's record
};

// In registration order. The windows that come later register theirs in their places:
// "calc_graph" (0, 4) after "calc_disp"; "calc_progs" (CS_SIZEREDRAW, 0), "calc_edit" and
// "calc_run" (CS_SIZEREDRAW, 4) at the end.
// clang-format off
const WindowClass kClasses[] = {
    {"calc_about", WPABOUT, CS_SIZEREDRAW, 0},
    {"calc_disp",  WPDISP,  0,             4},
    {"calc_body",  WPCALC,  CS_SIZEREDRAW, 4},
    {"calc_mem",   WPMEM,   CS_SIZEREDRAW, 4},
    {"calc_tape",  WPTAPE,  CS_SIZEREDRAW, 4},
};
// clang-format on

}  // namespace

bool StartShell(ShellWindows& shell, PFNWP keypadProc) {
  shell = ShellWindows{};
  shell.hab = WinInitialize(0);
  if (shell.hab == 0) return false;
  shell.hmq = WinCreateMsgQueue(shell.hab, 0);
  if (shell.hmq == 0) {
    WinTerminate(shell.hab);
    shell.hab = 0;
    return false;
  }

  for (const WindowClass& c : kClasses) {
    PFNWP proc = c.proc == WPCALC && keypadProc != nullptr ? keypadProc : c.proc;
    WinRegisterClass(shell.hab, c.name, proc, c.style, c.windowWords);
  }

  SetScaleFactors(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));

  shell.habCopy = shell.hab;
  shell.keypad =
      CreateFrameWithClient(HWND_DESKTOP, 100, kFlagsKeypad, 100, "calc_body", &shell.habCopy);
  WinSetWindowText(shell.keypad, "DEVOdid");
  PlaceFrame(shell.keypad, layout::kKeypad);

  auto* peers = static_cast<PeerHandles*>(AllocBlock(sizeof(PeerHandles)));

  const HWND keypadClient = WinWindowFromID(shell.keypad, FID_CLIENT);
  shell.display = CreateFrameWithClient(keypadClient, 0, kFlagsThinBorder, 0, "calc_disp", nullptr);
  PlaceFrame(shell.display, layout::kDisplay);

  shell.tape = CreateFrameWithClient(HWND_DESKTOP, 200, kFlagsSizable, 200, "calc_tape", nullptr);
  WinSetWindowText(shell.tape, "DEVOdid Ticker-Tape");
  PlaceFrame(shell.tape, layout::kTape);

  shell.memory = CreateFrameWithClient(HWND_DESKTOP, 300, kFlagsFixed, 300, "calc_mem", nullptr);
  WinSetWindowText(shell.memory, "DEVOdid Memory Regs");
  PlaceFrame(shell.memory, layout::kMemory);

  if (peers != nullptr) {
    peers->tapeClient = WinWindowFromID(shell.tape, FID_CLIENT);
    peers->displayFrame = shell.display;
    peers->memoryClient = WinWindowFromID(shell.memory, FID_CLIENT);
    // Posted, so that the keypad handles it from the loop, after its own creation.
    if (!WinPostMsg(keypadClient, UM_KEYPAD_HANDLES, MPFROMP(peers), 0)) FreeBlock(peers);
  }

  // The graph drawing thread starts here, before the About window.
  ShowAbout();
  return true;
}

void RunMessageLoop(HAB hab) {
  QMSG qmsg{};
  while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
}

void EndShell(ShellWindows& shell) {
  if (shell.hab == 0) return;
  // The other windows go with the queue.
  WinDestroyWindow(shell.memory);
  WinDestroyMsgQueue(shell.hmq);
  WinTerminate(shell.hab);
  shell = ShellWindows{};
}

int StartUp() {
  ShellWindows shell;
  if (!StartShell(shell)) {
    std::fputs("DEVOdid: the window system could not be started.\n", stderr);
    return 1;
  }
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
