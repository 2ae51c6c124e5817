/*
 * Exercises the Dos calls for memory blocks, semaphores, threads and beeps, and reads thread
 * priorities back through Linux's own scheduler calls. The tests keep their state local, except
 * that the exit-thread test shares file-level flags and semaphores with the thread it starts. It
 * must set both semaphores before creating that thread, because the thread's clears are what it
 * waits for.
 */
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/dos.h"
#include "platform/testing/testing.h"

namespace {

TEST(Blocks, SizeAddressAndStaleSelectors) {
  struct Case {
    std::uint16_t asked;
    std::uint32_t size;
  };
  // The size argument has 16 bits, so 0 stands for the full 65536 bytes.
  for (const Case c : {Case{1, 1}, Case{100, 100}, Case{65535, 65535}, Case{0, 65536}}) {
    SEL sel = 0;
    ASSERT_EQ(DosAllocSeg(c.asked, &sel, SEG_GIVEABLE), NO_ERROR);
    EXPECT_EQ(DosSizeSeg(sel), c.size);
    auto* p = static_cast<unsigned char*>(MAKEP(sel, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[c.size - 1], 0);  // zero-filled, the last byte in bounds
    std::memset(p, 0xAB, c.size);
    EXPECT_EQ(SELECTOROF(p + c.size / 2), sel);  // any address inside finds its block
    // At 65536 bytes the cast would wrap the offset to 0, a valid address, so that case has no
    // past-the-end check.
    if (c.size <= 65535) {
      EXPECT_EQ(MAKEP(sel, static_cast<std::uint16_t>(c.size)), nullptr);
    }
    ASSERT_EQ(DosFreeSeg(sel), NO_ERROR);
    // A freed selector is refused, even once its slot holds a new block.
    SEL again = 0;
    ASSERT_EQ(DosAllocSeg(8, &again, 0), NO_ERROR);
    EXPECT_NE(again, sel);
    EXPECT_EQ(DosFreeSeg(sel), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MAKEP(sel, 0), nullptr);
    EXPECT_EQ(DosFreeSeg(again), NO_ERROR);
  }
  EXPECT_EQ(DosAllocSeg(8, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SELECTOROF(nullptr), SEL{0});
}

TEST(Blocks, AnotherThreadFreesWhatOneAllocated) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(64, &sel, SEG_GIVEABLE), NO_ERROR);
  APIRET rc = 1;
  std::thread([&] { rc = DosFreeSeg(SELECTOROF(MAKEP(sel, 10))); }).join();
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_EQ(DosSizeSeg(sel), 0u);
}

TEST(Semaphore, TimedWaitAndClearFromAnotherThread) {
  std::uint32_t sem = 0;
  EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), NO_ERROR);  // clear: no wait
  ASSERT_EQ(DosSemSet(&sem), NO_ERROR);
  EXPECT_EQ(DosSemWait(&sem, 20), ERROR_SEM_TIMEOUT);
  std::thread clearer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DosSemClear(&sem);
  });
  // The timeout above left the semaphore set, so this wait blocks until the clear about 30 ms
  // later.
  EXPECT_EQ(DosSemWait(&sem, 10000), NO_ERROR);
  clearer.join();
  std::thread clearer2([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DosSemClear(&sem);
  });
  // This call sets the semaphore again before waiting, so the first thread's clear does not
  // satisfy it. The 30 ms sleep lets the set come first; a clear before it would be lost, and this
  // wait has no time limit.
  EXPECT_EQ(DosSemSetWait(&sem, SEM_INDEFINITE_WAIT), NO_ERROR);
  clearer2.join();
  EXPECT_EQ(DosSemWait(nullptr, 0), ERROR_INVALID_HANDLE);
}

std::atomic<int> g_stage{0};
std::atomic<bool> g_destroyed{false};
std::uint32_t g_done = 0;
std::uint32_t g_unwound = 0;

struct Marker {
  ~Marker() {
    // Stored before the clear, so that the test finds it true once its wait on g_unwound returns.
    g_destroyed = true;
    DosSemClear(&g_unwound);
  }
};

void ExitingThread() {
  Marker m;
  g_stage = 1;
  DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, -1, 0);
  DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, PRTYD_MINIMUM, 0);
  // This wakes the test while the thread is still running, so the end of unwinding needs its own
  // semaphore, g_unwound.
  DosSemClear(&g_done);
  DosExit(EXIT_THREAD, 0);
  g_stage = 2;  // never reached
}

TEST(Threads, ExitThreadEndsOnlyThatThreadAndUnwinds) {
  DosSemSet(&g_done);
  DosSemSet(&g_unwound);
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(ExitingThread, &tid, nullptr), NO_ERROR);
  EXPECT_NE(tid, 0u);
  ASSERT_EQ(DosSemWait(&g_done, 10000), NO_ERROR);
  EXPECT_EQ(DosSemWait(&g_unwound, 10000), NO_ERROR);
  EXPECT_TRUE(g_destroyed);
  EXPECT_EQ(g_stage, 1);
  EXPECT_EQ(DosCreateThread(nullptr, &tid, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 40, 0), ERROR_INVALID_PARAMETER);
}

TEST(Threads, PriorityClassesAndTheLowestDelta) {
  // The idle-time class runs only on a processor with nothing else to do; the regular class at its
  // lowest delta still gets its share beside busy programs.
  const struct {
    std::uint16_t priorityClass;
    int policy;
  } cases[] = {{PRTYC_IDLETIME, SCHED_IDLE}, {PRTYC_REGULAR, SCHED_OTHER}};
  for (const auto& c : cases) {
    // Neither start value is a real policy or nice value, so a query that never ran fails the
    // checks.
    int policy = -1, nice = -100;
    std::thread([&] {
      DosSetPrty(PRTYS_THREAD, c.priorityClass, PRTYD_MINIMUM, 0);
      policy = sched_getscheduler(0);
      // Linux keeps a nice value per thread; the process id would give the main thread's instead.
      nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    }).join();
    EXPECT_EQ(policy, c.policy) << c.priorityClass;
    EXPECT_EQ(nice, 19) << c.priorityClass;
  }
  EXPECT_NE(sched_getscheduler(0), SCHED_IDLE);  // the calling thread only
}

TEST(Beep, RecordedAndRangeChecked) {
  TestRecordBeeps(true);
  TestClearBeeps();
  EXPECT_EQ(DosBeep(500, 100), NO_ERROR);
  EXPECT_EQ(DosBeep(36, 100), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(32768, 100), ERROR_INVALID_FREQUENCY);
  const auto beeps = TestBeeps();
  // The two refused frequencies, 36 and 32768, leave no record.
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].frequency, 500);
  EXPECT_EQ(beeps[0].duration, 100);
  TestRecordBeeps(false);
}

TEST(Beep, WithoutASoundDeviceNeverBlocks) {
  // Here there is no sound device: the tones fall back to the bell, and the calls return at once.
  const auto start = std::chrono::steady_clock::now();
  // Twenty one-second tones would take 20 seconds if each call waited for its tone, far past the
  // limit below.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(DosBeep(440, 1000), NO_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
