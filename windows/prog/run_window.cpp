// The run window: the output area shows what the program writes, the input field takes what the
// user types for RD, and a Done button replaces the field once the run has ended. Closing it
// while the program runs offers to stop the program.
#include <cstring>
#include <string>

#include "library/files.h"
#include "platform/os/dos.h"
#include "platform/os/utf8.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/prog/run.h"
#include "windows/prog/runner.h"

namespace {

struct RunWindowData {
  std::string file;     // the program that runs
  LONG insertion = 0;   // where the next output goes
  USHORT waiting = 0;   // 1 while the runner waits for Enter
  bool ended = false;   // the Done button is there
  bool asking = false;  // the stop question is open
  std::shared_ptr<RunControl> control;
  ErrorLineShower showLine = nullptr;
  HWND origin = 0;  // the frame the run was started from: the keyboard goes back there at the end
};

// What the run is doing, told by the input field's grey hint alone: the field stays as it is, so
// that what the user types ahead is kept in every state.
enum class RunState { kRunning, kWaiting };

void ShowState(HWND hwnd, RunState state) {
  const char* hint = state == RunState::kWaiting ? "Type a value and press Enter" : "Running...";
  WinSetPlaceholderText(WinWindowFromID(hwnd, kRunInputId), hint);
}

using Record = WindowRecord<RunWindowData>;

LONG Trunc(double v) {
  return v > 0 ? static_cast<LONG>(v) : 0;
}

void ClientSize(HWND hwnd, LONG& w, LONG& h) {
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  w = rcl.xRight - rcl.xLeft;
  h = rcl.yTop - rcl.yBottom;
}

void LayOut(HWND hwnd) {
  LONG w = 0, h = 0;
  ClientSize(hwnd, w, h);
  constexpr ULONG kFlags = SWP_SIZE | SWP_MOVE | SWP_ACTIVATE;
  WinSetWindowPos(WinWindowFromID(hwnd, kRunOutputId), HWND_TOP, ScaleToX(5), ScaleToY(33),
                  Trunc(w - 11.0 * ScaleX), Trunc(h - 39.0 * ScaleY), kFlags);
  if (const HWND field = WinWindowFromID(hwnd, kRunInputId)) {
    WinSetWindowPos(field, HWND_TOP, 7, 8, Trunc(w - 14.0 * ScaleX), ScaleToY(16), kFlags);
    WinSetFocus(HWND_DESKTOP, field);
  }
}

void Import(HWND output, LONG& insertion, char* text, ULONG length) {
  WinSendMsg(output, MLM_SETIMPORTEXPORT, MPFROMP(text), MPFROMLONG(length));
  WinSendMsg(output, MLM_IMPORT, MPFROMP(&insertion), MPFROMLONG(length));
}

void Append(HWND hwnd, RunWindowData& rec, const char* text) {
  const HWND output = WinWindowFromID(hwnd, kRunOutputId);
  // The text and its line break in one import.
  std::string line = text;
  line += '\n';
  Import(output, rec.insertion, line.data(), static_cast<ULONG>(line.size()));
  // The caret follows the output, so that the newest line is in view.
  WinSendMsg(output, MLM_SETSEL, MPFROMLONG(rec.insertion), MPFROMLONG(rec.insertion));
}

// The output area gathers what arrives quickly and shows it a moment later; before the user is
// asked anything, all of it shows.
void ShowOutput(HWND hwnd) {
  WinSendMsg(WinWindowFromID(hwnd, kRunOutputId), MLM_ENABLEREFRESH, 0, 0);
}

void ClearOutput(HWND hwnd, RunWindowData& rec) {
  const HWND output = WinWindowFromID(hwnd, kRunOutputId);
  const MRESULT length = WinSendMsg(output, MLM_QUERYTEXTLENGTH, 0, 0);
  WinSendMsg(output, MLM_SETSEL, 0, length);
  WinSendMsg(output, MLM_CLEAR, 0, 0);
  rec.insertion = 0;
}

// The typed text, at most 29 characters, in a block that passes to the runner.
MRESULT FetchInput(HWND hwnd, RunWindowData& rec) {
  const HWND field = WinWindowFromID(hwnd, kRunInputId);
  std::string text = WindowText(field);
  text.resize(CharactersPrefix(text, kRunInputChars));
  char* block = CopyToBlock(text);
  rec.waiting = 0;
  WinSetWindowText(field, "");
  ShowState(hwnd, RunState::kRunning);
  return MRFROMP(block);
}

void ShowDone(HWND hwnd, RunWindowData& rec) {
  rec.ended = true;
  rec.waiting = 0;
  WinDestroyWindow(WinWindowFromID(hwnd, kRunInputId));
  LONG w = 0, h = 0;
  ClientSize(hwnd, w, h);
  const HWND done = WinCreateWindow(hwnd, WC_BUTTON, "Done", WS_VISIBLE, ScaleToX(7), ScaleToY(5),
                                    Trunc(w - 14.0 * ScaleX), ScaleToY(16), hwnd, HWND_TOP,
                                    kRunDoneId, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, done);
}

// The top-level frame of a window.
HWND TopFrameOf(HWND hwnd) {
  for (HWND parent; hwnd != 0 && (parent = WinQueryWindow(hwnd, QW_PARENT)) != HWND_DESKTOP;)
    hwnd = parent;
  return hwnd;
}

// The window goes, and the one the run came from has the keyboard again (restored if it put
// itself away), not whatever window the desktop would choose.
void CloseFrame(HWND hwnd) {
  const RunWindowData* rec = Record::Get(hwnd);
  const HWND origin = rec != nullptr ? rec->origin : 0;
  WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
  if (origin == 0 || !WinIsWindow(WinQueryAnchorBlock(origin), origin)) return;
  SWP swp{};
  if (WinQueryWindowPos(origin, &swp) && (swp.fl & SWP_MINIMIZE))
    WinSetWindowPos(origin, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
  WinSetFocus(HWND_DESKTOP, origin);
}

// Tells the runner to stop, waking it if it waits for input.
void Stop(RunWindowData& rec) {
  rec.control->stop.store(true);
  if (rec.waiting) DosSemClear(&RunSem);
}

// Closing: after the run at once; while it runs, only if the user agrees to stop the program.
// The window then stays, showing how far the program came, until Done.
void Close(HWND hwnd) {
  RunWindowData* rec = Record::Get(hwnd);
  if (rec == nullptr || rec->ended) {
    CloseFrame(hwnd);
    return;
  }
  if (rec->asking || rec->control->stop.load()) return;
  rec->asking = true;
  ShowOutput(hwnd);
  const std::string title = WindowText(WinQueryWindow(hwnd, QW_PARENT));
  const ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, "Stop this program?", title.c_str(), 0,
                                     MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
  // The run went on while the question was open; it may have ended meanwhile.
  rec = Record::Get(hwnd);
  if (rec == nullptr) return;
  rec->asking = false;
  if (answer != MBID_YES) return;
  if (rec->ended)
    CloseFrame(hwnd);
  else
    Stop(*rec);
}

// What the output area holds, as a plain text file of the user's choice.
void SaveOutputAs(HWND hwnd) {
  FILEDLG dlg{};
  dlg.fl = FDS_SAVEAS_DIALOG;
  dlg.pszTitle = "Save Output As";
  dlg.szFullFile = "output.txt";
  if (WinFileDlg(HWND_DESKTOP, hwnd, &dlg) == 0 || dlg.lReturn != DID_OK) return;
  const int e =
      ReplaceFileContents(dlg.szFullFile, WindowText(WinWindowFromID(hwnd, kRunOutputId)));
  if (e == 0) return;
  const std::string text =
      "The output could not be saved as " + dlg.szFullFile + ": " + ErrorText(e) + ".";
  WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), "Save Output As", 0,
                MB_OK | MB_ERROR | MB_MOVEABLE);
}

constexpr MENUITEMDEF kOutputMenu[] = {{kRunSaveOutputId, "~Save Output As..."}};

bool IsEscape(MPARAM mp1, MPARAM mp2) {
  const USHORT flags = SHORT1FROMMP(mp1);
  return ((flags & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC) ||
         ((flags & KC_CHAR) && SHORT1FROMMP(mp2) == 27);
}

}  // namespace

MRESULT WPRUN(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RunWindowData* rec = Record::Get(hwnd);
  switch (msg) {
    case WM_CREATE: {
      const auto* create = static_cast<const RunWindowCreate*>(PVOIDFROMMP(mp1));
      RunWindowData& data = Record::Create(hwnd);
      data.control = create != nullptr ? create->control : std::make_shared<RunControl>();
      if (create != nullptr) {
        data.file = create->file;
        data.showLine = create->showLine;
      }
      data.origin = TopFrameOf(WinQueryFocus(HWND_DESKTOP));
      const HWND output =
          WinCreateWindow(hwnd, WC_MLE, "", WS_VISIBLE | MLS_READONLY | MLS_VSCROLL | MLS_HSCROLL,
                          0, 0, 0, 0, hwnd, HWND_TOP, kRunOutputId, nullptr, nullptr);
      WinSetAccessibleName(output, "Program output");
      // A program that writes for ever must not fill the memory.
      KeepScrollback(output);
      WinSetAccessibleName(CreateEntryField(hwnd, "", 0, 0, 0, 0, kRunInputId, 0), "Program input");
      ShowState(hwnd, RunState::kRunning);
      return 0;
    }
    case WM_SIZE:
      LayOut(hwnd);
      return 0;
    case WM_PAINT:
      PaintClientFilled(hwnd, CLR_DARKBLUE);
      return 0;
    case WM_CHAR: {
      const USHORT flags = SHORT1FROMMP(mp1);
      if (rec == nullptr || (flags & KC_KEYUP)) return TRUE;
      if (IsEscape(mp1, mp2)) {
        Close(hwnd);
      } else if ((flags & KC_CHAR) && SHORT1FROMMP(mp2) == 13) {
        // Enter on the focused Done button presses it.
        if (rec->ended)
          WinPostMsg(hwnd, WM_CLOSE, 0, 0);
        else if (rec->waiting)
          DosSemClear(&RunSem);
      }
      return TRUE;
    }
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kRunOutputId && SHORT2FROMMP(mp1) == MLN_CONTEXTMENU)
        return WinPopupMenuItems(WinWindowFromID(hwnd, kRunOutputId), hwnd,
                                 static_cast<SHORT>(SHORT1FROMMP(mp2)),
                                 static_cast<SHORT>(SHORT2FROMMP(mp2)), kOutputMenu, 1);
      return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kRunDoneId) WinPostMsg(hwnd, WM_CLOSE, 0, 0);
      if (SHORT1FROMMP(mp1) == kRunSaveOutputId) SaveOutputAs(hwnd);
      return 0;
    case WM_CLOSE:
      Close(hwnd);
      return 0;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
    case UM_RUNWRITE: {
      char* text = static_cast<char*>(PVOIDFROMMP(mp1));
      if (text == nullptr) return 0;
      if (rec != nullptr) Append(hwnd, *rec, text);
      FreeBlock(text);
      return kRunTextTaken;
    }
    case UM_RUNREADREQUEST:
      if (rec == nullptr) return 0;
      ShowOutput(hwnd);
      rec->waiting = 1;
      ShowState(hwnd, RunState::kWaiting);
      // A stop that came before the request would otherwise leave the runner waiting.
      if (rec->control->stop.load()) DosSemClear(&RunSem);
      return 0;
    case UM_RUNREADFETCH:
      return rec != nullptr ? FetchInput(hwnd, *rec) : 0;
    case UM_RUNDONE:
      ShowOutput(hwnd);
      if (rec != nullptr && !rec->ended) ShowDone(hwnd, *rec);
      return 0;
    case UM_RUNCLEAR:
      if (rec != nullptr) ClearOutput(hwnd, *rec);
      return 0;
    case UM_RUNERRORLINE: {
      if (rec == nullptr) return 0;
      const auto line = static_cast<std::int32_t>(LONGFROMMP(mp1));
      std::string text = "Line " + std::to_string(line) + ".";
      Append(hwnd, *rec, text.data());
      ShowOutput(hwnd);
      // Copied first: this window's record is not touched once the editor has had its turn.
      const ErrorLineShower showLine = rec->showLine;
      const std::string file = rec->file;
      if (showLine != nullptr) showLine(file, line);
      return 0;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

HWND FindRunWindow() {
  return FindFrameByClass(kRunClass.name);
}

HWND FindRunWindowOf(const std::string& file) {
  return FindFrameByClass(kRunClass.name, [&](HWND client) {
    const RunWindowData* rec = Record::Get(client);
    return rec != nullptr && SameFile(rec->file, file);
  });
}

bool StopProgramRun(int timeoutMs) {
  const HWND frame = FindRunWindow();
  RunWindowData* rec = frame != 0 ? Record::Get(WinWindowFromID(frame, FID_CLIENT)) : nullptr;
  if (rec == nullptr) return true;
  const std::shared_ptr<RunControl> control = rec->control;
  rec->control->stop.store(true);
  DosSemClear(&RunSem);
  return DosSemWait(&control->alive, timeoutMs) == NO_ERROR;
}
