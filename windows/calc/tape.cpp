// The ticker tape: a multi-line edit that logs every line the calculator and the graph dialog
// send, one line each, and keeps the end of the log in view.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/files.h"
#include "platform/pm.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/calc/windows.h"

namespace {

// The first visible character is set this far before the end, so the newest lines show.
constexpr LONG kScrollBack = 80;

// A tape of an earlier run is put back a block of lines at a time: the newest at once, the older
// ones above them while the user already works, so that a start with a long tape is as quick as
// one without. A timer, not a chain of posts, brings the blocks: between two of them the window
// system serves the user's input and paints.
constexpr std::size_t kRestoreFirstLines = 200;  // more than the tallest tape shows
constexpr std::size_t kRestoreBlockLines = 500;
constexpr ULONG kRestoreTimer = 1;
// The first block waits until the windows have been painted; the others follow at once.
constexpr ULONG kRestoreFirstDelayMs = 50;
constexpr ULONG kRestoreNextDelayMs = 1;

struct TapeRecord {
  HWND hwndEdit = 0;
  LONG insertionOffset = 1;
  // The text's length as the last line left it; -1 once the user changed the text since, as an
  // edit can keep the length and still take the last line end away.
  LONG lengthAfterLine = 0;
  // The older lines of a tape being put back that are not in the edit yet, and whether their
  // blocks have begun to come.
  std::string earlier;
  bool restoring = false;
  // The edit's text as the tape put it there, while `mirrored`; the edit's own change flag tells
  // when the user changed it (the tape clears the flag after its own changes), and the copy is
  // then read again. It saves a pass over the whole text each time the text is asked for.
  std::string mirror;
  bool mirrored = true;
  // Counts every change of the text.
  std::uint64_t revision = 0;
};

using Record = WindowRecord<TapeRecord>;

// Whether the tape's text of this length ends with a line end. The tape's own lines do; only
// text changed since the last line went in (a note the user typed, say) needs a look.
bool EndsLine(const TapeRecord& rec, LONG length, bool edited) {
  if (length == 0 || (!edited && length == rec.lengthAfterLine)) return true;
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
  const bool edited = WinSendMsg(rec.hwndEdit, MLM_QUERYCHANGED, 0, 0) != 0;
  const LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  const bool newLine = !EndsLine(rec, length, edited);
  std::string line = newLine ? "\r\n" : "";
  line += text ? text : "";
  if (rec.mirrored) rec.mirror.append(newLine ? "\n" : "").append(text ? text : "").append("\n");
  line += "\r\n";
  rec.insertionOffset = length;
  WinSendMsg(rec.hwndEdit, MLM_SETIMPORTEXPORT, MPFROMP(line.data()), MPFROMLONG(line.size()));
  WinSendMsg(rec.hwndEdit, MLM_IMPORT, MPFROMP(&rec.insertionOffset), MPFROMLONG(line.size()));
  rec.lengthAfterLine = rec.insertionOffset;
  LONG first = rec.insertionOffset - kScrollBack;
  WinSendMsg(rec.hwndEdit, MLM_SETFIRSTCHAR, MPFROMLONG(first > 0 ? first : 0), 0);
  if (!edited) WinSendMsg(rec.hwndEdit, MLM_SETCHANGED, FALSE, 0);
  ++rec.revision;
}

void ClearTape(TapeRecord& rec) {
  LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(rec.hwndEdit, MLM_SETSEL, 0, MPFROMLONG(length));
  WinSendMsg(rec.hwndEdit, MLM_CLEAR, 0, 0);
  rec.insertionOffset = 0;
  rec.lengthAfterLine = 0;
  rec.earlier.clear();
  rec.mirror.clear();
  rec.mirrored = true;
  WinSendMsg(rec.hwndEdit, MLM_SETCHANGED, FALSE, 0);
  ++rec.revision;
}

// Whether the edit's text may differ from the copy: the user changed it, or it holds what the
// tape did not put there (lines dropped past its bound).
void CheckMirror(TapeRecord& rec) {
  const bool edited = WinSendMsg(rec.hwndEdit, MLM_QUERYCHANGED, 0, 0) != 0;
  const auto length = static_cast<std::size_t>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  if (!edited && (!rec.mirrored || length == rec.mirror.size())) return;
  if (edited) rec.lengthAfterLine = -1;
  rec.mirrored = false;
  rec.mirror.clear();
  WinSendMsg(rec.hwndEdit, MLM_SETCHANGED, FALSE, 0);
  ++rec.revision;
}

// The whole tape as text, lines ending in a line feed.
std::string TapeText(TapeRecord& rec) {
  CheckMirror(rec);
  if (!rec.mirrored) {
    rec.mirror = WindowText(rec.hwndEdit);
    rec.mirrored = true;
  }
  return rec.earlier + rec.mirror;
}

// Where the last `lines` lines of text begin (a final line without its line feed counts).
std::size_t StartOfLastLines(std::string_view text, std::size_t lines) {
  std::size_t at = text.size();
  if (at > 0 && text.back() == '\n') --at;
  while (lines > 0 && at > 0) {
    const std::size_t nl = text.rfind('\n', at - 1);
    if (nl == std::string_view::npos) return 0;
    at = nl;
    if (--lines > 0) continue;
    return nl + 1;
  }
  return at == 0 ? 0 : at + 1;
}

std::size_t LineCount(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
         (!text.empty() && text.back() != '\n');
}

// Keeps the newest lines of text that fit `lines` lines and `bytes` bytes, kLinesDroppedLine
// first when older ones had to go.
void KeepNewestLines(std::string& text, std::size_t lines, std::size_t bytes) {
  if (LineCount(text) <= lines && text.size() <= bytes) return;
  const std::string dropped = std::string(kLinesDroppedLine) + "\n";
  std::size_t from = StartOfLastLines(text, lines > 0 ? lines - 1 : 0);
  while (from < text.size() && text.size() - from + dropped.size() > bytes) {
    const std::size_t nl = text.find('\n', from);
    from = nl == std::string::npos ? text.size() : nl + 1;
  }
  text.replace(0, from, dropped);
}

void Import(HWND edit, std::string_view text, LONG at) {
  std::string copy(text);
  WinSendMsg(edit, MLM_SETIMPORTEXPORT, MPFROMP(copy.data()), MPFROMLONG(copy.size()));
  WinSendMsg(edit, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(copy.size()));
}

// The next block of older lines, above what the edit holds; false when none are left.
bool RestoreMore(TapeRecord& rec) {
  if (rec.earlier.empty()) return false;
  // The line count counts the empty line after the last line end too.
  const LONG held = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYLINECOUNT, 0, 0)) - 1;
  const LONG length = static_cast<LONG>(WinSendMsg(rec.hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  // Lines typed or logged meanwhile count against the bound as well: the oldest give way.
  const std::size_t roomLines =
      static_cast<std::size_t>(std::max<LONG>(kScrollbackLines - held, 1));
  const std::size_t roomBytes =
      static_cast<std::size_t>(std::max<LONG>(kScrollbackChars - length, 1));
  KeepNewestLines(rec.earlier, roomLines, roomBytes);
  const std::size_t from = StartOfLastLines(rec.earlier, kRestoreBlockLines);
  const bool edited = WinSendMsg(rec.hwndEdit, MLM_QUERYCHANGED, 0, 0) != 0;
  const std::string_view block = std::string_view(rec.earlier).substr(from);
  Import(rec.hwndEdit, block, 0);
  if (rec.mirrored) rec.mirror.insert(0, block);
  // Putting back what was there is no change of the tape.
  if (!edited) WinSendMsg(rec.hwndEdit, MLM_SETCHANGED, FALSE, 0);
  rec.earlier.resize(from);
  return !rec.earlier.empty();
}

void SaveTapeAs(HWND hwnd, TapeRecord& rec) {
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

void RestoreTape(HWND tapeClient, std::string text) {
  TapeRecord* rec = IsOfClass(tapeClient, kTapeClass.name) ? Record::Get(tapeClient) : nullptr;
  if (rec == nullptr) return;
  ClearTape(*rec);
  KeepNewestLines(text, kScrollbackLines, kScrollbackChars);
  const std::size_t from = StartOfLastLines(text, kRestoreFirstLines);
  Import(rec->hwndEdit, std::string_view(text).substr(from), 0);
  rec->mirror.assign(text, from);
  text.resize(from);
  rec->earlier = std::move(text);
  rec->restoring = false;
  rec->lengthAfterLine = -1;  // what was kept need not end a line
  const LONG length = static_cast<LONG>(WinSendMsg(rec->hwndEdit, MLM_QUERYTEXTLENGTH, 0, 0));
  WinSendMsg(rec->hwndEdit, MLM_SETFIRSTCHAR, MPFROMLONG(std::max<LONG>(length - kScrollBack, 0)),
             0);
  WinSendMsg(rec->hwndEdit, MLM_SETCHANGED, FALSE, 0);
  if (!rec->earlier.empty())
    WinStartTimer(WinQueryAnchorBlock(tapeClient), tapeClient, kRestoreTimer, kRestoreFirstDelayMs);
}

std::string TapeText(HWND tapeClient) {
  TapeRecord* rec = IsOfClass(tapeClient, kTapeClass.name) ? Record::Get(tapeClient) : nullptr;
  return rec != nullptr ? TapeText(*rec) : std::string();
}

std::uint64_t TapeRevision(HWND tapeClient) {
  TapeRecord* rec = IsOfClass(tapeClient, kTapeClass.name) ? Record::Get(tapeClient) : nullptr;
  if (rec == nullptr) return 0;
  CheckMirror(*rec);
  return rec->revision;
}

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
        if (TapeRecord* rec = Record::Get(hwnd)) SaveTapeAs(hwnd, *rec);
      return 0;
    case UM_TAPE_APPEND:
      if (TapeRecord* rec = Record::Get(hwnd))
        AppendLine(*rec, static_cast<const char*>(PVOIDFROMMP(mp1)));
      return 0;
    case UM_TAPE_CLEAR:
      if (TapeRecord* rec = Record::Get(hwnd)) ClearTape(*rec);
      return 0;
    case WM_TIMER:
      if (LONGFROMMP(mp1) == kRestoreTimer) {
        TapeRecord* rec = Record::Get(hwnd);
        if (rec == nullptr || !RestoreMore(*rec)) {
          WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kRestoreTimer);
        } else if (!rec->restoring) {
          rec->restoring = true;
          WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kRestoreTimer, kRestoreNextDelayMs);
        }
      }
      return 0;
    case WM_CHAR: {
      // The keypad's key for TC clears the tape here as well.
      const USHORT fs = SHORT1FROMMP(mp1);
      if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_DELETE &&
          (fs & (KC_SHIFT | KC_CTRL | KC_ALT)) == (KC_SHIFT | KC_CTRL)) {
        WinPostMsg(hwnd, UM_TAPE_CLEAR, 0, 0);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
