// The program help's examples, run through the parser and the interpreter: its worked programs
// with their input and output, its table of what RD reads, and the sentences quoted below.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/format.h"
#include "library/progfiles.h"
#include "prog/program.h"
#include "tests/library/temp_dir.h"
#include "tests/prog/scripted_io.h"
#include "tests/resources/help_text.h"

namespace {

constexpr int kProgramPanel = 2001;
constexpr int kDirectoryPanel = 2004;

// One run of a program text, as its window would see it.
struct ProgramRun {
  ProgramRun(const std::string& program, std::vector<std::string> inputs) : io(std::move(inputs)) {
    ProgTable table;
    parsed = ParseProgramText(program, table, io);
    if (parsed < 0) return;
    LabelBuffer label;
    RunLimits limits{.max_jumps = 100000};  // a looping example fails instead of hanging
    result = RunProgram(table, registers, io, label, &limits);
    for (const std::string& e : io.events) {
      if (e == "clear") window.clear();
      if (e.rfind("write ", 0) == 0) window.push_back(e.substr(6));
    }
  }

  ScriptedIO io;
  int parsed = 0;
  int result = 0;
  ProgRegisters registers;
  std::vector<std::string> window;  // the run window's lines at the end: the writes since CLRS
};

// A worked program is a block fenced as "program"; the text after it gives what you type as code
// spans, and the block fenced as "output" that follows is what the run window then shows.
struct WorkedProgram {
  std::string program;
  std::vector<std::string> inputs;
  std::vector<std::string> output;
  bool has_output = false;
};

std::vector<WorkedProgram> WorkedPrograms(const std::vector<std::string>& lines) {
  std::vector<WorkedProgram> found;
  enum { kProse, kProgram, kBetween, kOutput } at = kProse;
  for (const std::string& line : lines) {
    if (line == "```program") {
      found.emplace_back();
      at = kProgram;
    } else if (at == kProgram) {
      if (line == "```") {
        at = kBetween;
      } else {
        found.back().program += line + "\n";
      }
    } else if (at == kBetween) {
      if (line == "```output") {
        found.back().has_output = true;
        at = kOutput;
      } else {
        for (const std::string& s : CodeSpans(line)) found.back().inputs.push_back(s);
      }
    } else if (at == kOutput) {
      if (line == "```") {
        at = kProse;
      } else {
        found.back().output.push_back(line);
      }
    }
  }
  return found;
}

TEST(ProgramHelp, WorkedProgramsWriteWhatTheHelpShows) {
  const std::vector<WorkedProgram> programs = WorkedPrograms(HelpPanel(kProgramPanel));
  ASSERT_GE(programs.size(), 3u);
  for (const WorkedProgram& p : programs) {
    SCOPED_TRACE(p.program);
    ASSERT_TRUE(p.has_output) << "a program block without its output block";
    const ProgramRun run(p.program, p.inputs);
    ASSERT_GT(run.parsed, 0);
    EXPECT_EQ(run.result, kRunNormal);
    EXPECT_EQ(run.window, p.output);
    EXPECT_EQ(std::count(run.io.events.begin(), run.io.events.end(), "read"),
              static_cast<std::ptrdiff_t>(p.inputs.size()))
        << "every input the help gives is read";
  }
}

TEST(ProgramHelp, RdTableHoldsWhatTheRegisterGets) {
  const auto rows = HelpTable(HelpPanel(kProgramPanel), "| You type | The register gets |");
  ASSERT_GE(rows.size(), 5u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    SCOPED_TRACE(row[0]);
    const std::vector<std::string> spans = CodeSpans(row[0]);
    const std::string typed = spans.empty() ? "" : spans.front();  // "nothing" has no span
    const ProgramRun run("RD R1", {typed});
    EXPECT_EQ(run.registers.r[1], DecimalTextToDouble(row[1]));
  }
}

struct Claim {
  std::string quote;  // as it stands in the panel, line breaks as blanks
  std::string program;
  std::vector<std::string> events;  // as ScriptedIO records them
};

TEST(ProgramHelp, ErrorsComeOutAsTheHelpSays) {
  const std::string panel = Flattened(HelpPanel(kProgramPanel));
  const std::string comment = "*" + std::string(126, '-');  // 127 characters
  const Claim claims[] = {
      {"`FOO is an invalid function.`",
       "WD first\nHALT\nfoo R1",
       {"box Program Parse Error|FOO is an invalid function.|4046"}},
      {"`20 is an invalid register number.`",
       "ADD R20, 1",
       {"box Program run error|20 is an invalid register number.|4046"}},
      {"A line longer than 127 characters, a comment too, usually ends here as well: its rest, "
       "after the 127th character, is read as a line of its own, and the box names the first word "
       "of that rest.",
       comment + "Split the line\nWD never",
       {"box Program Parse Error|SPLIT is an invalid function.|4046"}},
      {"| length of a line | 127 characters, comments included;",
       comment + "\nWD ok",
       {"write ok"}},
  };
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.quote);
    EXPECT_NE(panel.find(c.quote), std::string::npos) << "not in the program help";
    const ProgramRun run(c.program, {});
    EXPECT_EQ(run.io.events, c.events);
  }
}

class DirectoryHelp : public TempDirTest {};

TEST_F(DirectoryHelp, NewFileNamesAreAsTheHelpSays) {
  const std::string panel = Flattened(HelpPanel(kDirectoryPanel));
  const struct {
    std::string quote;
    std::vector<std::string> files;
    std::string next;
  } claims[] = {
      {"the first program is `M0000001.PGM`", {}, "M0000001.PGM"},
      {"with `M0000001.PGM` and `M0000003.PGM` in the folder, the next program is `M0000004.PGM`",
       {"M0000001.PGM", "M0000003.PGM"},
       "M0000004.PGM"},
      {"Gaps are not filled, so a deleted program's number is used again only when no higher "
       "number is left",
       {"M0000001.PGM", "M0000002.PGM"},
       "M0000003.PGM"},
      {"(`X12.PGM` counts as 12, `SUMS.PGM` as 0)", {"X12.PGM", "SUMS.PGM"}, "M0000013.PGM"},
      {"after `M9999999.PGM` the lowest free number is used",
       {"M0000001.PGM", "M9999999.PGM"},
       "M0000002.PGM"},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.quote);
    EXPECT_NE(panel.find(c.quote), std::string::npos) << "not in the directory help";
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    for (const std::string& f : c.files) Put(f, "HALT");
    EXPECT_EQ(NextProgramFileName(), c.next);
  }
}

}  // namespace
