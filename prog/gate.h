#pragma once
// The gate of a run: what its window, on another thread, asks of it besides input and output.
// The window may stop the run, pause it before its next instruction, and while it is paused run
// one instruction or let it go on; a run may start paused, and pauses before the instructions
// of the lines marked in its editor. The window and the runner hold one gate between them for as
// long as either needs it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class RunGate {
 public:
  RunGate() = default;
  // A run that pauses before its first instruction, and before the instructions of the marked
  // lines of its file (from 1).
  RunGate(bool startPaused, std::vector<std::int32_t> markedLines);
  RunGate(const RunGate&) = delete;
  RunGate& operator=(const RunGate&) = delete;

  // From any thread. Stop ends the run at its next instruction, a paused run at once; Pause
  // pauses a running one before its next instruction. Step and Continue let a paused run go on:
  // Step for one instruction, after which it pauses again, Continue until its next mark; both
  // are false when the run is not paused.
  void Stop();
  void Pause();
  bool Step();
  bool Continue();
  bool stopped() const;
  bool paused() const;

  // What the interpreter asks.
  // The marked lines, in order, each once.
  const std::vector<std::int32_t>& marks() const { return marks_; }
  // Whether the run is watched from its start: one instruction at a time, so that it can pause
  // before any of them.
  bool watched() const { return startPaused_ || !marks_.empty(); }
  // Set while a stop or a pause waits to be seen: the one flag the interpreter's loops look at.
  const std::atomic<bool>& attention() const { return attention_; }

  enum class Next { kGo, kPause, kStop };
  // Before an instruction: whether the run stops, pauses there (asked to, or `marked`), or goes
  // on. A pause begins here.
  Next Arrive(bool marked);
  // Waits while the run is paused: until Step (kPause: pause again after one instruction),
  // Continue (kGo) or Stop (kStop).
  Next Wait();

 private:
  void Update();  // attention_ from the state, under the lock

  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  std::atomic<bool> attention_{false};
  bool startPaused_ = false;
  bool stop_ = false;
  bool pauseAsked_ = false;  // pause before the next instruction
  bool paused_ = false;      // the runner waits in Wait
  bool stepped_ = false;     // the pause ended with Step
  std::vector<std::int32_t> marks_;
};
