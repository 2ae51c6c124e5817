#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/dos.h"

namespace {

// All RAM semaphores share one lock and one condition: there are few of them and waits are rare.
std::mutex& Lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& Changed() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

std::atomic_ref<std::uint32_t> Word(HSEM hsem) {
  return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(hsem));
}

APIRET WaitClear(std::unique_lock<std::mutex>& lock, HSEM hsem, std::int32_t lTimeOut) {
  auto isClear = [hsem] { return Word(hsem).load() == 0; };
  if (lTimeOut < 0) {
    Changed().wait(lock, isClear);
    return NO_ERROR;
  }
  const bool ok = Changed().wait_for(lock, std::chrono::milliseconds(lTimeOut), isClear);
  return ok ? NO_ERROR : ERROR_SEM_TIMEOUT;
}

}  // namespace

APIRET DosSemSet(HSEM hsem) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(Lock());
  Word(hsem).store(1);
  return NO_ERROR;
}

APIRET DosSemClear(HSEM hsem) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  {
    std::lock_guard lock(Lock());
    Word(hsem).store(0);
  }
  Changed().notify_all();
  return NO_ERROR;
}

APIRET DosSemWait(HSEM hsem, std::int32_t lTimeOut) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::unique_lock lock(Lock());
  return WaitClear(lock, hsem, lTimeOut);
}

APIRET DosSemSetWait(HSEM hsem, std::int32_t lTimeOut) {
  if (hsem == nullptr) return ERROR_INVALID_HANDLE;
  std::unique_lock lock(Lock());
  Word(hsem).store(1);
  return WaitClear(lock, hsem, lTimeOut);
}
