// Starting a run, and the runner thread: it loads the program, executes it and ends the run.
#include <optional>
#include <string>

#include "library/progfiles.h"
#include "platform/os/dos.h"
#include "prog/program.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "windows/prog/run.h"
#include "windows/prog/runner.h"

std::uint32_t RunSem = 0;
std::atomic<HMQ> RunnerQueue{0};

namespace {

// RunnerQueue once a start has given up on its runner: a runner that comes late finds it there
// and ends at once instead of waiting for a start that never comes.
constexpr HMQ kRunnerRefused = ~HMQ{0};
constexpr std::int32_t kStartWaitMs = 10000;
constexpr char kStoppedLine[] = "Stopped.";

void ShowStartFailure(const char* why) {
  std::string text = "The program could not be started: ";
  text += why;
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "DEVOdid", 0,
                MB_OK | MB_ICONHAND | MB_MOVEABLE);
}

// Line n (from 1) of a program's text, without its line end.
std::string LineOf(std::string_view text, std::int32_t n) {
  size_t at = 0;
  for (std::int32_t i = 1; i < n && at != std::string_view::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string_view::npos) ++at;
  }
  if (at == std::string_view::npos || at > text.size()) return {};
  std::string_view line = text.substr(at, text.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

// The run's window calls, on the runner thread.
class RunIO final : public ProgIO {
 public:
  RunIO(HWND window, const RunControl& control, const std::string* text = nullptr)
      : window_(window), control_(control), text_(text) {}

  void Write(std::string text) override {
    char* block = CopyToBlock(text);
    if (block == nullptr) return;
    // The window frees the block once it has taken it; a window that has gone leaves it here.
    if (WinSendMsg(window_, UM_RUNWRITE, MPFROMP(block), 0) != kRunTextTaken) FreeBlock(block);
  }

  void Clear() override { WinSendMsg(window_, UM_RUNCLEAR, 0, 0); }

  std::string Read() override {
    if (control_.gate.stopped()) return {};
    DosSemSet(&RunSem);
    WinPostMsg(window_, UM_RUNREADREQUEST, 0, 0);
    DosSemWait(&RunSem, SEM_INDEFINITE_WAIT);
    if (control_.gate.stopped()) return {};
    std::string text;
    if (char* block = static_cast<char*>(PVOIDFROMMR(WinSendMsg(window_, UM_RUNREADFETCH, 0, 0)))) {
      text = block;
      FreeBlock(block);
    }
    return text;
  }

  void ShowBox(const std::string& text, const std::string& caption, unsigned style) override {
    static_assert(kProgBoxStyle == (MB_CANCEL | MB_ICONHAND | MB_MOVEABLE));
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), caption.c_str(), 0, style);
  }

  void Paused(const ProgInstruction& next, const ProgRegisters& registers) override {
    Block<RunPause> pause(
        RunPause{next.line, text_ != nullptr ? LineOf(*text_, next.line) : "", registers});
    RunPause* block = pause.Release();
    if (block == nullptr) return;
    // As with output: a window that has gone leaves the block here.
    if (WinSendMsg(window_, UM_RUNPAUSED, MPFROMP(block), 0) != kRunTextTaken)
      TakeBlock<RunPause>(MPFROMP(block));
  }

 private:
  HWND window_;
  const RunControl& control_;
  const std::string* text_;
};

// Everything one run holds on the runner thread; released with it on every path.
struct RunResources {
  HAB hab = 0;
  HMQ hmq = 0;
  std::optional<RunStart> start;
  ProgTable table;
  std::string text;  // the program as read, for the lines a paused run shows
  ProgRegisters registers;
  LabelBuffer labelBuffer;
};

// Shows the box of a run that ended in an error, releases everything and ends the thread.
[[noreturn]] void EndRunnerThread(RunResources& run, int result) {
  if (run.start) {
    RunIO io(run.start->window, *run.start->control);
    ShowRunErrorBox(result, run.labelBuffer, io);
  }
  std::shared_ptr<RunControl> control = run.start ? run.start->control : nullptr;
  run.start.reset();
  run.table = ProgTable{};
  run.text = std::string();
  run.labelBuffer = LabelBuffer{};
  if (run.hmq != 0) WinDestroyMsgQueue(run.hmq);
  if (run.hab != 0) WinTerminate(run.hab);
  // The last word: whoever waits for the runner to end may go on.
  if (control) DosSemClear(&control->alive);
  control.reset();
  DosExit(EXIT_THREAD, 0);
}

// After a failure: the line it happened at, when it has one (a file that could not be read has
// none).
void SayErrorLine(HWND window, std::int32_t line) {
  if (line > 0) WinSendMsg(window, UM_RUNERRORLINE, MPFROMLONG(static_cast<ULONG>(line)), 0);
}

void Execute(RunResources& run) {
  RunStart& start = *run.start;
  RunIO io(start.window, *start.control, &run.text);
  std::int32_t line = 0;
  if (LoadProgram(start.program.file, run.table, io, &line, &run.text) < 0) {
    SayErrorLine(start.window, line);
    WinPostMsg(start.window, UM_RUNDONE, 0, 0);
    EndRunnerThread(run, kRunNormal);
  }
  const RunLimits limits{.gate = &start.control->gate};
  const int result = RunProgram(run.table, run.registers, io, run.labelBuffer, &limits, &line);
  switch (result) {
    case kRunBadRegister:
    case kRunMissingLabel:
      SayErrorLine(start.window, line);
      WinPostMsg(start.window, UM_RUNDONE, 0, 0);
      EndRunnerThread(run, result);
    case kRunStopped:
      io.Write(kStoppedLine);
      [[fallthrough]];
    default:
      WinSendMsg(start.window, UM_RUNDONE, 0, 0);
      EndRunnerThread(run, kRunNormal);
  }
}

void RunnerThread() {
  RunResources run;
  run.hab = WinInitialize(0);
  run.hmq = run.hab != 0 ? WinCreateMsgQueue(run.hab, 0) : 0;
  DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, -1, 0);
  // Published only while the start still waits for it.
  HMQ expected = 0;
  const bool published =
      RunnerQueue.compare_exchange_strong(expected, run.hmq != 0 ? run.hmq : kRunnerRefused);
  if (published) DosSemClear(&RunSem);
  if (!published || run.hmq == 0) EndRunnerThread(run, kRunNormal);

  QMSG qmsg{};
  while (WinGetMsg(run.hab, &qmsg, 0, 0, 0)) {
    if (qmsg.msg != UM_RUNSTART) continue;
    std::optional<RunStart> start = TakeBlock<RunStart>(qmsg.mp1);
    if (!start) continue;
    run.start = std::move(start);
    run.registers = ProgRegisters{};
    Execute(run);
  }
  EndRunnerThread(run, kRunNormal);
}

HWND CreateRunWindow(std::string_view title, RunWindowCreate& create) {
  // The close control stays: closing the window while the program runs offers to stop it.
  const HWND frame = CreateFrameWithClient(HWND_DESKTOP, kRunFrame.id, kFlagsSizable | FCF_SYSMENU,
                                           kRunFrame.id, kRunClass.name, &create);
  std::string text = kRunTitlePrefix;
  text += title;
  WinSetWindowText(frame, text.c_str());
  PlaceFrame(frame, kRunFrame.place);
  return WinWindowFromID(frame, FID_CLIENT);
}

}  // namespace

void StartProgramRun(std::string_view fileName, std::string_view title, ErrorLineShower showLine,
                     const RunOptions& options) {
  DosSemSet(&RunSem);
  RunnerQueue.store(0);
  TID tid = 0;
  if (DosCreateThread(RunnerThread, &tid, nullptr) != NO_ERROR) {
    DosSemClear(&RunSem);
    ShowStartFailure("no thread could be made for it.");
    return;
  }
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
  DosSemWait(&RunSem, kStartWaitMs);
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  // A runner that has not answered by now is told not to wait for the start.
  HMQ queue = 0;
  if (RunnerQueue.compare_exchange_strong(queue, kRunnerRefused) || queue == kRunnerRefused) {
    DosSemClear(&RunSem);
    ShowStartFailure(queue == kRunnerRefused ? "its thread could not set itself up."
                                             : "its thread did not answer within 10 seconds.");
    return;
  }

  auto control = std::make_shared<RunControl>(options);
  Block<RunStart> start(RunStart{ProgRef{std::string(fileName), std::string(title)}, 0, control});
  RunWindowCreate create{control, std::string(fileName), showLine};
  const HWND window = CreateRunWindow(title, create);
  if (!start || window == 0) {
    // Without its start the runner waits for ever: its queue is told to end instead.
    WinPostQueueMsg(queue, WM_QUIT, 0, 0);
    if (window != 0) WinDestroyWindow(WinQueryWindow(window, QW_PARENT));
    ShowStartFailure("there is not enough memory.");
    return;
  }
  start.get()->window = window;
  if (!start.PostQueue(queue, UM_RUNSTART)) {
    WinDestroyWindow(WinQueryWindow(window, QW_PARENT));
    ShowStartFailure("its thread has gone.");
  }
}

bool ProgramRunning() {
  return FindRunWindow() != 0;
}
