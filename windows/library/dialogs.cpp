// The two title dialogs: "Rename Program" (1200), used by the editor and the directory, and
// "Create a new program" (1300), used by the directory.

#include <string>

#include "library/characters.h"
#include "windows/library/windows.h"

namespace {

constexpr ULONG kStatic = WS_VISIBLE | SS_TEXT | DT_LEFT;

constexpr DLGTITEM kRenameItems[] = {
    {WC_STATIC, "Current Title:", kStatic, 0, 8, 74, 57, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kCurrentTitleId, 17, 60, 206, 8},
    {WC_STATIC, "New Title:", kStatic, 0, 8, 41, 45, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kNewTitleId, 17, 27, 206, 8},
    {WC_BUTTON, "~Accept", kDialogButtonStyle, kAcceptId, 10, 5, 38, 13},
    {WC_BUTTON, "~Cancel", kDialogButtonStyle, kCancelId, 187, 5, 38, 13},
};

constexpr DLGTITEM kCreateItems[] = {
    {WC_STATIC, "Enter the title of your new program", kStatic, 0, 4, 45, 154, 8},
    {WC_ENTRYFIELD, "", kDialogEntryStyle, kNewTitleId, 8, 30, 375, 8},
    {WC_BUTTON, "~Accept", kDialogButtonStyle, kAcceptId, 20, 8, 38, 13},
    {WC_BUTTON, "~Help", kDialogButtonStyle, kHelpId, 164, 8, 38, 13},
    {WC_BUTTON, "~Cancel", kDialogButtonStyle, kCancelId, 330, 8, 38, 13},
};

// What the user typed into a title field, at most kMaxTypedTitle characters.
std::string TypedTitle(HWND hwndDlg, USHORT id) {
  std::string text = WindowText(WinWindowFromID(hwndDlg, id));
  text.resize(CharactersPrefix(text, kMaxTypedTitle));
  return text;
}

// Enter in a field (DID_OK) accepts and Escape (DID_CANCEL) cancels; Enter on a button comes as
// that button's own command.
USHORT DialogCommand(MPARAM mp1) {
  const USHORT id = SHORT1FROMMP(mp1);
  if (id == DID_OK) return kAcceptId;
  if (id == DID_CANCEL) return kCancelId;
  return id;
}

}  // namespace

const DLGTEMPLATE kRenameDialog{
    kRenameDialogId, "Rename Program",       FCF_TITLEBAR, FS_DLGBORDER, 80, 68, 234, 87,
    kRenameItems,    std::size(kRenameItems)};

const DLGTEMPLATE kCreateDialog{
    kCreateDialogId, "Create a new program", FCF_TITLEBAR, FS_DLGBORDER, 16, 62, 389, 57,
    kCreateItems,    std::size(kCreateItems)};

// Creation data: the ProgRef to retitle. On return its title is the new one, or empty when the
// user cancelled.
MRESULT DPPROGREN(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      auto* program = static_cast<ProgRef*>(PVOIDFROMMP(mp2));
      WinSetWindowPtr(hwndDlg, QWL_USER, program);
      WinSendDlgItemMsg(hwndDlg, kNewTitleId, EM_SETTEXTLIMIT, MPFROMSHORT(kTitleFieldLimit), 0);
      WinSendDlgItemMsg(hwndDlg, kCurrentTitleId, EM_SETTEXTLIMIT, MPFROMSHORT(kTitleFieldLimit),
                        0);
      WinSetDlgItemText(hwndDlg, kCurrentTitleId, program ? program->title.c_str() : "");
      WinSetDlgItemText(hwndDlg, kNewTitleId, "");
      WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, kNewTitleId));
      return TRUE;
    }
    case WM_COMMAND: {
      auto* program = static_cast<ProgRef*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
      switch (DialogCommand(mp1)) {
        case kCancelId:
          if (program) program->title.clear();
          WinDismissDlg(hwndDlg, 1);
          break;
        case kAcceptId:
          if (program) program->title = TypedTitle(hwndDlg, kNewTitleId);
          WinDismissDlg(hwndDlg, 1);
          break;
      }
      return 0;
    }
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

// Creation data: a std::string that receives the typed title, or empty when the user cancelled.
MRESULT DPPROGCREATE(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwndDlg, QWL_USER, PVOIDFROMMP(mp2));
      WinSendDlgItemMsg(hwndDlg, kNewTitleId, EM_SETTEXTLIMIT, MPFROMSHORT(kTitleFieldLimit), 0);
      return FALSE;
    case WM_COMMAND: {
      auto* title = static_cast<std::string*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
      switch (DialogCommand(mp1)) {
        case kCancelId:
          if (title) title->clear();
          WinDismissDlg(hwndDlg, 1);
          break;
        case kAcceptId:
          if (title) *title = TypedTitle(hwndDlg, kNewTitleId);
          WinDismissDlg(hwndDlg, 1);
          break;
      }
      // Help and anything else leave the dialog open.
      return 0;
    }
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}
