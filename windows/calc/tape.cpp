// The ticker tape: a multi-line edit that logs every line the calculator and the graph dialog
// send, one line each, and keeps the end of the log in view.

#include <algorithm>
#include <string>

#include "library/files.h"
#include "platform/pm.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/calc/windows.h"

namespace {

// The first visible character is set this far before the end, so the newest lines show.
constexpr LONG kScrollBack = 80;

struct TapeRecord {
  HWND hwndEdit = 0;
  LONG insertionOffset = 1;
  LONG lengthAfterLine = 0;  // the text's length as the last line left it
};

using Record = WindowRecord<TapeRecord>;

// Whether the tape's text of this length ends with a line end. The tape's own lines do; only
// text changed since the last line went in (a note the user typed, say) needs a look.
bool EndsLine(const TapeRecord& rec, LONG length) {
  if (length == 0 || length == rec.lengthAfterLine) return true;
  char last[4] = {};
  WinSendMsg(rec.hwndEdit, MLM_SETIMPORTEXPORT, MPFROMP(last), MPFROMLONG(sizeof last));
  LONG from = length - 1;
  ULONG count = 1;
  const auto n =
      static_cast<ULONG>(WinSendMsg(rec.hwndEdit, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count)));
  return n > 0 && last[n - 1] == '\n';
}

// Lines are always added at the end of the text, wherever the user has typed or the caret is,
// each on a line of its own; a line longer than the old 53-character buffer is kept whole.
void AppendLine(TapeRecord& rec, const char* text) {
  const LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  std::string line = EndsLine(rec, length) ? "" : "\r\n";
  line += text ? text : "";
  line += "\r\n";
  rec.insertionOffset = length;
  WinSendMsg(rec.hwndEdit, MLM_SETIMPORTEXPORT, MPFROMP(line.data()), MPFROMLONG(line.size()));
  WinSendMsg(rec.hwndEdit, MLM_IMPORT, MPFROMP(&rec.insertionOffset), MPFROMLONG(line.size()));
  rec.lengthAfterLine = rec.insertionOffset;
  LONG first = rec.insertionOffset - kScrollBack;
  WinSendMsg(rec.hwndEdit, MLM_SETFIRSTCHAR, MPFROMLONG(first > 0 ? first : 0), 0);
}

void ClearTape(TapeRecord& rec) {
  LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(rec.hwndEdit, MLM_SETSEL, 0, MPFROMLONG(length));
  WinSendMsg(rec.hwndEdit, MLM_CLEAR, 0, 0);
  rec.insertionOffset = 0;
}

// The whole tape as text, lines ending in a line feed.
std::string TapeText(const TapeRecord& rec) {
  return WindowText(rec.hwndEdit);
}

void SaveTapeAs(HWND hwnd, const TapeRecord& rec) {
  FILEDLG dlg{};
  dlg.fl = FDS_SAVEAS_DIALOG;
  dlg.pszTitle = "Save Tape As";
  dlg.szFullFile = "tape.txt";
  if (WinFileDlg(HWND_DESKTOP, hwnd, &dlg) == 0 || dlg.lReturn != DID_OK) return;
  const int e = ReplaceFileContents(dlg.szFullFile, TapeText(rec));
  if (e == 0) return;
  const std::string text =
      "The tape could not be saved as " + dlg.szFullFile + ": " + ErrorText(e) + ".";
  WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), "Save Tape As", 0,
                MB_OK | MB_ERROR | MB_MOVEABLE);
}

constexpr MENUITEMDEF kTapeMenu[] = {{kTapeSaveAsId, "~Save Tape As..."}};

}  // namespace

MRESULT WPTAPE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      TapeRecord& rec = Record::Create(hwnd);
      rec.hwndEdit =
          CreateMultiLineEdit(hwnd, "", 0, 0, 0, 0, kTapeEditId, MLS_HSCROLL | MLS_VSCROLL);
      WinSendMsg(rec.hwndEdit, MLM_SETTEXTCOLOR, MPFROMLONG(static_cast<ULONG>(CLR_BLACK)), 0);
      WinSendMsg(rec.hwndEdit, MLM_SETBACKCOLOR, MPFROMLONG(static_cast<ULONG>(CLR_WHITE)), 0);
      WinSetAccessibleName(rec.hwndEdit, "Ticker tape");
      KeepScrollback(rec.hwndEdit);
      return 0;
    }
    case WM_SIZE:
      if (TapeRecord* rec = Record::Get(hwnd)) {
        RECTL rcl{};
        WinQueryWindowRect(hwnd, &rcl);
        WinSetWindowPos(rec->hwndEdit, HWND_TOP, 0, 0, rcl.xRight, rcl.yTop, SWP_SIZE | SWP_MOVE);
      }
      return 0;
    case WM_PAINT:
      PaintClientFilled(hwnd, CLR_DARKBLUE);
      return 0;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kTapeEditId && SHORT2FROMMP(mp1) == MLN_CONTEXTMENU)
        if (const TapeRecord* rec = Record::Get(hwnd))
          return WinPopupMenuItems(rec->hwndEdit, hwnd, static_cast<SHORT>(SHORT1FROMMP(mp2)),
                                   static_cast<SHORT>(SHORT2FROMMP(mp2)), kTapeMenu, 1);
      return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kTapeSaveAsId)
        if (const TapeRecord* rec = Record::Get(hwnd)) SaveTapeAs(hwnd, *rec);
      return 0;
    case UM_TAPE_APPEND:
      if (TapeRecord* rec = Record::Get(hwnd))
        AppendLine(*rec, static_cast<const char*>(PVOIDFROMMP(mp1)));
      return 0;
    case UM_TAPE_CLEAR:
      if (TapeRecord* rec = Record::Get(hwnd)) ClearTape(*rec);
      return 0;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
