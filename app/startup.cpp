#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "graph/function.h"
#include "library/files.h"
#include "library/location.h"
#include "shell/about.h"
#include "shell/blocks.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"
#include "windows/library/windows.h"
#include "windows/prog/runner.h"

namespace {

constexpr int kRunnerEndWaitMs = 2000;

// Every window class, in registration order; each subsystem offers its own. The grapher's
// "calc_graph" goes after the display, the program library's "calc_progs" and "calc_edit" and
// the runner's "calc_run" at the end.
const WindowClass kClasses[] = {
    kAboutClass, kDisplayClass, kGraphClass, kKeypadClass, kMemoryClass, kTapeClass,
};

// Posted messages that carry blocks: one that never reaches its window (closed meanwhile) frees
// its block here instead.
void SetDropHandlers() {
  WinSetDropHandler(UM_KEYPAD_HANDLES, DropBlock<PeerHandles>);
  WinSetDropHandler(UM_GRAPH_SET, DropBlock<GraphSpec>);
}

}  // namespace

bool InitShell(ShellWindows& shell) {
  shell = ShellWindows{};
  shell.hab = WinInitialize(0);
  if (shell.hab == 0) return false;
  shell.hmq = WinCreateMsgQueue(shell.hab, 0);
  if (shell.hmq == 0) {
    WinTerminate(shell.hab);
    shell.hab = 0;
    return false;
  }
  for (const WindowClass& c : kClasses) RegisterWindowClass(shell.hab, c);
  for (const WindowClass& c : kLibraryClasses) RegisterWindowClass(shell.hab, c);
  RegisterWindowClass(shell.hab, kRunClass);
  for (const DLGTEMPLATE* t : kLibraryDialogs) WinAddDlgTemplate(t);
  WinAddDlgTemplate(&kGraphDialogTemplate);
  SetDropHandlers();
  SetScaleFactors(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
  return true;
}

void OpenShellWindows(ShellWindows& shell) {
  shell.habCopy = shell.hab;
  shell.keypad = CreateFrameWithClient(HWND_DESKTOP, 100, kFlagsKeypad, 100, kKeypadClass.name,
                                       &shell.habCopy);
  WinSetWindowText(shell.keypad, "DEVOdid");
  PlaceFrame(shell.keypad, layout::kKeypad);

  Block<PeerHandles> peers(PeerHandles{});

  const HWND keypadClient = WinWindowFromID(shell.keypad, FID_CLIENT);
  shell.display =
      CreateFrameWithClient(keypadClient, 0, kFlagsThinBorder, 0, kDisplayClass.name, nullptr);
  PlaceFrame(shell.display, layout::kDisplay);

  shell.tape =
      CreateFrameWithClient(HWND_DESKTOP, 200, kFlagsSizable, 200, kTapeClass.name, nullptr);
  WinSetWindowText(shell.tape, "DEVOdid Ticker-Tape");
  PlaceFrame(shell.tape, layout::kTape);

  shell.memory =
      CreateFrameWithClient(HWND_DESKTOP, 300, kFlagsFixed, 300, kMemoryClass.name, nullptr);
  WinSetWindowText(shell.memory, "DEVOdid Memory Regs");
  PlaceFrame(shell.memory, layout::kMemory);

  if (PeerHandles* p = peers.get()) {
    p->tapeClient = WinWindowFromID(shell.tape, FID_CLIENT);
    p->displayFrame = shell.display;
    p->memoryClient = WinWindowFromID(shell.memory, FID_CLIENT);
  }
  // Posted, so that the keypad handles it from the loop, after its own creation.
  peers.Post(keypadClient, UM_KEYPAD_HANDLES);

  // The graph drawing thread starts here, before the About window. The keypad takes the
  // keyboard first, so that it has it again once About is closed.
  WinSetFocus(HWND_DESKTOP, keypadClient);
  StartGraphThread();
  ShowAbout();
}

bool StartShell(ShellWindows& shell) {
  if (!InitShell(shell)) return false;
  OpenShellWindows(shell);
  return true;
}

void RunMessageLoop(HAB hab) {
  QMSG qmsg{};
  for (;;) {
    while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
    // An editor with unsaved changes asks first; the user may choose to go on.
    if (CloseEditorsBeforeQuit()) return;
  }
}

void EndShell(ShellWindows& shell) {
  if (shell.hab == 0) return;
  // A program still running ends before the windows it writes to.
  StopProgramRun(kRunnerEndWaitMs);
  // The other windows go with the queue.
  WinDestroyWindow(shell.memory);
  WinDestroyMsgQueue(shell.hmq);
  WinTerminate(shell.hab);
  shell = ShellWindows{};
}

bool DesktopReachable() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // A platform asked for by name (offscreen, a VNC server, ...) needs no desktop of its own.
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

bool EnterLibrary(const std::string& named) {
  std::error_code ec;
  const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const LibraryPlace place =
      ChooseProgramLibrary(named, exeDir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                           exeDir + "/" DEVODID_DATA_FROM_BIN "/examples");
  std::string failure;
  if (EnterProgramLibrary(place, failure) == 0) return true;
  std::fprintf(stderr, "%s\n", failure.c_str());
  const std::string text = failure + "\n\nStart it with a folder it can use: devodid FOLDER";
  const HAB hab = WinInitialize(0);
  if (hab != 0) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "DEVOdid", 0,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    WinTerminate(hab);
  }
  return false;
}

bool SayIfNoDesktop() {
  if (DesktopReachable()) return false;
  std::fputs("DEVOdid needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set\n",
             stderr);
  return true;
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
