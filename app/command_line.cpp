/*
 * Turns the program's arguments into a CommandLine value, and that value into the text and exit
 * status the user gets. Parsing prints nothing: it records an action, and the caller passes the
 * value on for an answer when that action is not kStart. The value carries all that the second
 * step needs.
 */
#include "app/command_line.h"

#include <string_view>

#ifndef DEVODID_VERSION
// Must stay a string literal, since the version answer joins it to its neighbours at compile time.
#define DEVODID_VERSION "0"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: devodid [--fresh] [DIR]\n"
    "A programmable graphing desk calculator.\n"
    "\n"
    "DIR is the program library, the folder that holds the *.PGM programs.\n"
    "Without it, DEVOdid uses $XDG_DATA_HOME/devodid/programs (normally\n"
    "~/.local/share/devodid/programs), made with the example programs on the\n"
    "first start.\n"
    "\n"
    "The tape, the registers, the mode, the number shown and the graph windows\n"
    "are kept from one run to the next in $XDG_STATE_HOME/devodid/session\n"
    "(normally ~/.local/state/devodid/session).\n"
    "\n"
    "  --fresh    start with nothing kept, and keep nothing of this run\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

CommandLine Error(std::string text) {
  CommandLine c;
  c.action = CommandLine::Action::kError;
  c.error = std::move(text);
  return c;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine c;
  // Cleared by "--", after which a leading dash no longer matters: "-- -old" gives the library
  // "-old".
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--help") {
      c.action = CommandLine::Action::kHelp;
      return c;
    } else if (options && a == "--fresh") {
      c.fresh = true;
    } else if (options && a == "--version") {
      c.action = CommandLine::Action::kVersion;
      return c;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" fails the size test above and goes on as a folder name.
      return Error("unknown option '" + std::string(a) + "'");
    } else if (!c.library.empty() || a.empty()) {
      // An empty name is refused because an empty library already means that none was given; the
      // test for a second folder rests on that too.
      return Error(a.empty() ? "the folder name is empty"
                             : "only one folder may be named ('" + std::string(a) + "')");
    } else {
      c.library = a;
    }
  }
  return c;
}

int AnswerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err) {
  switch (line.action) {
    case CommandLine::Action::kStart:
      return 0;
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, out);
      return 0;
    case CommandLine::Action::kVersion:
      std::fputs("DEVOdid " DEVODID_VERSION "\n", out);
      return 0;
    case CommandLine::Action::kError:
      std::fprintf(err, "devodid: %s\nTry 'devodid --help' for more information.\n",
                   line.error.c_str());
      return 2;
  }
  return 2;
}
