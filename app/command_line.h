#pragma once

// The command line: `devodid [--fresh] [DIR]`, `--help`, `--version`. Needs no window system, so
// the answers work where there is no display.

#include <cstdio>
#include <string>

struct CommandLine {
  enum class Action { kStart, kHelp, kVersion, kError };
  Action action = Action::kStart;
  std::string library;  // DIR, empty for the usual library
  bool fresh = false;   // --fresh: no saved state read or written
  std::string error;    // what was wrong, for kError
};

// Reads the arguments in order: --help or --version answers at once, an unknown option or a
// second folder is an error; "--" ends the options.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Writes the answer for --help, --version or an error and returns the exit status: 0, or 2 for
// an error. Nothing for kStart.
int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);
