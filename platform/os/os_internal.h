// Hooks between the kernel services and the window system part of the platform.
#pragma once

#include <cstdint>

namespace devodid::os {

// The desktop bell, rung where no sound device plays a tone. The window system installs it; it
// may be called from any thread.
void SetDesktopBell(void (*bell)());
// While set, tones go to take instead of the sound device or the bell.
void SetToneTaker(void (*take)(std::uint16_t frequency, std::uint16_t duration));

// True on the thread that started the process's first window system (the main thread).
void SetMainThreadHere();
bool OnMainThread();

// The main thread runs what other threads hand it (their window calls wait for it), also while it
// waits on a semaphore. The window system installs the function that runs those calls (nullptr
// when it goes) and wakes a wait in progress whenever it hands the main thread a call.
void SetMainThreadServer(void (*serve)());
void WakeMainThreadWait();

// Gives the heap's free pages back to the system, where the allocator keeps them for later: after
// a window that held much text has gone, the process's memory comes back down.
void ReturnFreedHeap();

}  // namespace devodid::os
