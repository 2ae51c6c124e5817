// The program editor: one program's text in a multi-line edit control, with Save, Help, Rename
// and Run. The frame's title "Editing: " + title is how the directory finds an open editor.

#include <string>
#include <vector>

#include "library/files.h"
#include "library/progfiles.h"
#include "shell/help.h"
#include "shell/layout.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/library/common.h"
#include "windows/library/windows.h"

namespace {

// The editor's record: the program it works on.
using Record = WindowRecord<ProgRef>;

constexpr ButtonDef kButtons[] = {
    {"Save", kSaveId, 4, CLR_DEFAULT},
    {"Help", kHelpId, 68, CLR_DARKGREEN},
    {"Rename", kRenameId, 132, CLR_DEFAULT},
    {"Run", kRunId, 196, CLR_DARKGREEN},
};

HWND TextOf(HWND hwnd) {
  return WinWindowFromID(hwnd, kProgramTextId);
}

HWND FrameOf(HWND hwnd) {
  return WinQueryWindow(hwnd, QW_PARENT);
}

void SetTitleBar(HWND hwnd, const std::string& title) {
  WinSetWindowText(FrameOf(hwnd), (kEditorTitlePrefix + title).c_str());
}

void CreateControls(HWND hwnd) {
  CreateButtonStrip(hwnd, kButtons, BS_NOPOINTERFOCUS);
  WinSetAccessibleName(
      CreateMultiLineEdit(hwnd, "", 5, 31, 250, 234, kProgramTextId, MLS_HSCROLL | MLS_VSCROLL),
      "Program text");
}

// The text control fills the client but for the buttons' strip: 5 x ScaleX from the left,
// 31 x ScaleY from the bottom, 7 x ScaleX from the right and 6 x ScaleY from the top.
void LayOut(HWND hwnd) {
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  const double cx = rcl.xRight - rcl.xLeft, cy = rcl.yTop - rcl.yBottom;
  const auto width = static_cast<LONG>(cx - 12.0 * ScaleX);
  const auto height = static_cast<LONG>(cy - 37.0 * ScaleY);
  WinSetWindowPos(TextOf(hwnd), HWND_TOP, ScaleToX(5), ScaleToY(31), std::max<LONG>(width, 0),
                  std::max<LONG>(height, 0), SWP_SIZE | SWP_MOVE | SWP_ACTIVATE);
}

bool Changed(HWND hwnd) {
  return WinSendMsg(TextOf(hwnd), MLM_QUERYCHANGED, 0, 0) != 0;
}

void MarkSaved(HWND hwnd) {
  WinSendMsg(TextOf(hwnd), MLM_SETCHANGED, MPFROMLONG(FALSE), 0);
}

// Saves the text; a failure is shown with its reason and the text stays as it is.
bool Save(HWND hwnd) {
  const ProgRef* rec = Record::Get(hwnd);
  if (rec == nullptr) return false;
  std::string failure;
  if (!SaveProgramText(hwnd, rec->file, rec->title, failure)) {
    ShowFailure("Save failed", failure);
    return false;
  }
  MarkSaved(hwnd);
  return true;
}

void Rename(HWND hwnd) {
  const ProgRef* rec = Record::Get(hwnd);
  if (rec == nullptr) return;
  ProgRef asked = *rec;
  WinDlgBox(HWND_DESKTOP, hwnd, DPPROGREN, 0, kRenameDialogId, &asked);
  // The editor may have gone while the dialog was open.
  ProgRef* now = Record::Get(hwnd);
  if (now == nullptr || asked.title.empty()) return;
  const int e = WriteProgramTitle(now->file, asked.title);
  now->title = asked.title;
  SetTitleBar(hwnd, now->title);
  if (e != 0)
    ShowFailure("Rename failed", "The new title of " + now->file + " could not be stored: " +
                                     ErrorText(e) + ". It is stored with the next save.");
}

// Closing: an unchanged text closes at once; a changed one asks first. True when it closed.
bool Close(HWND hwnd) {
  if (Changed(hwnd)) {
    const ProgRef* rec = Record::Get(hwnd);
    const std::string question = "Save the changes to " + (rec ? rec->title : std::string()) + "?";
    BringForward(FrameOf(hwnd));
    const ULONG answer =
        WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), "Unsaved changes", 0,
                      MB_YESNOCANCEL | MB_SAVEDISCARD | MB_ICONQUESTION | MB_MOVEABLE);
    if (Record::Get(hwnd) == nullptr) return true;  // gone meanwhile
    if (answer == MBID_YES) {
      if (!Save(hwnd)) return false;
    } else if (answer != MBID_NO) {
      return false;
    }
  }
  WinDestroyWindow(FrameOf(hwnd));
  return true;
}

}  // namespace

HWND OpenEditorWindow(const std::string& file, const std::string& title) {
  ProgRef program{file, title};
  const HWND frame = CreateFrameWithClient(HWND_DESKTOP, kEditorFrame.id, kFlagsEditor,
                                           kEditorFrame.id, kEditorClass.name, &program);
  WinSetWindowText(frame, (kEditorTitlePrefix + title).c_str());
  PlaceFrame(frame, kEditorFrame.place);
  return frame;
}

int LoadProgramText(HWND hwndEditor, const std::string& file, const std::string& title) {
  std::string text;
  if (ReadProgramText(file, title, text) == 0) return 0;
  if (text.find('\0') != std::string::npos) return -1;
  const HWND mle = TextOf(hwndEditor);
  if (!text.empty()) {
    WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), 0);
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(text.size()));
    LONG at = 0;
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(text.size()));
    WinSendMsg(mle, MLM_SETSEL, 0, 0);
    WinSendMsg(mle, MLM_SETFIRSTCHAR, 0, 0);
  }
  WinSendMsg(mle, MLM_SETCHANGED, MPFROMLONG(FALSE), 0);
  return 1;
}

bool SaveProgramText(HWND hwndEditor, const std::string& file, const std::string& title,
                     std::string& failure) {
  failure.clear();
  // One '\n' a line break; the core writes carriage return + line feed.
  const std::string text = WindowText(TextOf(hwndEditor));
  if (text.empty()) return true;
  return WriteProgramText(file, title, text, failure);
}

bool CloseEditorsBeforeQuit() {
  std::vector<HWND> editors;
  const std::string_view prefix = kEditorTitlePrefix;
  const HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  while (const HWND frame = WinGetNextWindow(henum)) {
    WinLockWindow(frame, FALSE);
    if (WindowText(frame).starts_with(prefix) && WinWindowFromID(frame, FID_CLIENT) != 0)
      editors.push_back(frame);
  }
  WinEndEnumWindows(henum);
  for (const HWND frame : editors) {
    const HWND client = WinWindowFromID(frame, FID_CLIENT);
    if (client == 0) continue;
    WinSendMsg(client, WM_CLOSE, 0, 0);
    if (WinIsWindow(WinQueryAnchorBlock(client), frame)) return false;
  }
  return true;
}

MRESULT WPEDIT(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      const auto* given = static_cast<const ProgRef*>(PVOIDFROMMP(mp1));
      const ProgRef& rec = Record::Create(hwnd, given ? *given : ProgRef{});
      CreateControls(hwnd);
      const int loaded = LoadProgramText(hwnd, rec.file, rec.title);
      if (loaded == 0)
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, rec.title.c_str(), "Can not open this program.",
                      0, MB_CANCEL | MB_ICONEXCLAMATION | MB_MOVEABLE);
      if (loaded < 0) {
        // Nothing of it is shown, so nothing of it can be saved over: the editor goes again.
        const std::string why = rec.title +
                                ": the file holds a NUL character, which the editor can not keep. "
                                "The file is left as it is.";
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, why.c_str(), "Can not open this program.", 0,
                      MB_CANCEL | MB_ICONEXCLAMATION | MB_MOVEABLE);
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
      }
      WinSetFocus(HWND_DESKTOP, TextOf(hwnd));
      return 0;
    }
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
    case WM_SIZE:
      LayOut(hwnd);
      return 0;
    case WM_PAINT:
      PaintClientFilled(hwnd, CLR_DARKCYAN);
      return 0;
    case WM_BUTTON1DOWN:
      WinSetFocus(HWND_DESKTOP, TextOf(hwnd));
      return 0;
    case WM_CLOSE:
      Close(hwnd);
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kSaveId:
          Save(hwnd);
          break;
        case kHelpId:
          ShowHelpPanel(kHelpEditor);
          break;
        case kRenameId:
          Rename(hwnd);
          break;
        case kRunId:
          if (const ProgRef* rec = Record::Get(hwnd)) {
            const ProgRef program = *rec;
            RunUnlessRunning(program.file, program.title);
          }
          break;
      }
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
