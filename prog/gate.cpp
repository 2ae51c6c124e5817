/*
 * Passes stop, pause and step requests from one thread to a run on another. Requests change state
 * under mutex_, and Update mirrors them in attention_, which the run polls. The run then calls
 * Arrive and, on kPause, Wait.
 */
#include "prog/gate.h"

#include <algorithm>

RunGate::RunGate(bool startPaused, std::vector<std::int32_t> markedLines)
    : startPaused_(startPaused), pauseAsked_(startPaused), marks_(std::move(markedLines)) {
  // MarkedEntries walks the marks once, forwards, so they must ascend: {7, 3, 7} becomes {3, 7}.
  std::sort(marks_.begin(), marks_.end());
  marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
  Update();
}

void RunGate::Update() {
  attention_.store(stop_ || pauseAsked_, std::memory_order_relaxed);
}

void RunGate::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    Update();
  }
  resumed_.notify_all();
}

void RunGate::Pause() {
  std::lock_guard lock(mutex_);
  // A request kept while paused would outlast Continue and pause the run again.
  if (stop_ || paused_) return;
  pauseAsked_ = true;
  Update();
}

bool RunGate::Step() {
  {
    std::lock_guard lock(mutex_);
    if (!paused_ || stop_) return false;
    paused_ = false;
    stepped_ = true;
    pauseAsked_ = true;
    Update();
  }
  resumed_.notify_all();
  return true;
}

bool RunGate::Continue() {
  {
    std::lock_guard lock(mutex_);
    if (!paused_ || stop_) return false;
    paused_ = false;
    // No Update is needed: Arrive cleared pauseAsked_, and Pause cannot set it while paused_
    // holds.
    stepped_ = false;
  }
  resumed_.notify_all();
  return true;
}

bool RunGate::stopped() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool RunGate::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

RunGate::Next RunGate::Arrive(bool marked) {
  std::lock_guard lock(mutex_);
  if (stop_) return Next::kStop;
  if (!pauseAsked_ && !marked) return Next::kGo;
  pauseAsked_ = false;
  paused_ = true;
  Update();
  return Next::kPause;
}

RunGate::Next RunGate::Wait() {
  std::unique_lock lock(mutex_);
  // The condition also catches a Step or Stop made before this wait began.
  resumed_.wait(lock, [this] { return !paused_ || stop_; });
  paused_ = false;
  if (stop_) return Next::kStop;
  return stepped_ ? Next::kPause : Next::kGo;
}
