// The program directory: every program of the current directory by title, with Create, Delete,
// Edit, Help, Rename and Run. It minimises itself whenever it hands the user over to another
// window and reads the list from the disk again whenever it is restored.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "library/files.h"
#include "library/progfiles.h"
#include "shell/help.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "windows/library/common.h"
#include "windows/library/windows.h"
#include "windows/prog/runner.h"

namespace {

// The directory's model, valid while its window exists (there is one at most).
ProgramList programs;
// The program to select at the next refresh, by file name, in place of the selected one: a
// program just created, which the refresh lists for the first time.
std::string selectNext;

// "~" marks each button's mnemonic: Alt with that letter presses it.
constexpr ButtonDef kButtons[] = {
    {"~Create", kCreateId, 4, CLR_DEFAULT},   {"~Delete", kDeleteId, 68, CLR_DARKRED},
    {"~Edit", kEditId, 132, CLR_DEFAULT},     {"~Help", kHelpId, 196, CLR_DARKGREEN},
    {"Re~name", kRenameId, 260, CLR_DEFAULT}, {"~Run", kRunId, 324, CLR_DARKGREEN},
    {"S~tep", kStepId, 388, CLR_DEFAULT},
};

// Keys of the directory besides the mnemonics, wherever in it the focus is.
constexpr KeyCommand kKeys[] = {
    {VK_DELETE, 0, kDeleteId},
    {VK_F1, 0, kHelpId},
    {VK_F2, 0, kRenameId},
    {VK_F8, 0, kStepId},
};

HWND ListOf(HWND hwnd) {
  return WinWindowFromID(hwnd, kProgramListId);
}

void Minimize(HWND hwnd) {
  WinSetWindowPos(WinQueryWindow(hwnd, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
}

// A copy of the selected program: the list may be read again while a box or dialog is open.
// False when nothing is selected (an empty list).
bool Selected(HWND hwnd, ProgRef& program) {
  const auto index = static_cast<std::intptr_t>(
      WinSendMsg(ListOf(hwnd), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
  if (index < 0 || static_cast<size_t>(index) >= programs.count()) return false;
  program = programs.entries[static_cast<size_t>(index)];
  return true;
}

void CreateControls(HWND hwnd) {
  CreateButtonStrip(hwnd, kButtons, 0);
  WinSetAccessibleName(CreateListBox(hwnd, 5, 33, 601, 158, kProgramListId, 0), "Programs");
}

void Create(HWND hwnd) {
  ProgRef program;
  if (NewProgram(program)) {
    // Listed, and selected, from the next refresh on; the file itself appears when the editor
    // opens it.
    programs.entries.push_back(program);
    selectNext = program.file;
    OpenEditorWindow(program.file, program.title);
  }
  Minimize(hwnd);
}

void Delete(HWND hwnd) {
  ProgRef program;
  if (!Selected(hwnd, program)) return;
  if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, program.title.c_str(), "Delete this program?", 0,
                    MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE) != MBID_YES)
    return;
  if (const int e = DeleteProgram(program.file); e != 0)
    ShowFailure("Delete failed",
                "The program " + program.file + " could not be deleted: " + ErrorText(e) + ".");
  RefreshProgramList(ListOf(hwnd));
}

void Edit(HWND hwnd) {
  ProgRef program;
  if (!Selected(hwnd, program)) return;
  if (FindRunWindowOf(program.file) != 0) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Notice",
                  "You can not edit a program while it is running.", 0, MB_OK | MB_MOVEABLE);
    return;
  }
  if (const HWND editor = FindEditorOf(program.file))
    BringForward(editor);
  else
    OpenEditorWindow(program.file, program.title);
  Minimize(hwnd);
}

void Rename(HWND hwnd) {
  ProgRef program;
  if (!Selected(hwnd, program)) return;
  if (const HWND editor = FindEditorOf(program.file)) {
    // The editor renames, so that its title bar and its next save carry the new title.
    WinSendMsg(editor, WM_COMMAND, MPFROMSHORT(kRenameId), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    Minimize(hwnd);
    return;
  }
  WinDlgBox(HWND_DESKTOP, hwnd, DPPROGREN, 0, kRenameDialogId, &program);
  if (!program.title.empty()) {
    if (const int e = WriteProgramTitle(program.file, program.title); e != 0)
      ShowFailure("Rename failed", "The new title of " + program.file +
                                       " could not be stored: " + ErrorText(e) + ".");
  }
  if (const HWND list = ListOf(hwnd)) RefreshProgramList(list);
}

void Run(HWND hwnd, bool step) {
  ProgRef program;
  if (!Selected(hwnd, program)) return;
  if (RunUnlessRunning(program.file, program.title, step)) Minimize(hwnd);
}

void Restored(HWND hwnd) {
  WinSetWindowPos(WinQueryWindow(hwnd, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
  // The list takes the keys: arrows choose, Enter runs.
  WinSetFocus(HWND_DESKTOP, ListOf(hwnd));
  RefreshProgramList(ListOf(hwnd));
}

}  // namespace

void OpenProgramDirectory() {
  if (const HWND open = FindFrameByClass(kProgramsClass.name)) {
    BringForward(open);
    return;
  }
  const HWND frame =
      OpenFrame(HWND_DESKTOP, kDirectoryFrame, kFlagsDialog, kProgramsClass.name, nullptr);
  WinSetFocus(HWND_DESKTOP, ListOf(WinWindowFromID(frame, FID_CLIENT)));
}

void RefreshProgramList(HWND hwndListBox) {
  // The selection follows its program, known by its file name, since the folder may have
  // changed meanwhile; where that program has gone, the one now at its place is selected.
  std::string keep = std::exchange(selectNext, std::string());
  size_t at = 0;
  const auto index = static_cast<std::intptr_t>(
      WinSendMsg(hwndListBox, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
  if (index >= 0 && static_cast<size_t>(index) < programs.count()) {
    at = static_cast<size_t>(index);
    if (keep.empty()) keep = programs.entries[at].file;
  }
  LoadProgramList(programs);
  WinSendMsg(hwndListBox, LM_DELETEALL, 0, 0);
  for (size_t i = 0; i < programs.count(); ++i) {
    const ProgRef& p = programs.entries[i];
    WinSendMsg(hwndListBox, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
               MPFROMP(p.title.c_str()));
    if (p.file == keep) at = i;
  }
  if (programs.count() == 0) return;
  at = std::min(at, programs.count() - 1);
  WinSendMsg(hwndListBox, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(at)), MPFROMLONG(TRUE));
}

bool NewProgram(ProgRef& program) {
  std::string title;
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DPPROGCREATE, 0, kCreateDialogId, &title);
  if (title.empty()) return false;
  program.title = title;
  program.file = NextProgramFileName();
  return true;
}

MRESULT WPPROGS(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      programs.entries.clear();
      CreateControls(hwnd);
      RefreshProgramList(ListOf(hwnd));
      return 0;
    case WM_DESTROY:
      programs.entries.clear();
      return 0;
    case WM_PAINT:
      PaintClientFilled(hwnd, CLR_PALEGRAY);
      return 0;
    case WM_CLOSE:
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kCreateId:
          Create(hwnd);
          break;
        case kDeleteId:
          Delete(hwnd);
          break;
        case kEditId:
          Edit(hwnd);
          break;
        case kHelpId:
          ShowHelpPanel(kHelpDirectory);
          break;
        case kRenameId:
          Rename(hwnd);
          break;
        case kRunId:
        case kStepId:
          Run(hwnd, SHORT1FROMMP(mp1) == kStepId);
          break;
      }
      return 0;
    case WM_CHAR:
      if (PressKeyCommand(hwnd, kKeys, mp1, mp2)) return TRUE;
      break;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kProgramListId && SHORT2FROMMP(mp1) == LN_ENTER)
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(kRunId), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return 0;
    case WM_MINMAXFRAME: {
      const auto* swp = static_cast<const SWP*>(PVOIDFROMMP(mp1));
      if (swp != nullptr && (swp->fl & SWP_RESTORE)) Restored(hwnd);
      return 0;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
