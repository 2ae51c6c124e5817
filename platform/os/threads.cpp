#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/os/dos.h"
#include "platform/os/os_internal.h"

namespace {

// Thrown by DosExit(EXIT_THREAD) and caught where the thread started, so that the thread's own
// objects are destroyed on the way out.
struct ThreadExit {};

std::atomic<TID> g_nextTid{2};  // 1 is the main thread
thread_local TID t_tid = 0;
thread_local bool t_startedByUs = false;
std::atomic<std::thread::id> g_mainThread{};

}  // namespace

namespace devodid::os {
void SetMainThreadHere() {
  g_mainThread.store(std::this_thread::get_id());
}
bool OnMainThread() {
  return g_mainThread.load() == std::this_thread::get_id();
}
}  // namespace devodid::os

APIRET DosCreateThread(PFNTHREAD pfnFun, TID* ptidThreadID, void* /*pbThrdStack*/) {
  if (pfnFun == nullptr) return ERROR_INVALID_PARAMETER;
  const TID tid = g_nextTid.fetch_add(1);
  try {
    std::thread([pfnFun, tid] {
      t_tid = tid;
      t_startedByUs = true;
      try {
        pfnFun();
      } catch (const ThreadExit&) {
      }
    }).detach();
  } catch (const std::system_error&) {
    return ERROR_MAX_THRDS_REACHED;
  }
  if (ptidThreadID != nullptr) *ptidThreadID = tid;
  return NO_ERROR;
}

void DosExit(std::uint16_t fTerminate, std::uint16_t usExitCode) {
  if (fTerminate == EXIT_THREAD && t_startedByUs) throw ThreadExit{};
  std::exit(usExitCode);
}

TID DosQueryCurrentThread() {
  if (t_tid == 0) t_tid = devodid::os::OnMainThread() ? 1 : g_nextTid.fetch_add(1);
  return t_tid;
}

APIRET DosSetPrty(std::uint16_t usScope, std::uint16_t fPrtyClass, std::int16_t sChange,
                  std::uint32_t id) {
  if (usScope > PRTYS_THREAD || fPrtyClass > PRTYC_FOREGROUNDSERVER) return ERROR_INVALID_PARAMETER;
  if (sChange < PRTYD_MINIMUM || sChange > PRTYD_MAXIMUM) return ERROR_INVALID_PARAMETER;
  // Other threads have no kernel id we can reach; only the calling thread or process is changed.
  if (id != 0 && !(usScope == PRTYS_THREAD && id == DosQueryCurrentThread())) return NO_ERROR;
  const int who = usScope == PRTYS_THREAD ? static_cast<int>(syscall(SYS_gettid)) : 0;
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(who));
  if (current == -1 && errno != 0) return NO_ERROR;
  // The delta moves within the class: -31 is the lowest a thread can go, which on Linux is
  // nice 19. Without privileges a raise fails; that is not an error here.
  int nice = current;
  if (fPrtyClass == PRTYC_IDLETIME) {
    nice = 19;
    // Below every nice value: the thread runs only when a processor would otherwise be idle.
    if (usScope == PRTYS_THREAD) {
      const sched_param param{};
      sched_setscheduler(static_cast<pid_t>(who), SCHED_IDLE, &param);
    }
  }
  if (sChange < 0) nice = std::min(19, nice + (-sChange * 19 + 30) / 31);
  if (sChange > 0) nice = std::max(-20, nice - (sChange * 20 + 30) / 31);
  if (nice != current) setpriority(PRIO_PROCESS, static_cast<id_t>(who), nice);
  return NO_ERROR;
}

std::uint32_t DosQuerySysMilliseconds() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
