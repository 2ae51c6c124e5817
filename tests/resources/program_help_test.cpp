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

// Cuts test cases out of the help's own text and compares what the code does with what the text
// promises. Worked programs and tables are taken from the Markdown and run as they stand; quoted
// sentences are looked up in the flattened panel and tried with programs or files given here. Runs
// without pauses go through ProgramRun, which parses and runs in its constructor and keeps the
// events, registers and window lines for the test to inspect. The stepping test drives a RunGate
// itself.
constexpr int kProgramPanel = 2001;
constexpr int kDirectoryPanel = 2004;

// One run of a program text, as its window would see it.
struct ProgramRun {
  // Does the whole run, so a finished object holds only results. When parsing fails, result stays
  // 0 and the window empty; tests of good programs therefore check parsed before they rely on
  // result.
  ProgramRun(const std::string& program, std::vector<std::string> inputs) : io(std::move(inputs)) {
    ProgTable table;
    // The parser gets the same io as the run, so its error boxes land in the same list of events
    // as the run's own.
    parsed = ParseProgramText(program, table, io);
    if (parsed < 0) return;
    LabelBuffer label;
    RunLimits limits{.max_jumps = 100000};  // a looping example fails instead of hanging
    result = RunProgram(table, registers, io, label, &limits);
    for (const std::string& e : io.events) {
      // Replays the events in order: "write a", "clear", "write b" leaves just "b". The prefix
      // "write " is 6 characters, and what follows it is the line.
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
  // Tells a missing output block from an empty one, which output alone could not.
  bool has_output = false;
};

// Goes through the lines once, with the state saying which part of an example they belong to.
// Fences are compared whole, so "```program" with anything after it is taken as ordinary text.
std::vector<WorkedProgram> WorkedPrograms(const std::vector<std::string>& lines) {
  std::vector<WorkedProgram> found;
  enum { kProse, kProgram, kBetween, kOutput } at = kProse;
  for (const std::string& line : lines) {
    // Tested before the state, so a program block opens a new entry wherever it stands. If the
    // previous one had not reached its output block, its has_output stays false and the test
    // reports it.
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
        // Every code span between the two blocks counts as typed input, in reading order, so the
        // help must not put anything else in backquotes there. A span has to open and close on one
        // line.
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
  // Without a minimum, a change of fence names would leave nothing to check and the test would
  // pass.
  ASSERT_GE(programs.size(), 3u);
  for (const WorkedProgram& p : programs) {
    SCOPED_TRACE(p.program);
    ASSERT_TRUE(p.has_output) << "a program block without its output block";
    const ProgramRun run(p.program, p.inputs);
    ASSERT_GT(run.parsed, 0);
    EXPECT_EQ(run.result, kRunNormal);
    EXPECT_EQ(run.window, p.output);
    // An input that the help gives but the program does not ask for would not show in the window,
    // so the reads are counted as well. The cast matches the signed type that std::count returns.
    EXPECT_EQ(std::count(run.io.events.begin(), run.io.events.end(), "read"),
              static_cast<std::ptrdiff_t>(p.inputs.size()))
        << "every input the help gives is read";
  }
}

TEST(ProgramHelp, RdTableHoldsWhatTheRegisterGets) {
  const auto rows = HelpTable(HelpPanel(kProgramPanel), "| You type | The register gets |");
  // HelpTable gives no rows when the heading differs by a single character; this makes that a
  // failure.
  ASSERT_GE(rows.size(), 5u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    SCOPED_TRACE(row[0]);
    const std::vector<std::string> spans = CodeSpans(row[0]);
    const std::string typed = spans.empty() ? "" : spans.front();  // "nothing" has no span
    const ProgramRun run("RD R1", {typed});
    // The second cell is converted as it stands and compared exactly, without a tolerance.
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
  // Exactly as long as a line may be, so what is appended starts the next one: "Split the line" is
  // then read by itself and SPLIT is the unknown function. With a line end appended instead, the
  // comment is accepted and "WD ok" runs.
  const std::string comment = "*" + std::string(126, '-');  // 127 characters
  // The first claim also shows that parsing comes before running: the bad third line is reported
  // although HALT stands above it, and "first" is not written.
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
    // The whole list is compared, so an extra box or write fails too.
    EXPECT_EQ(run.io.events, c.events);
  }
}

// The stepping example: the factorial stepped from its start, and run with its loop's line
// marked, pauses where the help's table and sentence say, with the registers they give.
TEST(ProgramHelp, SteppingPausesAsTheHelpShows) {
  const std::vector<WorkedProgram> programs = WorkedPrograms(HelpPanel(kProgramPanel));
  // Found by its opening comment line, so its place among the examples may change but that line
  // may not.
  const auto factorial = std::find_if(programs.begin(), programs.end(), [](const WorkedProgram& p) {
    return p.program.rfind("* factorial of a number\n", 0) == 0;
  });
  ASSERT_NE(factorial, programs.end());
  // Holds copies of the registers, since the run goes on changing them after the pause.
  struct Pause {
    std::int32_t line;
    double r1, r2;
  };
  struct Recorder : ScriptedIO {
    using ScriptedIO::ScriptedIO;
    void Paused(const ProgInstruction& next, const ProgRegisters& r) override {
      pauses.push_back({next.line, r.r[1], r.r[2]});
      // Nothing else here resumes the run, so the pause is ended from inside the callback: by one
      // step, or by going on to the next marked line. A false answer means the gate was not
      // paused.
      if (step ? gate->Step() : gate->Continue()) return;
      ADD_FAILURE() << "not paused";
    }
    // Not owned. It has to be set before RunProgram, since the first pause already uses it.
    RunGate* gate = nullptr;
    bool step = false;
    std::vector<Pause> pauses;
  };
  auto run = [&](bool step, std::vector<std::int32_t> marks) {
    Recorder io({"5"});
    RunGate gate(step, std::move(marks));
    io.gate = &gate;
    io.step = step;
    ProgTable table;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns the pauses.
    EXPECT_GT(ParseProgramText(factorial->program, table, io), 0);
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunNormal);
    // 5! is 120, so pausing must not change the result.
    EXPECT_EQ(io.output.back(), "120.");
    return io.pauses;
  };

  const auto rows =
      HelpTable(HelpPanel(kProgramPanel), "| F10 pressed | Paused at line | R1 | R2 |");
  ASSERT_EQ(rows.size(), 11u);
  const std::vector<Pause> stepped = run(true, {});
  // The table may stop before the program does; pauses after its last row are not compared. The
  // check also keeps stepped[i] within range.
  ASSERT_GE(stepped.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i][0]);
    ASSERT_EQ(rows[i].size(), 4u);
    EXPECT_EQ(stepped[i].line, std::stoi(rows[i][1]));
    EXPECT_EQ(stepped[i].r1, std::stod(rows[i][2]));
    EXPECT_EQ(stepped[i].r2, std::stod(rows[i][3]));
  }

  const std::string panel = Flattened(HelpPanel(kProgramPanel));
  EXPECT_NE(panel.find("To watch only the passes of the loop, mark line 7, `JL R1, 2, done`, with "
                       "F9 and press **Run**: after you have typed 5, the program pauses at line 7 "
                       "on every pass, with R1 at 5, 4, 3, 2 and 1 and R2 at 1, 5, 20, 60 and 120"),
            std::string::npos);
  const std::vector<Pause> marked = run(false, {7});
  ASSERT_EQ(marked.size(), 5u);
  // Each pass multiplies R2 by R1 and then lowers R1: 1 * 5 = 5, 5 * 4 = 20, 20 * 3 = 60, 60 * 2 =
  // 120. With R1 at 1 the marked jump leaves the loop, so there is no sixth pause.
  const double r1[] = {5, 4, 3, 2, 1}, r2[] = {1, 5, 20, 60, 120};
  for (size_t i = 0; i < marked.size(); ++i) {
    EXPECT_EQ(marked[i].line, 7);
    EXPECT_EQ(marked[i].r1, r1[i]);
    EXPECT_EQ(marked[i].r2, r2[i]);
  }
}

// The test empties the current directory for each claim, so it needs a fixture that gives it one
// of its own.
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
    // Files of the previous claim would change the answer: with M0000003.PGM left over, the third
    // claim would get M0000004.PGM instead of M0000003.PGM.
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    for (const std::string& f : c.files) Put(f, "HALT");
    // The next number is one above the highest found, so X12.PGM and SUMS.PGM, 12 and 0, lead to
    // 13. After 9999999 there is no higher one in seven digits, and with 1 taken the lowest free
    // number is 2.
    EXPECT_EQ(NextProgramFileName(), c.next);
  }
}

}  // namespace
