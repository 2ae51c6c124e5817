#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/startup.h"
#include "library/files.h"
#include "library/session.h"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.action != CommandLine::Action::kStart) return AnswerCommandLine(line, stdout, stderr);
  // Before the first write, the example programs of a new library included: a file-size limit
  // then fails a save instead of ending the process.
  IgnoreFileSizeSignal();
  // Before anything that would open a window, the library's error box included.
  if (SayIfNoDesktop() || !EnterLibrary(line.library)) return 1;
  if (!line.fresh)
    SetStateFolder(ChooseStateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  return StartUp();
}
