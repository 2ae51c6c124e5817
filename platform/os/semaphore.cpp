#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os/dos.h"
#include "platform/os/os_internal.h"

namespace {

// All RAM semaphores share one lock and one condition: there are few of them and waits are rare.
// The main thread's waits also wake when another thread hands it a call to run.
struct Waits {
  std::mutex mutex;
  std::condition_variable changed;
  bool mainCalled = false;  // a call waits for the main thread
  int mainWaiting = 0;      // the main thread's waits under way (a served call may wait too)
  std::atomic<void (*)()> server{nullptr};
};

Waits& State() {
  static auto* w = new Waits;
  return *w;
}

std::atomic_ref<std::uint32_t> Word(HSEM hsem) {
  return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(hsem));
}

APIRET WaitUntilClear(std::unique_lock<std::mutex>& lock, HSEM hsem, std::int32_t lTimeOut,
                      void (*serve)()) {
  Waits& s = State();
  auto isClear = [hsem] { return Word(hsem).load() == 0; };
  auto ready = [&] { return isClear() || (serve != nullptr && s.mainCalled); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeOut);
  for (;;) {
    if (lTimeOut < 0)
      s.changed.wait(lock, ready);
    else if (!s.changed.wait_until(lock, deadline, ready))
      return ERROR_SEM_TIMEOUT;
    if (isClear()) return NO_ERROR;
    // Other threads wait for the main thread to run their calls; the clear may depend on them.
    s.mainCalled = false;
    lock.unlock();
    serve();
    lock.lock();
  }
}

APIRET WaitClear(std::unique_lock<std::mutex>& lock, HSEM hsem, std::int32_t lTimeOut) {
  Waits& s = State();
  void (*serve)() = devodid::os::OnMainThread() ? s.server.load() : nullptr;
  // Counted under the lock, so that a handed call wakes the waits only while the main thread is
  // in one: other threads' waits on their own semaphores are left alone.
  if (serve != nullptr) ++s.mainWaiting;
  const APIRET r = WaitUntilClear(lock, hsem, lTimeOut, serve);
  if (serve != nullptr) --s.mainWaiting;
  return r;
}

}  // namespace

namespace devodid::os {

void SetMainThreadServer(void (*serve)()) {
  State().server.store(serve);
}

void WakeMainThreadWait() {
  Waits& s = State();
  bool waiting;
  {
    std::lock_guard lock(s.mutex);
    s.mainCalled = true;
    waiting = s.mainWaiting > 0;
  }
  if (waiting) s.changed.notify_all();
}

}  // namespace devodid::os

APIRET DosSemSet(HSEM hsem) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(State().mutex);
  Word(hsem).store(1);
  return NO_ERROR;
}

APIRET DosSemClear(HSEM hsem) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  {
    std::lock_guard lock(State().mutex);
    Word(hsem).store(0);
  }
  State().changed.notify_all();
  return NO_ERROR;
}

APIRET DosSemWait(HSEM hsem, std::int32_t lTimeOut) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::unique_lock lock(State().mutex);
  return WaitClear(lock, hsem, lTimeOut);
}

APIRET DosSemSetWait(HSEM hsem, std::int32_t lTimeOut) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::unique_lock lock(State().mutex);
  Word(hsem).store(1);
  return WaitClear(lock, hsem, lTimeOut);
}
