// The program editor: one program's text in a multi-line edit control, with Save, Help, Rename
// and Run. The directory finds an open editor by its class and the file it edits.

#include <algorithm>
#include <cstdint>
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

// The editor's record: the program it works on, and how its file was when last read or written.
struct EditorRecord {
  ProgRef program;
  LoadedText loaded;
  bool refused = false;  // its file could not be shown: nothing is saved, the editor goes
};
using Record = WindowRecord<EditorRecord>;

// "~" marks each button's mnemonic: Alt with that letter presses it.
constexpr ButtonDef kButtons[] = {
    {"~Save", kSaveId, 4, CLR_DEFAULT},
    {"~Help", kHelpId, 68, CLR_DARKGREEN},
    {"Re~name", kRenameId, 132, CLR_DEFAULT},
    {"~Run", kRunId, 196, CLR_DARKGREEN},
    {"S~tep", kStepId, 260, CLR_DEFAULT},
};

// Keys of the editor besides the mnemonics; those the text has no use for reach the editor.
constexpr KeyCommand kKeys[] = {
    {0, KC_CTRL, kSaveId, 's'},
    {VK_F1, 0, kHelpId},
    {VK_F8, 0, kStepId},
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
  WinSetAccessibleName(CreateMultiLineEdit(hwnd, "", 5, 31, 250, 234, kProgramTextId,
                                           MLS_HSCROLL | MLS_VSCROLL | MLS_LINEMARKS),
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

void ShowCanNotOpen(const std::string& text) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "Can not open this program.", 0,
                MB_CANCEL | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// Reads the file again in place of the text; a file that can not be read leaves the text as it
// is, after the box.
void Reload(HWND hwnd) {
  const EditorRecord* rec = Record::Get(hwnd);
  if (rec == nullptr) return;
  const ProgRef program = rec->program;
  if (LoadProgramText(hwnd, program.file, program.title) != kTextLoaded)
    ShowCanNotOpen(program.title);
}

// The questions before a save: another program's change to the file, and characters the file's
// code page can not hold. True when the save may go on.
bool MaySave(HWND hwnd, const std::string& text) {
  EditorRecord* rec = Record::Get(hwnd);
  if (rec == nullptr || rec->refused) return false;
  if (ChangedOnDisk(rec->program.file, rec->loaded)) {
    const std::string question = rec->program.title + " was changed on disk since you opened it.";
    const ULONG answer = WinMessageBox(
        HWND_DESKTOP, hwnd, question.c_str(), "Changed on disk", 0,
        MB_YESNOCANCEL | MB_OVERWRITERELOAD | MB_DEFBUTTON3 | MB_ICONEXCLAMATION | MB_MOVEABLE);
    if (Record::Get(hwnd) == nullptr) return false;  // gone meanwhile
    if (answer == MBID_NO) Reload(hwnd);
    if (answer != MBID_YES) return false;
  }
  rec = Record::Get(hwnd);
  std::string bytes, missing;
  if (rec->loaded.encoding == TextEncoding::kCodePage437 &&
      !EncodeCodePage437(text, bytes, missing)) {
    const std::string question = rec->program.title +
                                 " is stored in code page 437, the character set of older PCs, "
                                 "which has no \"" +
                                 missing + "\". Save it as UTF-8, which holds every character?";
    const ULONG answer =
        WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), "Character not in code page 437", 0,
                      MB_OKCANCEL | MB_SAVEASUTF8 | MB_ICONQUESTION | MB_MOVEABLE);
    rec = Record::Get(hwnd);
    if (rec == nullptr || answer != MBID_OK) return false;
    rec->loaded.encoding = TextEncoding::kUtf8;
  }
  return true;
}

// Saves the text; a failure is shown with its reason and the text stays as it is.
bool Save(HWND hwnd) {
  if (Record::Get(hwnd) == nullptr) return false;
  const std::string text = WindowText(TextOf(hwnd));
  if (!text.empty() && !MaySave(hwnd, text)) return false;
  EditorRecord* rec = Record::Get(hwnd);
  std::string failure;
  if (!SaveProgramText(hwnd, rec->program.file, rec->program.title, rec->loaded, failure)) {
    ShowFailure("Save failed", failure);
    return false;
  }
  MarkSaved(hwnd);
  return true;
}

void Rename(HWND hwnd) {
  const EditorRecord* rec = Record::Get(hwnd);
  if (rec == nullptr) return;
  ProgRef asked = rec->program;
  WinDlgBox(HWND_DESKTOP, hwnd, DPPROGREN, 0, kRenameDialogId, &asked);
  // The editor may have gone while the dialog was open.
  EditorRecord* editor = Record::Get(hwnd);
  if (editor == nullptr || asked.title.empty()) return;
  ProgRef* now = &editor->program;
  const int e = WriteProgramTitle(now->file, asked.title);
  now->title = asked.title;
  SetTitleBar(hwnd, now->title);
  if (e != 0)
    ShowFailure("Rename failed", "The new title of " + now->file + " could not be stored: " +
                                     ErrorText(e) + ". It is stored with the next save.");
}

// Before a run: a text changed since its last save asks whether to save it first. True when the
// run may go on: saved, or the saved text chosen (the editor keeps its own).
bool ReadyToRunFrom(HWND hwnd) {
  const EditorRecord* rec = Record::Get(hwnd);
  if (rec == nullptr || rec->refused || !Changed(hwnd)) return true;
  const std::string question = "Save the changes to " + rec->program.title + " before running?";
  const ULONG answer =
      WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), "Unsaved changes", 0,
                    MB_YESNOCANCEL | MB_SAVERUNSAVED | MB_ICONQUESTION | MB_MOVEABLE);
  if (Record::Get(hwnd) == nullptr) return false;  // gone meanwhile
  if (answer == MBID_YES) return Save(hwnd);
  return answer == MBID_NO;
}

// The line (from 1) selected whole, and scrolled into view.
void SelectLine(HWND hwnd, const std::string& text, std::int32_t line) {
  size_t start = 0;
  for (std::int32_t n = 1; n < line; ++n) {
    start = text.find('\n', start);
    if (start == std::string::npos) return;
    ++start;
  }
  const size_t end = std::min(text.find('\n', start), text.size());
  const HWND mle = TextOf(hwnd);
  WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(start)),
             MPFROMLONG(static_cast<ULONG>(end)));
}

// F9: the line of the caret marked, or unmarked: runs from this editor pause there.
void ToggleMark(HWND hwnd) {
  const HWND mle = TextOf(hwnd);
  const MRESULT caret = WinSendMsg(mle, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), 0);
  const MRESULT line = WinSendMsg(mle, MLM_LINEFROMCHAR, MPFROMLONG(static_cast<ULONG>(caret)), 0);
  const bool marked = WinSendMsg(mle, MLM_QUERYLINEMARK, MPFROMLONG(static_cast<ULONG>(line)), 0);
  WinSendMsg(mle, MLM_SETLINEMARK, MPFROMLONG(static_cast<ULONG>(line)), MPFROMLONG(!marked));
}

// Closing: an unchanged text closes at once; a changed one asks first. True when it closed.
bool Close(HWND hwnd) {
  const EditorRecord* rec = Record::Get(hwnd);
  if (rec != nullptr && !rec->refused && Changed(hwnd)) {
    const std::string question = "Save the changes to " + rec->program.title + "?";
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

HWND FindEditorOf(const std::string& file) {
  return FindFrameByClass(kEditorClass.name, [&](HWND client) {
    const EditorRecord* rec = Record::Get(client);
    return rec != nullptr && SameFile(rec->program.file, file);
  });
}

int LoadProgramText(HWND hwndEditor, const std::string& file, const std::string& title) {
  EditorRecord* rec = Record::Get(hwndEditor);
  if (rec == nullptr) return kTextUnreadable;
  std::string text;
  LoadedText loaded;
  const int read = ReadProgramText(file, title, text, &loaded);
  if (read == 0) return kTextUnreadable;
  if (read < 0) {
    rec->loaded = LoadedText{};
    return kTextNotMade;
  }
  if (text.find('\0') != std::string::npos) return kTextHoldsNul;
  rec->loaded = loaded;
  const HWND mle = TextOf(hwndEditor);
  WinSetWindowText(mle, "");
  if (!text.empty()) {
    WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), 0);
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(text.size()));
    LONG at = 0;
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(text.size()));
    WinSendMsg(mle, MLM_SETSEL, 0, 0);
    WinSendMsg(mle, MLM_SETFIRSTCHAR, 0, 0);
  }
  WinSendMsg(mle, MLM_SETCHANGED, MPFROMLONG(FALSE), 0);
  return kTextLoaded;
}

bool SaveProgramText(HWND hwndEditor, const std::string& file, const std::string& title,
                     LoadedText& loaded, std::string& failure) {
  failure.clear();
  // One '\n' a line break; the core writes carriage return + line feed.
  const std::string text = WindowText(TextOf(hwndEditor));
  if (text.empty()) return true;
  return WriteProgramText(file, title, text, failure, &loaded);
}

bool ReadyToRun(const std::string& file) {
  const HWND editor = FindEditorOf(file);
  return editor == 0 || ReadyToRunFrom(WinWindowFromID(editor, FID_CLIENT));
}

std::vector<std::int32_t> MarkedLines(const std::string& file) {
  const HWND editor = WinWindowFromID(FindEditorOf(file), FID_CLIENT);
  const EditorRecord* rec = Record::Get(editor);
  if (rec == nullptr || rec->refused) return {};
  std::vector<LONG> marks;
  WinSendMsg(TextOf(editor), MLM_QUERYLINEMARKS, MPFROMP(&marks), 0);
  if (marks.empty() || !FileHoldsText(file, WindowText(TextOf(editor)))) return {};
  std::vector<std::int32_t> lines;
  for (const LONG m : marks) lines.push_back(static_cast<std::int32_t>(m) + 1);
  return lines;
}

void ShowErrorLine(const std::string& file, std::int32_t line) {
  const HWND editor = WinWindowFromID(FindEditorOf(file), FID_CLIENT);
  const EditorRecord* rec = Record::Get(editor);
  if (rec == nullptr || rec->refused) return;
  // A line number of the file means nothing in a text that is not the file's.
  const std::string text = WindowText(TextOf(editor));
  if (FileHoldsText(file, text)) SelectLine(editor, text, line);
}

bool CloseEditorsBeforeQuit() {
  std::vector<HWND> editors;
  FindFrameByClass(kEditorClass.name, [&](HWND client) {
    editors.push_back(WinQueryWindow(client, QW_PARENT));
    return false;
  });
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
      EditorRecord& rec =
          Record::Create(hwnd, EditorRecord{given ? *given : ProgRef{}, LoadedText{}, false});
      CreateControls(hwnd);
      const std::string title = rec.program.title;
      const int loaded = LoadProgramText(hwnd, rec.program.file, title);
      if (loaded == kTextNotMade) {
        // Nothing is there to lose: a later Save tries again to make the file.
        ShowCanNotOpen(title);
      } else if (loaded != kTextLoaded) {
        // Nothing of the file is shown, so nothing may be saved over it: the editor goes again,
        // and no key typed meanwhile changes that.
        rec.refused = true;
        WinSendMsg(TextOf(hwnd), MLM_SETREADONLY, MPFROMLONG(TRUE), 0);
        ShowCanNotOpen(loaded == kTextHoldsNul
                           ? title +
                                 ": the file holds a NUL character, which the editor can not keep. "
                                 "The file is left as it is."
                           : title);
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
    case WM_CHAR:
      if (IsPlainKey(mp1, mp2, VK_F9)) {
        ToggleMark(hwnd);
        return TRUE;
      }
      if (PressKeyCommand(hwnd, kKeys, mp1, mp2)) return TRUE;
      break;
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
        case kStepId:
          if (const EditorRecord* rec = Record::Get(hwnd)) {
            const ProgRef program = rec->program;
            RunUnlessRunning(program.file, program.title, SHORT1FROMMP(mp1) == kStepId);
          }
          break;
      }
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
