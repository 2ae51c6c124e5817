// Kernel services: memory blocks, threads and priorities, the RAM semaphore, the beep.
// Every call returns 0 (NO_ERROR) on success or an error code. Safe from any thread.
#pragma once

#include <cstdint>

using APIRET = std::uint16_t;
using SEL = std::uint32_t;  // opaque handle of a memory block
using TID = std::uint32_t;
using PFNTHREAD = void (*)();
using HSEM = void*;  // address of a RAM semaphore: a std::uint32_t that the caller owns

inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_SEM_TIMEOUT = 121;
inline constexpr APIRET ERROR_MAX_THRDS_REACHED = 164;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;

// Memory: one block of up to 65536 bytes (size 0 asks for 65536), zero-filled.
inline constexpr std::uint16_t SEG_NONSHARED = 0x0000;
inline constexpr std::uint16_t SEG_GIVEABLE = 0x0001;
inline constexpr std::uint16_t SEG_GETTABLE = 0x0002;
APIRET DosAllocSeg(std::uint16_t usSize, SEL* psel, std::uint16_t fsAlloc);
APIRET DosFreeSeg(SEL sel);
// The address of byte off of a block, nullptr for a stale selector or an offset past its end.
void* MAKEP(SEL sel, std::uint16_t off);
// The block that holds the address, 0 if none does.
SEL SELECTOROF(const void* p);
// The size of a live block in bytes, 0 for a stale selector.
std::uint32_t DosSizeSeg(SEL sel);

// Threads. The stack argument is accepted for the callers' sake; each thread gets its own.
APIRET DosCreateThread(PFNTHREAD pfnFun, TID* ptidThreadID, void* pbThrdStack);
// Ends the calling thread (EXIT_THREAD) or the process (EXIT_PROCESS). On a thread that
// DosCreateThread started, EXIT_THREAD unwinds back to its start and never returns.
inline constexpr std::uint16_t EXIT_THREAD = 0;
inline constexpr std::uint16_t EXIT_PROCESS = 1;
[[noreturn]] void DosExit(std::uint16_t fTerminate, std::uint16_t usExitCode);
TID DosQueryCurrentThread();

// Priorities are best effort: lowering works; asking for more than the system allows is not an
// error. The idle-time class of a thread is the lowest the system gives (on Linux SCHED_IDLE,
// below nice 19): it runs when a processor has nothing else to do.
inline constexpr std::uint16_t PRTYS_PROCESS = 0;
inline constexpr std::uint16_t PRTYS_PROCESSTREE = 1;
inline constexpr std::uint16_t PRTYS_THREAD = 2;
inline constexpr std::uint16_t PRTYC_NOCHANGE = 0;
inline constexpr std::uint16_t PRTYC_IDLETIME = 1;
inline constexpr std::uint16_t PRTYC_REGULAR = 2;
inline constexpr std::uint16_t PRTYC_TIMECRITICAL = 3;
inline constexpr std::uint16_t PRTYC_FOREGROUNDSERVER = 4;
inline constexpr std::int16_t PRTYD_MINIMUM = -31;
inline constexpr std::int16_t PRTYD_MAXIMUM = 31;
// id 0 is the calling thread (or process).
APIRET DosSetPrty(std::uint16_t usScope, std::uint16_t fPrtyClass, std::int16_t sChange,
                  std::uint32_t id);

// RAM semaphore: set (owned) or clear. A wait returns when it is clear, or ERROR_SEM_TIMEOUT.
inline constexpr std::int32_t SEM_INDEFINITE_WAIT = -1;
inline constexpr std::int32_t SEM_IMMEDIATE_RETURN = 0;
APIRET DosSemSet(HSEM hsem);
APIRET DosSemClear(HSEM hsem);
APIRET DosSemWait(HSEM hsem, std::int32_t lTimeOut);
APIRET DosSemSetWait(HSEM hsem, std::int32_t lTimeOut);

// A tone of usFrequency Hz (37..32767) for usDuration ms. It plays in the background: the call
// returns at once. Without a sound device the desktop bell rings instead.
APIRET DosBeep(std::uint16_t usFrequency, std::uint16_t usDuration);
// Milliseconds since an arbitrary start, for timeouts.
std::uint32_t DosQuerySysMilliseconds();
