/*
 * Checks how program source becomes table entries, from a single line through whole texts to
 * loading from disk. A table of lines is fed to ParseProgramLine first, fixing the decoded fields;
 * the later tests pass complete texts to ParseProgramText, where line splitting, entry counts and
 * the size limit matter. A ScriptedIO stands in for the window and records each box as a string in
 * its events, so tests compare error reports as text and take an empty list as proof that nothing
 * was reported.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "prog/program.h"
#include "tests/library/temp_dir.h"
#include "tests/prog/scripted_io.h"

namespace {

// Stands for the sign of ParseProgramLine's return value: kNone is 0 (nothing to store), kError is
// -1, kEntry is above 0.
enum class Result { kNone, kError, kEntry };

// Rows of kLines fill these members by position, so reordering them changes the meaning of the
// rows. Members left out of a row are still expected to hold their defaults, except where noted.
struct LineCase {
  const char* line;
  Result result;
  // 0 means the opcode is not compared.
  std::int16_t opcode = 0;
  int reg1 = 0;
  int reg2 = 0;
  double value = 0.0;
  std::optional<std::string> text = std::nullopt;
  const char* box = nullptr;  // text of the parse error box
};

// Numbers are read by different rules depending on the instruction. ADD keeps 2.9, but a jump
// takes only the leading integer: 2.9 gives 2, and -7.5e3 gives -7 because reading stops at the
// point. Register numbers wrap at 256, so R300 becomes 300 - 256 = 44 and -1 becomes 255. WD takes
// its operand as a register only when R and a digit start it: "R2D2 lives" is register 2, while
// "5" is text. Label names are upper-cased and keep trailing blanks.
const LineCase kLines[] = {
    {"", Result::kNone},
    {" \t  \t", Result::kNone},
    {"* factorial of a number", Result::kNone, kOpComment},
    {"   * indented comment", Result::kNone, kOpComment},
    {"   :START", Result::kEntry, kOpLabel, 0, 0, 0, "START"},
    {":loop ", Result::kEntry, kOpLabel, 0, 0, 0, "LOOP "},
    {":two words, here", Result::kEntry, kOpLabel, 0, 0, 0, "TWO WORDS, HERE"},
    {"\t*", Result::kError, 0, 0, 0, 0, std::nullopt, "* is an invalid function."},
    {"\t:LOOP", Result::kError, 0, 0, 0, 0, std::nullopt, ":LOOP is an invalid function."},
    {"foo R1", Result::kError, 0, 0, 0, 0, std::nullopt, "FOO is an invalid function."},
    {"add r1,,r2", Result::kEntry, kOpAdd, 1, 2},
    {"ADD 5, 3", Result::kEntry, kOpAdd + kImmediate, 5, 0, 3.0},
    {"ADD R5, R3", Result::kEntry, kOpAdd, 5, 3},
    {"ADD R5", Result::kEntry, kOpAdd, 5, 0},
    {"ADD R1, 2.9", Result::kEntry, kOpAdd + kImmediate, 1, 0, 2.9},
    {"ADD R1, R2 * note", Result::kEntry, kOpAdd, 1, 2},
    {"ADD R1, abc", Result::kEntry, kOpAdd + kImmediate, 1, 0, 0.0},
    {"MOV R2, 1", Result::kEntry, kOpMov + kImmediate, 2, 0, 1.0},
    {"mov\tr3\t-1.5e2", Result::kEntry, kOpMov + kImmediate, 3, 0, -150.0},
    {"DIV R1, .5x", Result::kEntry, kOpDiv + kImmediate, 1, 0, 0.5},
    {"SUB Rx, 1", Result::kEntry, kOpSub + kImmediate, 0, 0, 1.0},
    {"MUL R2,R1", Result::kEntry, kOpMul, 2, 1},
    {"POW R4, r19", Result::kEntry, kOpPow, 4, 19},
    {"WD 5", Result::kEntry, kOpWdText, 0, 0, 0, "5"},
    {"WD R5", Result::kEntry, kOpWd, 5},
    {"WD", Result::kEntry, kOpWd, 0},
    {"WD R2D2 lives", Result::kEntry, kOpWd, 2},
    {"WD Hello,  world", Result::kEntry, kOpWdText, 0, 0, 0, "Hello,  world"},
    {"  wd \tMixed Case,\tkept  ", Result::kEntry, kOpWdText, 0, 0, 0, "Mixed Case,\tkept  "},
    {"JE R1, 2.9, X", Result::kEntry, kOpJe + kImmediate, 1, 0, 2.0, "X"},
    {"jg r3 -7.5e3 end", Result::kEntry, kOpJg + kImmediate, 3, 0, -7.0, "END"},
    {"JL R1, R2, done", Result::kEntry, kOpJl, 1, 2, 0, "DONE"},
    {"JL R1, 2", Result::kEntry, kOpJl + kImmediate, 1, 0, 2.0},
    {"J R2D2", Result::kEntry, kOpJ, 0, 0, 0, "R2D2"},
    {"J", Result::kEntry, kOpJ},
    {"LN R256", Result::kEntry, kOpLn, 0},
    {"LN R300", Result::kEntry, kOpLn, 44},
    {"LOG 7", Result::kEntry, kOpLog, 7},
    {"RD -1", Result::kEntry, kOpRd, 255},
    {"RD r12abc", Result::kEntry, kOpRd, 12},
    {"CLRM everything", Result::kEntry, kOpClrm},
    {"CLRS", Result::kEntry, kOpClrs},
    {"HALT", Result::kEntry, kOpHalt},
    {"HALT now", Result::kEntry, kOpHalt},
    {"halt", Result::kEntry, kOpHalt},
};

TEST(ParseProgramLine, Cases) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    ScriptedIO io;
    ProgInstruction r;
    // Leftovers from an earlier line: the parser has to reset them even when a blank line yields
    // no entry, since the checks below expect 0 and no text there.
    r.reg1 = 9;
    r.value = 4.0;
    r.text = "stale";
    const std::int16_t result = ParseProgramLine(c.line, r, io);
    switch (c.result) {
      case Result::kNone:
        EXPECT_EQ(result, 0);
        break;
      case Result::kError:
        EXPECT_EQ(result, -1);
        break;
      case Result::kEntry:
        EXPECT_GT(result, 0);
        break;
    }
    // A rejected line is judged by its box alone; the instruction's contents are not compared.
    if (c.box != nullptr) {
      ASSERT_EQ(io.events.size(), 1u);
      EXPECT_EQ(io.events[0], std::string("box Program Parse Error|") + c.box + "|4046");
      continue;
    }
    EXPECT_TRUE(io.events.empty());
    if (c.opcode != 0) {
      EXPECT_EQ(r.opcode, c.opcode);
    }
    EXPECT_EQ(r.reg1, c.reg1);
    EXPECT_EQ(r.reg2, c.reg2);
    EXPECT_DOUBLE_EQ(r.value, c.value);
    EXPECT_EQ(r.text, c.text);
  }
}

// The lookup does no case folding and accepts no longer name that merely starts with a mnemonic,
// so callers must pass the upper-cased word.
TEST(LookupMnemonic, ExactUppercaseNamesOnly) {
  EXPECT_EQ(LookupMnemonic("JL"), kOpJl);
  EXPECT_EQ(LookupMnemonic("J"), kOpJ);
  EXPECT_EQ(LookupMnemonic("jl"), -1);
  EXPECT_EQ(LookupMnemonic("JLX"), -1);
  EXPECT_EQ(LookupMnemonic(""), -1);
}

std::vector<std::int16_t> Opcodes(const ProgTable& t) {
  std::vector<std::int16_t> v;
  for (const auto& e : t.entries) v.push_back(e.opcode);
  return v;
}

// The return value is the number of entries stored. The text mixes both kinds of line end, and its
// last line counts although no line feed follows it.
TEST(ParseProgramText, EmptyBlankAndCommentLinesTakeNoEntry) {
  ScriptedIO io;
  ProgTable t;
  EXPECT_EQ(ParseProgramText("\r\n* note\r\n  \t \r\nCLRS\r\n\r\n\nHALT", t, io), 2);
  EXPECT_EQ(Opcodes(t), (std::vector<std::int16_t>{kOpClrs, kOpHalt}));
}

TEST(ParseProgramText, CarriageReturnOfEachLineIsDropped) {
  ScriptedIO io;
  ProgTable t;
  // A carriage return left in place would become part of the label's name and of the text WD
  // writes.
  ASSERT_EQ(ParseProgramText(":END\r\nWD tail\r\n", t, io), 2);
  EXPECT_EQ(t.entries[0].text, "END");
  EXPECT_EQ(t.entries[1].text, "tail");
}

TEST(ParseProgramText, LongLinesAreReadIn127CharacterPieces) {
  // 200 characters: "WD " and 124 a's make the first 127, then "WD " and 70 b's.
  const std::string line = "WD " + std::string(124, 'a') + "WD " + std::string(70, 'b');
  ScriptedIO io;
  ProgTable t;
  // Each piece is parsed as a line of its own, which is why the second begins with "WD " again: 3
  // + 124 = 127 characters, then 3 + 70 = 73, then HALT, three entries in all.
  ASSERT_EQ(ParseProgramText(line + "\r\nHALT", t, io), 3);
  EXPECT_EQ(t.entries[0].text, std::string(124, 'a'));
  EXPECT_EQ(t.entries[1].text, std::string(70, 'b'));
  // A line of exactly 127 characters leaves its line feed as an empty line, which is skipped.
  ASSERT_EQ(ParseProgramText("WD " + std::string(124, 'c') + "\nHALT", t, io), 2);
  EXPECT_TRUE(io.events.empty());
}

// Needed because std::string's fill constructor repeats a single char, and "é" takes two.
std::string Repeated(std::string_view s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

TEST(ParseProgramText, PiecesCountCharactersNotBytes) {
  // "é" is two bytes: a line of 127 characters is still one line, and a longer one is cut
  // between characters, never inside one.
  ScriptedIO io;
  // Shared by all three loads below; each must replace the previous entries, as entries[0] is
  // checked afresh every time.
  ProgTable t;
  // 127 characters but 251 bytes, so a limit counted in bytes would cut this line in two.
  ASSERT_EQ(ParseProgramText("WD " + Repeated("é", 124) + "\r\nHALT", t, io), 2);
  EXPECT_EQ(t.entries[0].text, Repeated("é", 124));
  ASSERT_EQ(ParseProgramText("WD " + Repeated("é", 124) + "WD é\r\nHALT", t, io), 3);
  EXPECT_EQ(t.entries[0].text, Repeated("é", 124));
  EXPECT_EQ(t.entries[1].text, "é");
  // Bytes that are no UTF-8 character count one each.
  ASSERT_EQ(ParseProgramText("WD " + std::string(124, '\xA9') + "WD x", t, io), 2);
  EXPECT_EQ(t.entries[0].text, std::string(124, '\xA9'));
  EXPECT_EQ(t.entries[1].text, "x");
  EXPECT_TRUE(io.events.empty());
}

TEST(ParseProgramText, UnknownNameAnywhereFailsTheLoad) {
  ScriptedIO io;
  ProgTable t;
  // Loading stops at the first bad line: FOO gets a box, BAR after it gets none, and the valid
  // lines before it do not save the result.
  EXPECT_EQ(ParseProgramText("WD start\r\nHALT\r\nFOO R1\r\nBAR\r\n", t, io), -1);
  EXPECT_EQ(io.events,
            std::vector<std::string>{"box Program Parse Error|FOO is an invalid function.|4046"});
}

TEST(ParseProgramText, TableHoldsFiveHundredEntries) {
  std::string text;
  // Labels and instructions alternate to show that both use up room; the repeated label L is
  // accepted.
  for (size_t i = 0; i < kMaxProgramEntries; ++i) text += i % 2 ? ":L\r\n" : "CLRM\r\n";
  ScriptedIO io;
  ProgTable t;
  // The table is already full here, yet the comment passes because it takes no entry. The next
  // load differs only in its 501st entry and fails with the single box expected below.
  EXPECT_EQ(ParseProgramText(text + "* a comment still fits", t, io), 500);
  EXPECT_EQ(ParseProgramText(text + "HALT", t, io), -1);
  EXPECT_EQ(io.events, std::vector<std::string>{
                           "box Program Parse Error|too many instructions and labels (limit is "
                           "500)|4046"});
}

class LoadProgramTest : public TempDirTest {};

TEST_F(LoadProgramTest, MissingFileIsReportedAndFails) {
  ScriptedIO io;
  ProgTable t;
  EXPECT_EQ(LoadProgram("M0000001.PGM", t, io), -1);
  // An assertion, because the checks below index events[0]. They compare only the start and the
  // end of the box, leaving the system's own wording between them open.
  ASSERT_EQ(io.events.size(), 1u);
  // The reason is in the user's language.
  EXPECT_EQ(io.events[0].rfind("box Can not open this program.|M0000001.PGM: ", 0), 0u);
  EXPECT_EQ(io.events[0].substr(io.events[0].size() - 5), "|4046");
}

}  // namespace
