// The run window: the output area shows what the program writes, the input field takes what the
// user types for RD, and a Done button replaces the field once the run has ended. Closing it
// while the program runs offers to stop the program.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calc/format.h"
#include "library/files.h"
#include "platform/os/dos.h"
#include "platform/os/utf8.h"
#include "shell/blocks.h"
#include "shell/layout.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/prog/run.h"
#include "windows/prog/runner.h"

namespace {

struct RunWindowData {
  std::string file;     // the program that runs
  HWND output = 0;      // the output area, looked up once: every line goes there
  LONG insertion = 0;   // where the next output goes
  USHORT waiting = 0;   // 1 while the runner waits for Enter
  bool ended = false;   // the Done button is there
  bool asking = false;  // the stop question is open
  bool paused = false;  // the runner waits in its gate for F10, F5 or a stop
  bool panel = false;   // the registers are shown, since the first pause
  std::int32_t pausedLine = 0;
  ProgRegisters shown;  // the registers of the latest pause
  std::shared_ptr<RunControl> control;
  ErrorLineShower showLine = nullptr;
  HWND origin = 0;  // the frame the run was started from: the keyboard goes back there at the end
};

// What the run is doing, told by the input field's grey hint alone: the field stays as it is, so
// that what the user types ahead is kept in every state.
enum class RunState { kRunning, kWaiting, kPaused };

void ShowState(HWND hwnd, RunState state) {
  const char* hint = state == RunState::kWaiting  ? "Type a value and press Enter"
                     : state == RunState::kPaused ? "Paused"
                                                  : "Running...";
  WinSetPlaceholderText(WinWindowFromID(hwnd, kRunInputId), hint);
}

using Record = WindowRecord<RunWindowData>;

// The register panel, in design units: beside the output area, as high as it.
constexpr double kPanelWidth = 165;
constexpr double kPanelGap = 5;
constexpr double kWhereHeight = 12;
constexpr double kLineHeight = 16;
constexpr double kRowHeight = 11;
// The registers in a face whose digits line up.
constexpr char kPanelFont[] = "9.Courier";
// After a step or Continue the panel greys once the run has not paused again this soon, so that
// stepping does not flicker it.
constexpr ULONG kStaleTimer = 1;
constexpr ULONG kStaleMs = 200;

LONG Trunc(double v) {
  return v > 0 ? static_cast<LONG>(v) : 0;
}

void ClientSize(HWND hwnd, LONG& w, LONG& h) {
  RECTL rcl{};
  WinQueryWindowRect(hwnd, &rcl);
  w = rcl.xRight - rcl.xLeft;
  h = rcl.yTop - rcl.yBottom;
}

// The panel from the top of the output area down: where, the line, a gap, the registers.
void LayOutPanel(HWND hwnd, LONG w, LONG h) {
  constexpr ULONG kFlags = SWP_SIZE | SWP_MOVE;
  const LONG x = Trunc(w - (6.0 + kPanelWidth) * ScaleX);
  const LONG cx = Trunc(kPanelWidth * ScaleX);
  double top = h - 6.0 * ScaleY;
  auto place = [&](USHORT id, double height) {
    top -= height * ScaleY;
    WinSetWindowPos(WinWindowFromID(hwnd, id), HWND_TOP, x, Trunc(top), cx, Trunc(height * ScaleY),
                    kFlags);
  };
  place(kRunWhereId, kWhereHeight);
  place(kRunLineId, kLineHeight);
  top -= 3.0 * ScaleY;
  for (int i = 0; i < kRegisterCount; ++i)
    place(static_cast<USHORT>(kRunRegisterId + i), kRowHeight);
}

void LayOut(HWND hwnd) {
  LONG w = 0, h = 0;
  ClientSize(hwnd, w, h);
  const RunWindowData* rec = Record::Get(hwnd);
  const bool panel = rec != nullptr && rec->panel;
  const double beside = panel ? (kPanelWidth + kPanelGap) * ScaleX : 0.0;
  constexpr ULONG kFlags = SWP_SIZE | SWP_MOVE | SWP_ACTIVATE;
  WinSetWindowPos(WinWindowFromID(hwnd, kRunOutputId), HWND_TOP, ScaleToX(5), ScaleToY(33),
                  Trunc(w - 11.0 * ScaleX - beside), Trunc(h - 39.0 * ScaleY), kFlags);
  if (panel) LayOutPanel(hwnd, w, h);
  if (const HWND field = WinWindowFromID(hwnd, kRunInputId)) {
    WinSetWindowPos(field, HWND_TOP, 7, 8, Trunc(w - 14.0 * ScaleX), ScaleToY(16), kFlags);
    WinSetFocus(HWND_DESKTOP, field);
  }
}

HWND CreateStatic(HWND hwnd, USHORT id) {
  return WinCreateWindow(hwnd, WC_STATIC, "", WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER, 0, 0, 0,
                         0, hwnd, HWND_TOP, id, nullptr, nullptr);
}

void SetColor(HWND control, LONG color) {
  WinSetPresParam(control, PP_FOREGROUNDCOLORINDEX, sizeof color, &color);
}

// The panel's controls, and the frame widened to hold it beside an output area as wide as before
// (as far as the work area lets it).
void OpenPanel(HWND hwnd, RunWindowData& rec) {
  rec.panel = true;
  SetColor(CreateStatic(hwnd, kRunWhereId), CLR_WHITE);
  const HWND line = CreateEntryField(hwnd, "", 0, 0, 0, 0, kRunLineId, ES_READONLY);
  WinSendMsg(line, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxLineChars * 8), 0);
  WinSetAccessibleName(line, "Line about to run");
  for (int i = 0; i < kRegisterCount; ++i)
    WinSetPresParam(CreateStatic(hwnd, static_cast<USHORT>(kRunRegisterId + i)), PP_FONTNAMESIZE,
                    sizeof kPanelFont, kPanelFont);
  const HWND frame = WinQueryWindow(hwnd, QW_PARENT);
  SWP swp{};
  if (WinQueryWindowPos(frame, &swp) && !(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
    LONG x = swp.x, y = swp.y;
    const LONG cx = swp.cx + Trunc((kPanelWidth + kPanelGap) * ScaleX);
    KeepOnWorkArea(frame, x, y, cx, swp.cy);
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, swp.cy, SWP_SIZE | SWP_MOVE);
  }
  LayOut(hwnd);
}

bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// The registers of this pause, those that changed since the one before (or since the start,
// when all were 0) marked with a star and in yellow.
void ShowRegisters(HWND hwnd, RunWindowData& rec, const ProgRegisters& now) {
  for (int i = 0; i < kRegisterCount; ++i) {
    const auto at = static_cast<size_t>(i);
    const bool changed = !Same(now.r[at], rec.shown.r[at]);
    const std::string value = FormatGeneral(now.r[at], 15);
    std::string text = changed ? "*R" : " R";
    text += std::to_string(i);
    if (i < 10) text += ' ';
    text += "  " + value;
    const HWND control = WinWindowFromID(hwnd, static_cast<USHORT>(kRunRegisterId + i));
    WinSetWindowText(control, text.c_str());
    SetColor(control, changed ? CLR_YELLOW : CLR_WHITE);
    const std::string name =
        "Register " + std::to_string(i) + ": " + value + (changed ? ", changed" : "");
    WinSetAccessibleName(control, name.c_str());
  }
  rec.shown = now;
}

void ShowPause(HWND hwnd, RunWindowData& rec, const RunPause& pause) {
  if (!rec.panel) OpenPanel(hwnd, rec);
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kStaleTimer);
  rec.paused = true;
  rec.pausedLine = pause.line;
  const std::string where = "Paused at line " + std::to_string(pause.line) + ":";
  WinSetWindowText(WinWindowFromID(hwnd, kRunWhereId), where.c_str());
  const HWND line = WinWindowFromID(hwnd, kRunLineId);
  WinSetWindowText(line, pause.text.c_str());
  WinSendMsg(line, EM_SETSEL, MPFROM2SHORT(0, 0), 0);
  ShowRegisters(hwnd, rec, pause.registers);
  ShowState(hwnd, RunState::kPaused);
}

// The panel once the run goes on: it shows the latest pause, in grey.
void ShowStale(HWND hwnd, const RunWindowData& rec) {
  if (!rec.panel || rec.paused) return;
  const std::string where = "Last paused at line " + std::to_string(rec.pausedLine) + ":";
  WinSetWindowText(WinWindowFromID(hwnd, kRunWhereId), where.c_str());
  for (int i = 0; i < kRegisterCount; ++i)
    SetColor(WinWindowFromID(hwnd, static_cast<USHORT>(kRunRegisterId + i)), CLR_PALEGRAY);
}

void Resumed(HWND hwnd, RunWindowData& rec) {
  rec.paused = false;
  ShowState(hwnd, RunState::kRunning);
  WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kStaleTimer, kStaleMs);
}

// F10: one instruction of a paused run; F5: on to the next mark; F6: a pause before the next
// instruction of a running one.
void StepOnce(HWND hwnd, RunWindowData& rec) {
  if (rec.paused && rec.control->gate.Step()) Resumed(hwnd, rec);
}

void GoOn(HWND hwnd, RunWindowData& rec) {
  if (rec.paused && rec.control->gate.Continue()) Resumed(hwnd, rec);
}

void PauseRun(const RunWindowData& rec) {
  if (!rec.ended && !rec.paused) rec.control->gate.Pause();
}

void Import(HWND output, LONG& insertion, char* text, ULONG length) {
  WinSendMsg(output, MLM_SETIMPORTEXPORT, MPFROMP(text), MPFROMLONG(length));
  WinSendMsg(output, MLM_IMPORT, MPFROMP(&insertion), MPFROMLONG(length));
}

void Append(RunWindowData& rec, const char* text) {
  const HWND output = rec.output;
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
  rec.paused = false;
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kStaleTimer);
  ShowStale(hwnd, rec);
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
  rec.control->gate.Stop();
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
  if (rec->asking || rec->control->gate.stopped()) return;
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

// The output area's menu: what the run can be asked to do now, then Save Output As.
MRESULT ShowMenu(HWND hwnd, const RunWindowData& rec, MPARAM mp2) {
  std::vector<MENUITEMDEF> items;
  if (!rec.ended && rec.paused) {
    items.push_back({kRunStepId, "~Step\tF10"});
    items.push_back({kRunContinueId, "~Continue\tF5"});
  } else if (!rec.ended) {
    items.push_back({kRunPauseId, "~Pause\tF6"});
  }
  items.push_back({kRunSaveOutputId, "~Save Output As..."});
  return WinPopupMenuItems(
      WinWindowFromID(hwnd, kRunOutputId), hwnd, static_cast<SHORT>(SHORT1FROMMP(mp2)),
      static_cast<SHORT>(SHORT2FROMMP(mp2)), items.data(), static_cast<ULONG>(items.size()));
}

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
      const HWND output = data.output =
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
      // F10, F5 and F6 alone: Shift+F10 is the output's menu.
      if ((flags & KC_VIRTUALKEY) && !(flags & (KC_SHIFT | KC_CTRL | KC_ALT))) {
        switch (SHORT2FROMMP(mp2)) {
          case VK_F10:
            StepOnce(hwnd, *rec);
            return TRUE;
          case VK_F5:
            GoOn(hwnd, *rec);
            return TRUE;
          case VK_F6:
            PauseRun(*rec);
            return TRUE;
        }
      }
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
      if (rec != nullptr && SHORT1FROMMP(mp1) == kRunOutputId &&
          SHORT2FROMMP(mp1) == MLN_CONTEXTMENU)
        return ShowMenu(hwnd, *rec, mp2);
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kRunDoneId:
          WinPostMsg(hwnd, WM_CLOSE, 0, 0);
          break;
        case kRunSaveOutputId:
          SaveOutputAs(hwnd);
          break;
        case kRunPauseId:
          if (rec != nullptr) PauseRun(*rec);
          break;
        case kRunStepId:
          if (rec != nullptr) StepOnce(hwnd, *rec);
          break;
        case kRunContinueId:
          if (rec != nullptr) GoOn(hwnd, *rec);
          break;
      }
      return 0;
    case WM_TIMER:
      if (LONGFROMMP(mp1) == kStaleTimer) {
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kStaleTimer);
        if (rec != nullptr) ShowStale(hwnd, *rec);
      }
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
      if (rec != nullptr) Append(*rec, text);
      FreeBlock(text);
      return kRunTextTaken;
    }
    case UM_RUNREADREQUEST:
      if (rec == nullptr) return 0;
      ShowOutput(hwnd);
      rec->waiting = 1;
      ShowState(hwnd, RunState::kWaiting);
      // A stop that came before the request would otherwise leave the runner waiting.
      if (rec->control->gate.stopped()) DosSemClear(&RunSem);
      return 0;
    case UM_RUNREADFETCH:
      return rec != nullptr ? FetchInput(hwnd, *rec) : 0;
    case UM_RUNDONE:
      ShowOutput(hwnd);
      if (rec != nullptr && !rec->ended) ShowDone(hwnd, *rec);
      return 0;
    case UM_RUNPAUSED: {
      const std::optional<RunPause> pause = TakeBlock<RunPause>(mp1);
      if (!pause) return 0;
      if (rec != nullptr && !rec->ended) {
        ShowOutput(hwnd);
        ShowPause(hwnd, *rec, *pause);
      }
      return kRunTextTaken;
    }
    case UM_RUNCLEAR:
      if (rec != nullptr) ClearOutput(hwnd, *rec);
      return 0;
    case UM_RUNERRORLINE: {
      if (rec == nullptr) return 0;
      const auto line = static_cast<std::int32_t>(LONGFROMMP(mp1));
      std::string text = "Line " + std::to_string(line) + ".";
      Append(*rec, text.data());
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
  rec->control->gate.Stop();
  DosSemClear(&RunSem);
  return DosSemWait(&control->alive, timeoutMs) == NO_ERROR;
}
