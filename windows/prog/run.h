#pragma once
// What the runner thread and the run window share. They talk by messages only; the one thing
// both hold is the run's control, by reference count, so that it lives until both are done.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "library/progfiles.h"
#include "platform/pm.h"
#include "prog/program.h"
#include "windows/prog/runner.h"

// The start hand-shake between StartProgramRun and a new runner, and the input hand-shake
// between the runner and its run window (the RAM semaphore: 0 clear, 1 set).
extern std::uint32_t RunSem;

// The queue of the newest runner thread.
extern std::atomic<HMQ> RunnerQueue;

struct RunControl {
  RunControl() = default;
  explicit RunControl(const RunOptions& options) : gate(options.paused, options.marks) {}
  // The run window stops, pauses and steps the run through it; the interpreter looks at it
  // after every taken jump and every call on the window, and before every instruction of a run
  // that is watched.
  RunGate gate;
  // Set while the runner lives; the runner clears it as the last thing it does.
  std::uint32_t alive = 1;
};

// UM_RUNSTART's block: the ProgRef copy, and the run window and the control handed to the runner
// directly, so that it needs no search by title.
struct RunStart {
  ProgRef program;
  HWND window = 0;  // the run window's client
  std::shared_ptr<RunControl> control;
};

// The run window's creation data (WM_CREATE's mp1).
struct RunWindowCreate {
  std::shared_ptr<RunControl> control;
  std::string file;  // the program that runs
  ErrorLineShower showLine = nullptr;
};

// UM_RUNPAUSED's block: where the run has paused, and its registers there.
struct RunPause {
  std::int32_t line = 0;  // of the file, from 1
  std::string text;       // that line as the file holds it
  ProgRegisters registers;
};

// UM_RUNWRITE's and UM_RUNPAUSED's result: the run window took the block (0: nothing handled it,
// the block is still the sender's).
inline constexpr MRESULT kRunTextTaken = 1;

// The most characters one RD takes from the input field.
inline constexpr std::size_t kRunInputChars = 29;
