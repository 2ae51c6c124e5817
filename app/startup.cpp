/*
 * Runs the application from the check for a desktop to the exit status, walking the same subsystem
 * rows at each stage. StartUp passes one ShellWindows along: InitShell fills in the anchor block
 * and the queue, OpenShellWindows records what the rows opened, and EndShell takes it down again.
 * EnterLibrary and SayIfNoDesktop do not use that value and run before StartUp.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "library/files.h"
#include "library/location.h"
#include "platform/display.h"
#include "shell/about.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "shell/subsystem.h"
#include "windows/subsystems.h"

namespace {

// The kit's row, then every subsystem's, in the order start-up walks them.
std::vector<const Subsystem*> Rows() {
  std::vector<const Subsystem*> rows{&kKitSubsystem};
  for (const Subsystem* row : WindowSubsystems()) rows.push_back(row);
  return rows;
}

}  // namespace

bool InitShell(ShellWindows& shell) {
  shell = ShellWindows{};
  for (const Subsystem* row : Rows()) {
    if (row->prepare != nullptr) row->prepare();
  }
  shell.hab = WinInitialize(0);
  if (shell.hab == 0) return false;
  shell.hmq = WinCreateMsgQueue(shell.hab, 0);
  if (shell.hmq == 0) {
    WinTerminate(shell.hab);
    // EndShell takes a zero anchor block to mean that nothing was started, so a failed start must
    // not leave the old handle here.
    shell.hab = 0;
    return false;
  }
  // A pass of its own, finished before OpenShellWindows runs, so a row may open windows of a class
  // that another row registers.
  for (const Subsystem* row : Rows()) {
    for (const WindowClass& c : row->classes) RegisterWindowClass(shell.hab, c);
    for (const DLGTEMPLATE* t : row->dialogs) WinAddDlgTemplate(t);
    for (const DropHandler& d : row->drops) WinSetDropHandler(d.msg, d.drop);
  }
  SetScaleFactors(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
  return true;
}

void OpenShellWindows(ShellWindows& shell) {
  for (const Subsystem* row : Rows()) {
    // A row without an open function adds no entry, so positions in this list need not match those
    // in Rows().
    if (row->open != nullptr) shell.opened.push_back({row, row->open()});
  }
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
    bool quit = true;
    for (const Subsystem* row : Rows()) {
      // The first refusal ends the asking, and the outer loop goes back to fetching messages; the
      // next WM_QUIT asks again from the first row.
      if (quit && row->mayQuit != nullptr) quit = row->mayQuit();
    }
    if (quit) return;
  }
}

void EndShell(ShellWindows& shell) {
  if (shell.hab == 0) return;
  const std::vector<const Subsystem*> rows = Rows();
  // Backwards, so that the kit's row, the first to start, ends last; the windows below are
  // destroyed only after that.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if ((*row)->end != nullptr) (*row)->end();
  }
  // The last frame start-up made; the other windows go with the queue.
  for (auto opened = shell.opened.rbegin(); opened != shell.opened.rend(); ++opened) {
    if (!opened->frames.empty()) {
      WinDestroyWindow(opened->frames.back());
      break;
    }
  }
  WinDestroyMsgQueue(shell.hmq);
  WinTerminate(shell.hab);
  shell = ShellWindows{};
}

bool DesktopReachable() {
  // A platform asked for by name (offscreen, a VNC server, ...) needs no desktop of its own.
  return ChooseDisplayFromEnvironment().kind != DisplayChoice::Kind::kNone;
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
  // An anchor block just for the box, since InitShell has not run yet. If there is none, the line
  // on stderr is the only report.
  const HAB hab = WinInitialize(0);
  if (hab != 0) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "DEVOdid", 0,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    WinTerminate(hab);
  }
  return false;
}

bool SayIfNoDesktop() {
  const DisplayChoice choice = ChooseDisplayFromEnvironment();
  if (choice.kind != DisplayChoice::Kind::kNone) return false;
  std::fprintf(stderr, "%s\n", DisplayFailureLine(choice, false).c_str());
  return true;
}

int StartUp() {
  ShellWindows shell;
  // No EndShell on this path: InitShell has already undone what it began.
  if (!StartShell(shell)) {
    std::fputs("DEVOdid: the window system could not be started.\n", stderr);
    return 1;
  }
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
