/*
 * Checks how command-line arguments become a CommandLine, and what is written and returned for
 * those that ask for help or the version or are refused. Parse puts a program name before a case's
 * arguments. One test compares the parsed fields; the others hand the result to AnswerCommandLine
 * with temporary files to catch its output, which Contents reads back.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

// Takes the vector by value, so the insertion leaves the case's own list alone. No null pointer
// ends the array, unlike main's argv, so the parser must stop at the count.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "devodid");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, ReadsTheArgumentsInOrder) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    std::string library;
    std::string error;
    bool fresh = false;
  };
  const Case cases[] = {
      {{}, Action::kStart, "", ""},
      {{"/tmp/progs"}, Action::kStart, "/tmp/progs", ""},
      {{"--fresh"}, Action::kStart, "", "", true},
      {{"progs", "--fresh"}, Action::kStart, "progs", "", true},
      {{"--", "--fresh"}, Action::kStart, "--fresh", ""},
      {{"-"}, Action::kStart, "-", ""},
      {{"--", "--help"}, Action::kStart, "--help", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"progs", "--version"}, Action::kVersion, "progs", ""},
      {{"--help", "--bogus"}, Action::kHelp, "", ""},
      {{"--bogus", "--help"}, Action::kError, "", "unknown option '--bogus'"},
      {{"-platform", "xcb"}, Action::kError, "", "unknown option '-platform'"},
      {{"a", "b"}, Action::kError, "", "only one folder may be named ('b')"},
      {{""}, Action::kError, "", "the folder name is empty"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.library, c.library) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    EXPECT_EQ(line.fresh, c.fresh) << shown;
  }
}

// The rewind is needed twice over: the writes left the position at the end, and a stream must be
// repositioned between writing and reading. c is an int so that EOF stays distinct from a byte
// 0xFF.
std::string Contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(CommandLineTest, AnswersOnTheRightStreamWithTheRightStatus) {
  struct Case {
    std::vector<const char*> args;
    int status;
    std::string out;  // how standard output begins
    std::string err;  // how standard error begins
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: devodid [--fresh] [DIR]\n", ""},
      {{"--version"}, 0, "DEVOdid " DEVODID_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "devodid: unknown option '--bogus'\nTry 'devodid --help'"},
      {{"a", "b"}, 2, "", "devodid: only one folder may be named ('b')\n"},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out != nullptr && err != nullptr);
    EXPECT_EQ(AnswerCommandLine(Parse(c.args), out, err), c.status) << c.args[0];
    const std::string o = Contents(out), e = Contents(err);
    EXPECT_EQ(o.substr(0, c.out.size()), c.out) << c.args[0];
    // An expected text of "" makes the prefix comparison above pass for any output, so emptiness
    // is compared on its own.
    EXPECT_EQ(o.empty(), c.out.empty()) << c.args[0];
    EXPECT_EQ(e.substr(0, c.err.size()), c.err) << c.args[0];
    EXPECT_EQ(e.empty(), c.err.empty()) << c.args[0];
    std::fclose(out);
    std::fclose(err);
  }
}

TEST(CommandLineTest, HelpFitsOneScreen) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  AnswerCommandLine(Parse({"--help"}), out, stderr);
  const std::string text = Contents(out);
  std::fclose(out);
  size_t lines = 0, at = 0;
  // Counts newlines, so text after the last one is neither counted nor measured: "ab\ncd\n" gives
  // end 2 and then 5, two lines of length 2.
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
  }
  EXPECT_LE(lines, 24u);
}

}  // namespace
