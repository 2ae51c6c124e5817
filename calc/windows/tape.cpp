// The ticker tape: a multi-line edit that logs every line the calculator and the graph dialog
// send, one line each, and keeps the end of the log in view.

#include <string>

#include "calc/windows/windows.h"
#include "platform/pm.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"

namespace {

// The first visible character is set this far before the end, so the newest lines show.
constexpr LONG kScrollBack = 80;

struct TapeRecord {
  HWND hwndEdit = 0;
  LONG insertionOffset = 1;
};

using Record = WindowRecord<TapeRecord>;

// Lines are always added at the end of the text, wherever the user has typed or the caret is;
// a line longer than the old 53-character buffer is kept whole.
void AppendLine(TapeRecord& rec, const char* text) {
  std::string line = text ? text : "";
  line += "\r\n";
  rec.insertionOffset = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(rec.hwndEdit, MLM_SETIMPORTEXPORT, MPFROMP(line.data()), MPFROMLONG(line.size()));
  WinSendMsg(rec.hwndEdit, MLM_IMPORT, MPFROMP(&rec.insertionOffset), MPFROMLONG(line.size()));
  LONG first = rec.insertionOffset - kScrollBack;
  WinSendMsg(rec.hwndEdit, MLM_SETFIRSTCHAR, MPFROMLONG(first > 0 ? first : 0), 0);
}

void ClearTape(TapeRecord& rec) {
  LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(rec.hwndEdit, MLM_SETSEL, 0, MPFROMLONG(length));
  WinSendMsg(rec.hwndEdit, MLM_CLEAR, 0, 0);
  rec.insertionOffset = 0;
}

}  // namespace

MRESULT WPTAPE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      TapeRecord& rec = Record::Create(hwnd);
      rec.hwndEdit =
          CreateMultiLineEdit(hwnd, "", 0, 0, 0, 0, kTapeEditId, MLS_HSCROLL | MLS_VSCROLL);
      WinSendMsg(rec.hwndEdit, MLM_SETTEXTCOLOR, MPFROMLONG(static_cast<ULONG>(CLR_BLACK)), 0);
      WinSendMsg(rec.hwndEdit, MLM_SETBACKCOLOR, MPFROMLONG(static_cast<ULONG>(CLR_WHITE)), 0);
      return 0;
    }
    case WM_SIZE:
      if (TapeRecord* rec = Record::Get(hwnd)) {
        RECTL rcl{};
        WinQueryWindowRect(hwnd, &rcl);
        WinSetWindowPos(rec->hwndEdit, HWND_TOP, 0, 0, rcl.xRight, rcl.yTop, SWP_SIZE | SWP_MOVE);
      }
      return 0;
    case WM_PAINT: {
      RECTL rcl{};
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
      WinQueryWindowRect(hwnd, &rcl);
      WinFillRect(hps, &rcl, CLR_DARKBLUE);
      WinEndPaint(hps);
      return 0;
    }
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
