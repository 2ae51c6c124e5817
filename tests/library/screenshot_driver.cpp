// Starts DEVOdid in the current folder (the example programs), closes the About window, sets up
// the scene named on the command line and then runs as usual, for scripts/library-screenshots.sh:
//   directory  the program directory
//   run        an editor on the first program and its run window after the user typed 5
//   create     the directory's create dialog, a title typed
//   rename     an editor's rename dialog, a new title typed
//   codepage   an editor on a code page 437 file, a "€" typed and saved: the question it asks
//   changed    an editor saved after another program changed its file
//   renamed    the directory after the third program was renamed: still selected
//   waiting    an editor on the first program and its run window waiting for the number
//   computing  the run window of a program that computes without end
//   failed     an editor and the run window of a program refused for its line 3
//   unsaved    an editor with changes not yet saved, Run pressed: the question it asks
//   help       an editor on the first program and the help its Help button shows
//   delete     the directory's question before it deletes the first program
//   stepped    an editor on the first program with its line 7 marked, Step pressed, stepped
//              through its input of 5 to the mark and two lines beyond: the run window paused
//   paused     the run window of a program that computes without end, paused with F6

#include <fstream>
#include <string>

#include "app/startup.h"
#include "calc/engine.h"
#include "library/progfiles.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/screenshot_driver.h"
#include "windows/library/windows.h"
#include "windows/prog/runner.h"

namespace {

HWND ClientOf(HWND frame) {
  return WinWindowFromID(frame, FID_CLIENT);
}

void Pause(int ms) {
  TestWaitUntil([] { return false; }, ms);
}

void TypeIntoNextDialog(const char* title) {
  TestOnNextDialog([title](HWND dlg) { TestTypeText(WinWindowFromID(dlg, kNewTitleId), title); });
}

HWND EditorOn(const ProgRef& program) {
  const HWND editor = ClientOf(OpenEditorWindow(program.file, program.title));
  TestProcessEvents();
  return editor;
}

// A line typed at the end of the editor's text, then Save pressed.
void TypeAndSave(HWND editor, const char* line) {
  const HWND text = WinWindowFromID(editor, kProgramTextId);
  WinSendMsg(text, MLM_SETSEL, MPFROMLONG(0x7fffffff), MPFROMLONG(0x7fffffff));
  WinSendMsg(text, MLM_INSERT, MPFROMP(line), 0);
  WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kSaveId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scene = argc > 1 ? argv[1] : "directory";
  ShellWindows shell;
  if (!StartWithoutAbout(shell)) return 1;
  WinSendMsg(ClientOf(CalcFramesOf(shell).keypad), WM_COMMAND, MPFROMSHORT(CMD_PROG),
             MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  TestProcessEvents();
  const HWND directory = ClientOf(FindWindowByTitle(HWND_DESKTOP, kDirectoryTitle, kTitleExact));
  // The programs as the directory lists them, read from the disk as it reads them.
  ProgramList programs;
  LoadProgramList(programs);
  if (scene == "create") {
    TypeIntoNextDialog("Squares of the numbers to 10");
    WinPostMsg(directory, WM_COMMAND, MPFROMSHORT(kCreateId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  } else if (scene == "delete") {
    WinPostMsg(directory, WM_COMMAND, MPFROMSHORT(kDeleteId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  } else if ((scene == "run" || scene == "rename" || scene == "help") && programs.count() > 0) {
    const ProgRef first = programs.entries[0];
    const HWND editor = ClientOf(OpenEditorWindow(first.file, first.title));
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    TestProcessEvents();
    if (scene == "rename") {
      TypeIntoNextDialog("Factorial of n");
      WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kRenameId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    } else if (scene == "help") {
      TestPressButton(WinWindowFromID(editor, kHelpId));
    } else {
      StartProgramRun(first.file, first.title);
      Pause(1000);  // the prompt, and the program waiting for its number
      const HWND run = ClientOf(FindRunWindow());
      const HWND field = WinWindowFromID(run, kRunInputId);
      TestTypeText(field, "5");
      TestKey(field, 13);
      Pause(500);
    }
  }
  if (scene == "codepage") {
    std::ofstream("ZCAFE.PGM", std::ios::binary) << "* prices in the caf\x82\r\nWD Tea \x9c"
                                                    "2\r\nHALT";
    WriteProgramTitle("ZCAFE.PGM", "Caf\xC3\xA9 prices");
    TypeAndSave(EditorOn({"ZCAFE.PGM", "Caf\xC3\xA9 prices"}),
                "\nWD Cake \xE2\x82\xAC"
                "3");
  } else if (scene == "changed") {
    const ProgRef notes{"ZNOTES.PGM", "Shopping list"};
    std::string failure;
    WriteProgramText(notes.file, notes.title, "WD Milk\nWD Bread", failure);
    const HWND editor = EditorOn(notes);
    WriteProgramText(notes.file, notes.title, "WD Milk\nWD Bread\nWD Eggs", failure);
    TypeAndSave(editor, "\nWD Butter");
  }
  if (scene == "renamed" && programs.count() > 2) {
    const HWND list = WinWindowFromID(directory, kProgramListId);
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
    TestOnNextDialog([](HWND dlg) {
      TestTypeText(WinWindowFromID(dlg, kNewTitleId), "Sum of the numbers you type");
      TestPressButton(WinWindowFromID(dlg, kAcceptId));
    });
    WinPostMsg(directory, WM_COMMAND, MPFROMSHORT(kRenameId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  } else if ((scene == "waiting" || scene == "unsaved") && programs.count() > 0) {
    const ProgRef first = programs.entries[0];
    const HWND editor = EditorOn(first);
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    if (scene == "unsaved") {
      const HWND text = WinWindowFromID(editor, kProgramTextId);
      WinSendMsg(text, MLM_SETSEL, MPFROMLONG(0x7fffffff), MPFROMLONG(0x7fffffff));
      WinSendMsg(text, MLM_INSERT, MPFROMP("\nWD That was n!"), 0);
      WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kRunId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    } else {
      WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kRunId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    }
  } else if (scene == "computing") {
    std::string failure;
    WriteProgramText("ZLOOP.PGM", "Count for ever", "WD Counting...\n:AGAIN\nADD R1, 1\nJ AGAIN",
                     failure);
    Pause(300);  // a window manager ignores a window minimised before it has placed it
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    StartProgramRun("ZLOOP.PGM", "Count for ever");
  } else if (scene == "failed") {
    const ProgRef sum{"ZSUM.PGM", "Sum of two numbers"};
    std::string failure;
    WriteProgramText(sum.file, sum.title,
                     "* the sum of two numbers\nRD R1\nRDD R2\nADD R1, R2\nWD R1\nHALT", failure);
    const HWND editor = EditorOn(sum);
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    // The box is answered at once: the scene is what the user sees after its Cancel.
    TestScriptMessageBoxes(true);
    TestQueueMessageBoxAnswer(MBID_CANCEL);
    WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kRunId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  }
  if (scene == "stepped" && programs.count() > 0) {
    const ProgRef first = programs.entries[0];
    const HWND editor = EditorOn(first);
    Pause(300);
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    WinSendMsg(WinWindowFromID(editor, kProgramTextId), MLM_SETLINEMARK, MPFROMLONG(6),
               MPFROMLONG(TRUE));
    WinPostMsg(editor, WM_COMMAND, MPFROMSHORT(kStepId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    TestWaitUntil([] { return FindRunWindow() != 0; });
    const HWND run = ClientOf(FindRunWindow());
    const HWND field = WinWindowFromID(run, kRunInputId);
    auto pausedAt = [&](const char* where) {
      return TestWaitUntil([&] { return WindowText(WinWindowFromID(run, kRunWhereId)) == where; },
                           3000);
    };
    pausedAt("Paused at line 2:");
    for (const char* next : {"Paused at line 3:", "Paused at line 4:"}) {
      TestKeyStroke(field, 0, VK_F10, 0);
      pausedAt(next);
    }
    TestKeyStroke(field, 0, VK_F10, 0);
    TestTypeText(field, "5");
    TestWaitUntil([&] {
      TestKey(field, 13);
      return WindowText(WinWindowFromID(run, kRunWhereId)) == "Paused at line 5:";
    });
    TestKeyStroke(field, 0, VK_F5, 0);
    pausedAt("Paused at line 7:");
    TestKeyStroke(field, 0, VK_F10, 0);
    pausedAt("Paused at line 8:");
    TestKeyStroke(field, 0, VK_F10, 0);
    pausedAt("Paused at line 9:");
  } else if (scene == "paused") {
    std::string failure;
    WriteProgramText("ZLOOP.PGM", "Count for ever",
                     "WD Counting...\nMOV R3, -1e28\nDIV R3, 3\n:AGAIN\nADD R1, 1\nMUL R2, 0\n"
                     "ADD R2, R1\nJ AGAIN",
                     failure);
    Pause(300);
    WinSetWindowPos(WinQueryWindow(directory, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    StartProgramRun("ZLOOP.PGM", "Count for ever");
    const HWND run = ClientOf(FindRunWindow());
    Pause(500);
    TestKeyStroke(WinWindowFromID(run, kRunInputId), 0, VK_F6, 0);
  }
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
