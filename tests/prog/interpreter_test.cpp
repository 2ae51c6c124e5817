/*
 * Takes small programs from source text through the parser and the interpreter, and checks the
 * result code, the calls on the window in order, the label buffer and the line an error names. The
 * registers and the label buffer belong to the caller and outlast a run, so tests read them
 * afterwards and take fresh ones where old values would matter. The last tests go below
 * RunProgram: they execute single instructions with a program counter they set themselves, and
 * hold the instruction table against what those instructions change.
 */
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prog/program.h"
#include "tests/library/temp_dir.h"
#include "tests/prog/scripted_io.h"

namespace {

// With 5 as input, R2 goes 1, 5, 20, 60, 120 while R1 falls to 1, which is below 2 and ends the
// loop. The jumps and their labels differ in case on purpose, since names have to match whatever
// their case.
const char kFactorial[] =
    "* factorial of a number\r\n"
    "CLRS\r\n"
    "WD Enter a number:\r\n"
    "RD R1\r\n"
    "MOV R2, 1\r\n"
    ":loop\r\n"
    "JL R1, 2, done\r\n"
    "MUL R2,R1\r\n"
    "SUB R1, 1\r\n"
    "J LOOP\r\n"
    ":DONE\r\n"
    "WD R2\r\n"
    "HALT";

class FactorialTest : public TempDirTest {};

TEST_F(FactorialTest, FromTheFileToItsOutput) {
  Put("M0000001.PGM", kFactorial);
  ScriptedIO io({"5"});
  ProgTable table;
  // Thirteen lines give 12 entries: the comment takes none, while each label takes one.
  ASSERT_EQ(LoadProgram("M0000001.PGM", table, io), 12);
  ProgRegisters regs;
  LabelBuffer label;
  EXPECT_EQ(RunProgram(table, regs, io, label), kRunNormal);
  EXPECT_EQ(io.events,
            (std::vector<std::string>{"clear", "write Enter a number:", "read", "write 120."}));
  // The buffer keeps the name of the last jump taken, in capitals although the program says
  // "done".
  EXPECT_EQ(label.text, "DONE");
}

// A row that leaves the label out expects an empty buffer, which means that no jump was taken or
// that the jump had no name.
struct RunCase {
  const char* name;
  const char* program;  // lines separated by '\n'
  std::vector<std::string> inputs;
  int result;
  std::vector<std::string> events;
  const char* label = "";  // the label buffer after the run
};

// Has to stand before the table of runs, whose rows are built from it when the program starts, in
// order of definition.
const std::string kBadRegister = "box Program run error|";

// RD takes the number the input begins with, blanks before it included, or else the code of the
// very first character: "  -2.5" gives -2.5, but " x" gives 32, the blank. The code is a signed
// byte, so é, 130 in the chart, gives 130 - 256 = -126. A jump's constant loses its fraction, so 2
// equals 2.9, while MOV keeps it. Registers and labels are checked only when their instruction
// runs, and a label only if the jump is taken; its name is in the buffer even when the search
// fails.
const RunCase kRuns[] = {
    {"rd_number_then_junk", "RD R1\nWD R1", {"12abc"}, kRunNormal, {"read", "write 12."}},
    {"rd_letters_give_code", "RD R1\nWD R1", {"abc"}, kRunNormal, {"read", "write 97."}},
    {"rd_empty", "MOV R1, 5\nRD R1\nWD R1", {""}, kRunNormal, {"read", "write 0."}},
    {"rd_blank_then_letter", "RD R1\nWD R1", {" x"}, kRunNormal, {"read", "write 32."}},
    {"rd_blank_then_number", "RD R1\nWD R1", {"  -2.5"}, kRunNormal, {"read", "write -2.5"}},
    {"rd_lone_minus", "MOV R1, 5\nRD R1\nWD R1", {"-"}, kRunNormal, {"read", "write 0."}},
    {"rd_exponent", "RD R1\nWD R1", {"1e3"}, kRunNormal, {"read", "write 1000."}},
    // A character beyond ASCII gives its place in the code page of the ASCII chart, as a signed
    // byte; one the chart lacks, or a stray byte, gives the code of "?".
    {"rd_chart_code_signed",
     "RD R1\nWD R1",
     {"\u00e9t\u00e9"},
     kRunNormal,
     {"read", "write -126."}},
    {"rd_chart_code_last", "RD R1\nWD R1", {"\u00a0"}, kRunNormal, {"read", "write -1."}},
    {"rd_chart_control_glyph", "RD R1\nWD R1", {"\u263a"}, kRunNormal, {"read", "write 1."}},
    {"rd_not_in_chart", "RD R1\nWD R1", {"\u20ac"}, kRunNormal, {"read", "write 63."}},
    {"rd_stray_byte", "RD R1\nWD R1", {"\xe9t"}, kRunNormal, {"read", "write 63."}},
    {"div_by_zero_keeps_value",
     "MOV R1, 7\nDIV R1, 0\nWD R1\nDIV R1, R2\nWD R1\nDIV R1, 2\nWD R1",
     {},
     kRunNormal,
     {"write 7.", "write 7.", "write 3.5"}},
    {"first_of_two_labels_wins",
     "J L\n:L\nWD first\nHALT\n:L\nWD second",
     {},
     kRunNormal,
     {"write first"},
     "L"},
    {"labels_after_and_before",
     "J FWD\n:BACK\nWD back\nHALT\n:fwd\nWD fwd\nJ back",
     {},
     kRunNormal,
     {"write fwd", "write back"},
     "BACK"},
    {"r20_reported",
     "ADD R20, 1",
     {},
     kRunBadRegister,
     {kBadRegister + "20 is an invalid register number.|4046"}},
    {"second_operand_r25",
     "MOV R1, R25",
     {},
     kRunBadRegister,
     {kBadRegister + "25 is an invalid register number.|4046"}},
    {"first_operand_tested_first",
     "ADD R30, R40",
     {},
     kRunBadRegister,
     {kBadRegister + "30 is an invalid register number.|4046"}},
    {"checked_when_it_runs",
     "WD before\nJ A\n:A\nLN R44",
     {},
     kRunBadRegister,
     {"write before", kBadRegister + "44 is an invalid register number.|4046"},
     "A"},
    {"never_run_never_checked", "J E\nADD R20, 1\n:E\nWD ok", {}, kRunNormal, {"write ok"}, "E"},
    {"r19_valid", "WD R19", {}, kRunNormal, {"write 0."}},
    {"wd_one_third", "MOV R1, 1\nDIV R1, 3\nWD R1", {}, kRunNormal, {"write 0.333333333333333"}},
    {"wd_formats",
     "MOV R1, 0.05\nWD R1\nMOV R1, 1e20\nWD R1\nMOV R1, 123456789012345\nWD R1",
     {},
     kRunNormal,
     {"write 5.e-002", "write 1.e+020", "write 123456789012345"}},
    {"je_is_exact",
     "MOV R1, 0.0000001\nJE R1, 0, Z\nWD no jump\nHALT\n:Z\nWD jumped",
     {},
     kRunNormal,
     {"write no jump"}},
    {"je_constant_is_an_integer",
     "MOV R1, 2\nJE R1, 2.9, Z\nHALT\n:Z\nWD jumped",
     {},
     kRunNormal,
     {"write jumped"},
     "Z"},
    {"jg_and_registers",
     "MOV R1, 3\nMOV R2, 2\nJG R1, R2, Y\nHALT\n:Y\nWD yes",
     {},
     kRunNormal,
     {"write yes"},
     "Y"},
    {"missing_label", "WD a\nJ NOWHERE\nWD b", {}, kRunMissingLabel, {"write a"}, "NOWHERE"},
    {"jump_without_name", "J", {}, kRunMissingLabel, {}},
    {"untaken_jump_needs_no_label", "JE R1, 1, NOWHERE\nWD on", {}, kRunNormal, {"write on"}},
    {"label_with_trailing_blank", ":LOOP \nJ LOOP", {}, kRunMissingLabel, {}, "LOOP"},
    {"halt_first", "HALT\nWD never", {}, kRunNormal, {}},
    {"no_halt_ends_after_last", "WD only", {}, kRunNormal, {"write only"}},
    {"ends_with_a_label", "J END\nWD skipped\n:END", {}, kRunNormal, {}, "END"},
    {"clrs_and_clrm", "MOV R19, 4\nCLRS\nCLRM\nWD R19", {}, kRunNormal, {"clear", "write 0."}},
    {"arithmetic",
     "MOV R1, 2\nPOW R1, 10\nWD R1\nSUB R1, 24\nMUL R1, R1\nWD R1\nLOG R1\nWD R1"
     "\nMOV R2, 1\nLN R2\nWD R2",
     {},
     kRunNormal,
     {"write 1024.", "write 1000000.", "write 6.", "write 0."}},
    {"outside_the_domain",
     "LN R1\nWD R1\nSUB R2, 1\nLOG R2\nWD R2\nMOV R3, 1e300\nMUL R3, R3\nWD R3",
     {},
     kRunNormal,
     {"write -Infinity", "write NaN", "write Infinity"}},
};

TEST(RunProgram, Cases) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    // The same window serves the parser and the run, so a box shown while parsing would also turn
    // up in the events and fail the row.
    ScriptedIO io(c.inputs);
    ProgTable table;
    // A refused program ends the whole test here, later rows included, whereas a wrong outcome
    // below is reported and the next row still runs.
    ASSERT_GE(ParseProgramText(c.program, table, io), 0);
    ProgRegisters regs;
    LabelBuffer label;
    EXPECT_EQ(RunProgram(table, regs, io, label), c.result);
    EXPECT_EQ(io.events, c.events);
    EXPECT_EQ(label.text, c.label);
  }
}

// The result code picks the message and the buffer supplies the name, so even a bad register is
// shown with the last jump's label. A normal end shows no box, which is why three calls leave two
// events.
TEST(RunProgram, ErrorBoxShowsTheLabelBuffer) {
  ScriptedIO io;
  ShowRunErrorBox(kRunBadRegister, LabelBuffer{"LOOP"}, io);
  ShowRunErrorBox(kRunMissingLabel, LabelBuffer{"DONE"}, io);
  ShowRunErrorBox(kRunNormal, LabelBuffer{"X"}, io);
  EXPECT_EQ(io.events, (std::vector<std::string>{"box Invalid register|LOOP|4046",
                                                 "box This label does not exist|DONE|4046"}));
}

TEST(RunProgram, LabelBufferHoldsTheWholeNameInCharacters) {
  // 120 characters of two bytes each: longer than the buffer in bytes, not in characters.
  std::string name;
  // Two bytes in UTF-8, so the name takes 240 bytes. It is a capital already, so raising the case
  // leaves it as it is and the buffer can be compared with it byte for byte.
  for (int i = 0; i < 120; ++i) name += "\xC3\x89";  // É
  ScriptedIO io;
  ProgTable table;
  ASSERT_EQ(ParseProgramText("J " + name, table, io), 1);
  ProgRegisters regs;
  LabelBuffer label;
  EXPECT_EQ(RunProgram(table, regs, io, label), kRunMissingLabel);
  EXPECT_EQ(label.text, name);
}

// The line a failed load or run names is the line of the file, however the parser cut it.
TEST(ProgramErrors, NameTheLineOfTheFile) {
  const std::string cut = std::string(127, '*');  // a comment the parser cuts after it
  std::string full;
  for (size_t i = 0; i < kMaxProgramEntries; ++i) full += "CLRM\n* note\n";
  struct Case {
    std::string program;
    int result;  // -1: refused by the parser
    std::int32_t line;
  } const cases[] = {
      {"WD x\r\n\r\nFOO R1\r\nBAR", -1, 3},
      {"* a comment\n\t:LOOP", -1, 2},
      {"WD " + std::string(124, 'a') + "WD " + std::string(70, 'b') + "\nFOO", -1, 2},
      {cut + "Split the line\nHALT", -1, 1},
      {cut + "\nFOO", -1, 2},
      {full + "HALT", -1, 2 * static_cast<std::int32_t>(kMaxProgramEntries) + 1},
      {"MOV R1, 1\n\n* note\nADD R20, 1", kRunBadRegister, 4},
      {cut + "\nJE R25, 1, X", kRunBadRegister, 2},
      {":L\nADD R1, 1\nJL R1, 3, L\n\nJ GONE\nJ L", kRunMissingLabel, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.substr(0, 40));
    ScriptedIO io;
    ProgTable table;
    // No case expects -7, so a call that fails without setting the line is noticed.
    std::int32_t line = -7;
    const int parsed = ParseProgramText(c.program, table, io, &line);
    if (c.result < 0) {
      EXPECT_EQ(parsed, -1);
    } else {
      ASSERT_GE(parsed, 0);
      ProgRegisters regs;
      LabelBuffer label;
      // The line variable is the one the parser was given, so the run has to put its own line
      // there. The null pointer means a run without limits.
      EXPECT_EQ(RunProgram(table, regs, io, label, nullptr, &line), c.result);
    }
    EXPECT_EQ(line, c.line);
  }
}

// Running out of jumps counts as a normal end, while the stop flag has a result of its own. With
// 50 jumps allowed, the ADD before each of them runs and no 51st does, so R1 is 50.
TEST(RunProgram, LimitsEndAnEndlessLoop) {
  ScriptedIO io;
  ProgTable table;
  ASSERT_EQ(ParseProgramText(":L\nADD R1, 1\nJ L", table, io), 3);
  ProgRegisters regs;
  LabelBuffer label;
  RunLimits jumps{.max_jumps = 50};
  EXPECT_EQ(RunProgram(table, regs, io, label, &jumps), kRunNormal);
  EXPECT_EQ(regs.r[1], 50.0);
  std::atomic<bool> stop{true};
  RunLimits stopped{.stop = &stop};
  // The first run left 50 in R1, so counting from zero again needs new registers.
  ProgRegisters fresh;
  EXPECT_EQ(RunProgram(table, fresh, io, label, &stopped), kRunStopped);
  EXPECT_EQ(fresh.r[1], 1.0);  // up to the first jump
}

// The program has no jump, so the flag must be looked at after a window call as well as at jumps.
TEST(RunProgram, AStopEndsTheRunAfterTheWindowCallInProgress) {
  // The stop comes while the run waits for input: nothing after the read runs.
  std::atomic<bool> stop{false};
  struct StoppingIO : ScriptedIO {
    std::atomic<bool>* stop;
    std::string Read() override {
      stop->store(true);
      // The base class still has to be called, as it records the "read" event compared below.
      return ScriptedIO::Read();
    }
  } io;
  // The member has no initial value, so it must be set before the run calls Read.
  io.stop = &stop;
  ProgTable table;
  ASSERT_EQ(ParseProgramText("RD R1\nWD after\nHALT", table, io), 3);
  ProgRegisters regs;
  LabelBuffer label;
  RunLimits limits{.stop = &stop};
  EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunStopped);
  EXPECT_EQ(io.events, std::vector<std::string>{"read"});
}

// The program counter goes in and out by reference. Only a jump that finds its label changes it,
// to the label's index; going on to the next entry is left to the caller, so the test sets it
// before each step.
TEST(ExecuteInstruction, OneStepAtATime) {
  ScriptedIO io;
  ProgTable table;
  ASSERT_EQ(ParseProgramText("HALT\n:A\nJ A\nMOV R1, 3\nJ B\nADD R1, R20", table, io), 6);
  ProgRegisters regs;
  LabelBuffer label;
  const std::int16_t n = table.count();
  std::int16_t pc = 0;
  // HALT itself does nothing: RunProgram ends at it.
  EXPECT_EQ(ExecuteInstruction(table.entries[0], io, regs, n, pc, table, label), kRunNormal);
  EXPECT_EQ(pc, 0);
  pc = 2;
  EXPECT_EQ(ExecuteInstruction(table.entries[2], io, regs, n, pc, table, label), kRunNormal);
  EXPECT_EQ(pc, 1);  // the label's index
  pc = 3;
  EXPECT_EQ(ExecuteInstruction(table.entries[3], io, regs, n, pc, table, label), kRunNormal);
  EXPECT_EQ(regs.r[1], 3.0);
  pc = 4;
  EXPECT_EQ(ExecuteInstruction(table.entries[4], io, regs, n, pc, table, label), kRunMissingLabel);
  // A failed search leaves the counter on the jump itself, although the buffer already holds the
  // name looked for.
  EXPECT_EQ(pc, 4);
  EXPECT_EQ(label.text, "B");
  pc = 5;
  EXPECT_EQ(ExecuteInstruction(table.entries[5], io, regs, n, pc, table, label), kRunBadRegister);
  // The instruction shows this box itself, so it appears without RunProgram. Register 19 is the
  // highest valid one.
  EXPECT_EQ(io.events,
            std::vector<std::string>{kBadRegister + "20 is an invalid register number.|4046"});
}

}  // namespace

// Every row of the instruction table, held against what its operation does: a register outside
// the row's writes keeps its value, one outside its reads does not change the outcome, and only
// a jumping row moves the program counter.
TEST(InstructionTable, RowsSayWhatTheOperationsTouch) {
  // Three different registers, so that a change in one cannot be taken for a change in another.
  constexpr std::uint8_t kA = 3, kB = 7, kOther = 11;
  const auto start = [] {
    ProgRegisters r;
    // Register i starts at 2 + i, so the operands are 5 and 9. Every value is positive, which
    // keeps LN and LOG within their domain.
    for (int i = 0; i < kRegisterCount; ++i) r.r[static_cast<size_t>(i)] = 2.0 + i;
    return r;
  };
  // A label the jumps find, at index 0, and the instruction at index 1.
  const auto run = [&](std::int16_t code, double changeOther, ProgRegisters& regs,
                       std::int16_t& pc) {
    ProgTable table;
    // The entries are built by hand, without the parser. The instruction below carries the same
    // name as this label, so any jump finds it and moves the counter from 1 to 0.
    table.entries.push_back(ProgInstruction{.opcode = kOpLabel, .text = "L"});
    table.entries.push_back(
        ProgInstruction{.value = 4.0, .opcode = code, .reg1 = kA, .reg2 = kB, .text = "L"});
    // Done before the instruction runs and in the caller's registers: a change of 100 makes
    // register 11 start at 113 instead of 13.
    regs.r[kOther] += changeOther;
    ScriptedIO io({"9"});
    LabelBuffer label;
    pc = 1;
    return ExecuteInstruction(table.entries[1], io, regs, table.count(), pc, table, label);
  };
  for (const ProgInstructionInfo& row : kProgInstructions) {
    for (const bool immediate : {false, true}) {
      if (immediate && !HasImmediateForm(row.shape)) continue;
      SCOPED_TRACE(std::string(row.mnemonic) + (immediate ? " immediate" : ""));
      // The form with a constant has the code of the register form plus kImmediate.
      const auto code = static_cast<std::int16_t>(row.code + (immediate ? kImmediate : 0));
      ProgRegisters regs = start();
      std::int16_t pc = 0;
      ASSERT_EQ(run(code, 0.0, regs, pc), kRunNormal);
      const ProgRegisters before = start();
      for (int i = 0; i < kRegisterCount; ++i) {
        // This checks one direction only: a register the row does not list must keep its value,
        // but a listed one is not required to change.
        const bool written = (row.writes & kAllRegs) || ((row.writes & kRegA) && i == kA);
        if (!written) {
          EXPECT_EQ(regs.r[size_t(i)], before.r[size_t(i)]) << "register " << i;
        }
      }
      if (!row.jumps) {
        EXPECT_EQ(pc, 1);
      } else {
        // One of below, equal to and above the second operand takes the jump to the label.
        bool jumped = false;
        // With the constant, 3, 4 and 5 are tried against 4; with the register, 8, 9 and 10
        // against 9. JL takes the first, JE the second, JG the third, and J all of them. The
        // constant is whole, so losing its fraction does not matter to the comparison.
        const double b = immediate ? 4.0 : before.r[kB];
        for (const double a : {b - 1, b, b + 1}) {
          ProgRegisters set = start();
          set.r[kA] = a;
          std::int16_t at = 0;
          // The helper sets the counter to 1 before it executes, so a 0 afterwards comes from the
          // jump and not from the initial value.
          run(code, 0.0, set, at);
          jumped = jumped || at == 0;
        }
        EXPECT_TRUE(jumped);
      }
      // Register 11 is read by no row: changing it changes nothing else.
      ProgRegisters changed = start();
      std::int16_t pcChanged = 0;
      run(code, 100.0, changed, pcChanged);
      EXPECT_EQ(pcChanged, pc);
      EXPECT_EQ(changed.r[kA], regs.r[kA]);
      // A register form that reads reg2 sees it: another reg2 gives another outcome.
      if (!immediate && (row.reads & kRegB) && (row.writes & kRegA)) {
        ProgRegisters other = start();
        // With 0.5 in place of 9 each arithmetic result differs: ADD gives 5.5 instead of 14, and
        // DIV 10 instead of about 0.56.
        other.r[kB] = 0.5;
        std::int16_t pcOther = 0;
        run(code, 0.0, other, pcOther);
        EXPECT_NE(other.r[kA], regs.r[kA]);
      }
    }
  }
}
