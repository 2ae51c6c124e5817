/*
 * Loads each sample program from its file, runs it on scripted answers with fresh registers and an
 * empty label buffer, and compares what it writes with the lines expected.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prog/program.h"
#include "tests/prog/scripted_io.h"

namespace {

struct Example {
  const char* file;
  std::vector<std::string> inputs;
  std::vector<std::string> output;
};

// Results are rounded to 15 significant digits: 4 + 2.5 - 1 gives 5.5, and over 3 entries
// 1.83333333333333. The same program ended at once by 0 has nothing to divide by and leaves the
// average out.
const Example kExamples[] = {
    {"M0000001.PGM", {"5"}, {"Enter a number:", "120."}},
    {"M0000002.PGM",
     {"7"},
     {"Times table of which number?", "7.", "14.", "21.", "28.", "35.", "42.", "49.", "56.", "63.",
      "70.", "That is the table."}},
    {"M0000003.PGM",
     {"4", "2.5", "-1", "0"},
     {"Enter numbers, 0 to finish:", "Numbers entered:", "3.", "Sum:", "5.5",
      "Average:", "1.83333333333333"}},
    {"M0000003.PGM",
     {"0"},
     {"Enter numbers, 0 to finish:", "Numbers entered:", "0.", "Sum:", "0."}},
    {"M0000004.PGM",
     {"37", "-40", "999"},
     {"Temperature in Celsius (999 ends):", "Fahrenheit:", "98.6", "Kelvin:", "310.15",
      "Temperature in Celsius (999 ends):", "Fahrenheit:", "-40.", "Kelvin:", "233.15",
      "Temperature in Celsius (999 ends):", "Goodbye."}},
    {"M0000005.PGM",
     {"30"},
     {"Primes below which number?", "2.", "3.", "5.", "7.", "11.", "13.", "17.", "19.", "23.",
      "29.", "That is all of them."}},
};

TEST(Examples, RunAsTheirUsersExpect) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.file);
    ScriptedIO io(e.inputs);
    ProgTable table;
    ASSERT_GT(LoadProgram(std::string(DEVODID_PROGRAMS_DIR "/") + e.file, table, io), 0);
    ProgRegisters regs;
    LabelBuffer label;
    EXPECT_EQ(RunProgram(table, regs, io, label), kRunNormal);
    EXPECT_EQ(io.output, e.output);
    // The output holds written text only, so the clear that must come first is looked for among
    // the events.
    EXPECT_EQ(io.events.front(), "clear");
  }
}

}  // namespace
