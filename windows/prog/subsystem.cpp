// The runner's row of start-up.
#include "shell/subsystem.h"
#include "windows/prog/runner.h"

namespace {

// How long the end of the application waits for a runner still going.
constexpr int kRunnerEndWaitMs = 2000;

const WindowClass kClasses[] = {kRunClass};

void EndRun() {
  // A program still running ends before the windows it writes to.
  StopProgramRun(kRunnerEndWaitMs);
}

}  // namespace

const Subsystem kProgSubsystem{.name = "prog", .classes = kClasses, .end = EndRun};
