// Hooks between the kernel services and the window system part of the platform.
#pragma once

namespace devodid::os {

// The desktop bell, rung where no sound device plays a tone. The window system installs it; it
// may be called from any thread.
void SetDesktopBell(void (*bell)());

// True on the thread that started the process's first window system (the main thread).
void SetMainThreadHere();
bool OnMainThread();

}  // namespace devodid::os
