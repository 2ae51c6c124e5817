#include "calc/engine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calc/format.h"
#include "tests/text_pattern.h"

namespace {

using Lines = std::vector<std::string>;

// Records every output; completes a pending operation the way a headless keypad does.
class Recorder : public CalcOutput {
 public:
  explicit Recorder(CalcState& s) : state_(s) {}

  std::string display;  // what the display shows now
  Lines tape;
  Lines events;  // everything else, in order
  Lines trace;   // every output including display and tape, in order
  int beeps = 0;

  void ShowText(std::string_view t) override {
    display = t;
    trace.push_back("show " + std::string(t));
  }
  void PostText(std::string_view t) override {
    display = t;
    Event("post " + std::string(t));
  }
  void ClearDisplay(std::string_view t) override {
    display = t;
    trace.push_back("clear " + std::string(t));
  }
  void TapeAppend(std::string_view line) override {
    tape.emplace_back(line);
    trace.push_back("tape " + std::string(line));
  }
  void TapeClear() override { Event("tape clear"); }
  void MemStore(double v) override { Event("store " + FormatGeneral(v, 45)); }
  void MemRecall() override { Event("recall"); }
  void MemClear() override { Event("mem clear"); }
  void CompletePending() override { CalcCommand(CMD_EQUALS, state_, *this); }
  void Beep(unsigned hz, unsigned ms) override {
    if (hz == REFUSAL_BEEP_HZ && ms == REFUSAL_BEEP_MS) {
      ++beeps;
      trace.push_back("beep");
    } else {
      Event("odd beep");
    }
  }
  void OpenProgramDirectory() override { Event("prog"); }
  void OpenGraphDialog() override { Event("graph"); }
  void ShowHelpPanel(std::uint16_t panel) override { Event("help " + std::to_string(panel)); }
  void OpenAbout() override { Event("about"); }

 private:
  void Event(const std::string& e) {
    events.push_back(e);
    trace.push_back(e);
  }

  CalcState& state_;
};

// Labels to ids. "C" is the clear key; the hexadecimal digit C is written "hC". A token that is
// no label is typed character by character ("12" is 1, 2; "1E2" is 1, E, 2). "recall:V" stands
// for the memory window sending back the value V.
std::uint16_t KeyId(const std::string& label) {
  static const std::map<std::string, std::uint16_t> ids = [] {
    std::map<std::string, std::uint16_t> m;
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
      if (const char* l = CalcKeyLabel(static_cast<std::uint16_t>(id))) {
        m.emplace(l, static_cast<std::uint16_t>(id));
      }
    }
    m["C"] = CMD_CLEAR;
    m["hC"] = CMD_HEX_C;
    return m;
  }();
  auto it = ids.find(label);
  return it == ids.end() ? 0 : it->second;
}

void Press(const std::string& key, CalcState& s, Recorder& r) {
  if (key.rfind("recall:", 0) == 0) {
    const std::string v = key.substr(7);
    CalcRecallValue(s, r,
                    v == "inf" ? std::numeric_limits<double>::infinity() : DecimalTextToDouble(v));
    return;
  }
  if (key.rfind("resume:", 0) == 0) {
    // "resume:HEX:FF": the display of an earlier run, taken up.
    const std::string rest = key.substr(7);
    CalcResume(s, r, rest.rfind("HEX:", 0) == 0 ? MODE_HEX : MODE_DEC, rest.substr(4));
    return;
  }
  if (std::uint16_t id = KeyId(key)) {
    CalcCommand(id, s, r);
    return;
  }
  for (char c : key) {
    const std::uint16_t id = KeyId(std::string(1, c));
    ASSERT_NE(id, 0) << "no key for '" << c << "' in " << key;
    CalcCommand(id, s, r);
  }
}

struct Row {
  Lines keys;
  std::string display;
  std::optional<Lines> tape = std::nullopt;  // unchecked when absent
  int beeps = 0;
  std::optional<Lines> events = std::nullopt;  // unchecked when absent
  std::optional<Lines> trace = std::nullopt;   // unchecked when absent
};

std::string Join(const Lines& keys) {
  std::string s;
  for (const auto& k : keys) s += (s.empty() ? "" : " ") + k;
  return s;
}

void RunTable(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(Join(row.keys));
    CalcState s;
    Recorder r(s);
    for (const auto& k : row.keys) Press(k, s, r);
    EXPECT_TRUE(Matches(row.display, r.display)) << "display: " << r.display;
    if (row.tape) {
      ASSERT_EQ(row.tape->size(), r.tape.size()) << "tape: " << Join(r.tape);
      for (size_t i = 0; i < r.tape.size(); ++i) {
        EXPECT_TRUE(Matches((*row.tape)[i], r.tape[i])) << "tape line " << i << ": " << r.tape[i];
      }
    }
    EXPECT_EQ(row.beeps, r.beeps);
    if (row.events) {
      EXPECT_EQ(*row.events, r.events);
    }
    if (row.trace) {
      EXPECT_EQ(*row.trace, r.trace);
    }
    EXPECT_LE(s.entry.size(), CALC_ENTRY_MAX);
    EXPECT_LE(s.entryLen, s.entry.size());
  }
}

TEST(CalcEngine, DecimalEntryAndArithmetic) {
  const std::string max(CALC_ENTRY_MAX, '1');
  RunTable({
      {{"12", "+", "7", "="}, "19.", Lines{"12", "+ 7", "= 19."}},
      // Strictly left to right.
      {{"2", "+", "3", "*", "4", "="}, "20.", Lines{"2", "+ 3", "= 5.", "", "* 4", "= 20."}},
      {{"9", "-", "4", "÷", "2", "="}, "2.5", Lines{"9", "- 4", "= 5.", "", "÷ 2", "= 2.5"}},
      // A number typed after a result only goes to the tape; the result stays the left operand.
      {{"2", "+", "3", "=", "7", "*", "2", "="},
       "10.",
       Lines{"2", "+ 3", "= 5.", "7", "* 2", "= 10."}},
      // After a result of exactly zero the typed number is the left operand again.
      {{"2", "-", "2", "=", "7", "*", "2", "="},
       "14.",
       Lines{"2", "- 2", "= 0.", "7", "* 2", "= 14."}},
      // "=" with nothing pending shows the accumulator; the next digit starts a new entry.
      {{"5", "="}, "0.", Lines{}},
      {{"5", "=", "3"}, "3", Lines{}},
      {{"2", "+", "3", "=", "="}, "5.", Lines{"2", "+ 3", "= 5."}},
      // The accumulator's text after such an "=" goes to the tape with the next operator.
      {{"2", "+", "3", "=", "=", "+", "1", "="},
       "6.",
       Lines{"2", "+ 3", "= 5.", "5.", "+ 1", "= 6."}},
      {{"2", "Xⁿ", "10", "="}, "1024.", Lines{"2", "^ 10", "= 1024."}},
      {{"1", ".", "2", ".", "3", "+", "1", "="}, "2.2", Lines{"1.2.3", "+ 1", "= 2.2"}},
      {{"0", "-", "1", "2", ".", "5", "="}, "-12.5"},
      {{"1", "÷", "3", "="}, "0.3333333333333333"},
      {{"1", "÷", "3", "0", "0", "="}, "3.333333333333334e-003"},
      // Division by zero: discarded with the beep, the accumulator kept, nothing pending.
      {{"C", "8", "÷", "0", "="}, "0", Lines{"<Clear>", "8"}, 1},
      {{"C", "8", "÷", "0", "=", "="}, "8.", Lines{"<Clear>", "8"}, 1},
      {{"8", "÷", "0", ".", "0", "=", "2", "="}, "8.", Lines{"8"}, 1},
      // An operator whose completion is refused still takes effect on the kept accumulator.
      {{"8", "÷", "0", "+", "2", "="}, "10.", Lines{"8", "", "+ 2", "= 10."}, 1},
      // Sign change.
      {{"+/-"}, "-"},
      {{"+/-", "5"}, "-5"},
      {{"+/-", "5", "+/-"}, "5"},
      {{"+/-", "5", "+", "2", "="}, "-3."},
      // On a shown result: the '-' goes and comes back; typing then writes after the sign.
      {{"0", "-", "5", "=", "=", "+/-"}, "5."},
      {{"0", "-", "5", "=", "=", "+/-", "+/-"}, "-5."},
      {{"0", "-", "5", "=", "=", "+/-", "+/-", "3"}, "-3"},
      {{"0", "-", "5", "=", "=", "+/-", "3"}, "3"},
      // Backspace.
      {{"◄"}, "", Lines{}, 1},
      {{"12", "◄"}, "1"},
      {{"12", "◄", "◄"}, ""},
      {{"12", "◄", "◄", "◄"}, "", Lines{}, 1},
      {{"12", "+", "◄"}, "12", Lines{"12"}, 1},
      // "C" clears everything but the mode.
      {{"C"}, "0", Lines{"<Clear>"}},
      {{"2", "+", "3", "C", "4", "="}, "0.", Lines{"2", "<Clear>"}},
      // The entry holds at most 99 characters.
      {{max}, max},
      {{max, "1"}, max, Lines{}, 1},
      {{max, "."}, max, Lines{}, 1},
      {{max, "+/-"}, max, Lines{}, 1},
      {{max, "◄", "."}, max.substr(1) + ".", Lines{}, 0},
      {{max, "◄", "+/-"}, "-" + max.substr(1), Lines{}, 0},
  });
}

// A result that is not a finite number shows "Error" and starts afresh.
TEST(CalcEngine, ErrorResults) {
  const std::string nines(CALC_ENTRY_MAX, '9');
  RunTable({
      {{"10", "Xⁿ", "400", "="}, "Error", Lines{"10", "^ 400", "= Error"}},
      {{"+/-", "8", "Xⁿ", ".", "5", "="}, "Error", Lines{"-8", "^ .5", "= Error"}},
      {{"0", "Log"}, "Error", Lines{"<Log>", "= Error"}},
      {{"0", "Ln"}, "Error", Lines{"<Ln>", "= Error"}},
      {{"+/-", "4", "√X"}, "Error", Lines{"<Square Root>", "= Error"}},
      {{nines, "X²", "X²"},
       "Error",
       Lines{"<Squared>", "= 9.999999999999999e+197", "<Squared>", "= Error"}},
      // The accumulator is zero and nothing is pending afterwards.
      {{"0", "Log", "="}, "0."},
      {{"0", "Log", "5", "+", "2", "="}, "7.", Lines{"<Log>", "= Error", "5", "+ 2", "= 7."}},
      {{"2", "+", "0", "Log", "3", "="}, "0."},
      // A key that completes a pending operation stops when that ends in Error.
      {{"10", "Xⁿ", "400", "X²"}, "Error", Lines{"10", "^ 400", "= Error"}},
      {{"10", "Xⁿ", "400", "+"}, "Error", Lines{"10", "^ 400", "= Error"}},
      {{"10", "Xⁿ", "400", "+", "3", "="}, "0.", Lines{"10", "^ 400", "= Error"}},
      {{"10", "Xⁿ", "400", "+", "3", "+", "4", "="},
       "7.",
       Lines{"10", "^ 400", "= Error", "3", "+ 4", "= 7."}},
      // Too large for the memory: refused.
      {{"recall:inf"}, "", Lines{}, 1},
      // The largest double prints as text that reads back beyond the range: an operator that
      // takes it as its left operand gives Error, never an infinite accumulator.
      {{"recall:1.7976931348623157e308", "+"},
       "Error",
       Lines{"<MemIn>", "1.797693134862316e+308", "= Error"}},
      {{"recall:1.7976931348623157e308", "+", "="}, "0."},
  });
}

TEST(CalcEngine, HexadecimalMode) {
  RunTable({
      {{"255", "HEX"}, "FF", Lines{}, 0, Lines{"post FF"}},
      {{"255", "HEX", "DEC"}, "255.", Lines{}, 0, Lines{"post FF", "post 255."}},
      {{"+/-", "1", "HEX"}, "FFFFFFFF"},
      {{"+/-", "1", "HEX", "DEC"}, "-1."},
      {{"70000", "HEX"}, "11170"},
      // Conversion of a decimal number: truncated, low 32 bits.
      {{"4294967297", ".", "9", "HEX"}, "1"},
      {{"+/-", "1", ".", "5", "HEX"}, "FFFFFFFF"},
      {{"5000000000", "HEX"}, "2A05F200"},
      {{"1" + std::string(20, '0'), "HEX"}, "63100000"},
      {{"2", "+", "3", "=", "HEX"}, "5"},
      {{"2", "+", "3", "=", "HEX", "+", "1", "="}, "6"},
      // A zero converted from the accumulator is no entry: the next digit replaces it.
      {{"HEX"}, "0"},
      {{"HEX", "7"}, "7"},
      {{"HEX", "0", "HEX"}, "0"},
      {{"HEX", "0", "HEX", "7"}, "07"},
      // The mode keys read the entry in the other base whatever the mode.
      {{"12", "DEC"}, "18."},
      {{"HEX", "1E2", "HEX"}, "64"},
      {{"HEX", "123456789", "DEC"}, "591751049."},
      // The mode key drops a pending operator and zeroes the new mode's accumulator.
      {{"2", "+", "3", "HEX", "="}, "0"},
      {{"HEX", "5", "+", "DEC", "1", "="}, "0."},
      {{"HEX", "FF", "+", "1", "=", "DEC", "+", "1", "="}, "257."},
      // One-operand keys.
      {{"HEX", "NOT"}, "FFFFFFFF", Lines{"<NOT>", "= FFFFFFFF"}},
      {{"HEX", "80000000", "»"}, "C0000000", Lines{"<SHR>", "= C0000000"}},
      {{"HEX", "40000000", "«"}, "80000000", Lines{"<SHL>", "= 80000000"}},
      {{"HEX", "80000000", "«"}, "0"},
      {{"HEX", "3", "»"}, "1"},
      {{"HEX", "5", "+", "3", "NOT"}, "FFFFFFFC"},
      {{"HEX", "5", "+", "3", "NOT", "="}, "FFFFFFFC"},
      {{"HEX", "5", "+", "NOT", "«"}, "FFFFFFF4"},
      // Bitwise operators.
      {{"C", "HEX", "F", "AND", "3", "="}, "3", Lines{"<Clear>", "F", "<AND> 3", "= 3"}},
      {{"HEX", "hC", "OR", "3", "="}, "F", Lines{"C", "<OR> 3", "= F"}},
      {{"HEX", "F", "XOR", "5", "="}, "A", Lines{"F", "<XOR> 5", "= A"}},
      // An operand of 0 is not applied: the operator stays pending.
      {{"HEX", "5", "AND", "0", "="}, "5", Lines{"5"}},
      {{"HEX", "5", "AND", "0", "=", "3", "="}, "1", Lines{"5", "<AND> 3", "= 1"}},
      {{"HEX", "5", "+", "AND"}, "5", Lines{"5"}, 1},
      // An operator after an unapplied operand of 0 replaces the pending one; the accumulator's
      // text that "=" left in the entry goes to the tape.
      {{"HEX", "5", "AND", "+", "3", "="}, "8", Lines{"5", "5", "+ 3", "= 8"}},
      {{"HEX", "5", "AND", "3", "+", "2", "="},
       "3",
       Lines{"5", "<AND> 3", "= 1", "", "+ 2", "= 3"}},
      // 32-bit arithmetic wraps.
      {{"HEX", "7", "÷", "2", "="}, "3", Lines{"7", "÷ 2", "= 3"}},
      {{"HEX", "80000000", "÷", "FFFFFFFF", "="},
       "80000000",
       Lines{"80000000", "÷ FFFFFFFF", "= 80000000"}},
      {{"HEX", "FFFFFFF9", "÷", "2", "="}, "FFFFFFFD"},
      {{"HEX", "7", "÷", "FFFFFFFE", "="}, "FFFFFFFD"},
      {{"HEX", "7FFFFFFF", "+", "1", "="}, "80000000"},
      {{"HEX", "0", "-", "1", "="}, "FFFFFFFF"},
      {{"HEX", "FFFFFFFF", "*", "FFFFFFFF", "="}, "1"},
      {{"HEX", "10000", "*", "10000", "="}, "0"},
      {{"HEX", "2", "+", "3", "*", "4", "="}, "14"},
      // Only the last eight digits count.
      {{"HEX", "1FFFFFFFF", "+", "1", "="}, "0"},
      // "C" keeps the mode.
      {{"HEX", "C", "A"}, "A", Lines{"<Clear>"}},
      // Keys that do not apply.
      {{"A"}, "", Lines{}, 1},
      {{"1", "AND"}, "1", Lines{}, 1},
      {{"1", "NOT"}, "1", Lines{}, 1},
      {{"1", "«"}, "1", Lines{}, 1},
      {{"HEX", "2", "Xⁿ"}, "2", Lines{}, 1},
      {{"HEX", "2", "."}, "2", Lines{}, 1},
      {{"HEX", "2", "+/-"}, "2", Lines{}, 1},
      {{"HEX", "2", "SIN", "COS", "TAN", "Log", "Ln", "√X", "X²", "π"}, "2", Lines{}, 8},
      {{"HEX", "2", "◄", "◄"}, "", Lines{}, 1},
  });
}

TEST(CalcEngine, ScientificAndMemoryKeys) {
  RunTable({
      // The degree factor is 3.14159 / 180.
      {{"30", "SIN"}, "0.4999996*", Lines{"<Sine>", "= 0.4999996*"}},
      {{"90", "COS"}, "1.32679*e-006", Lines{"<Cosine>", "= 1.32679*e-006"}},
      {{"45", "TAN"}, "0.999998*"},
      {{"100", "Log"}, "2.", Lines{"<Log>", "= 2."}},
      {{"1", "Ln"}, "0.", Lines{"<Ln>", "= 0."}},
      {{"9", "√X"}, "3.", Lines{"<Square Root>", "= 3."}},
      {{"1", ".", "5", "X²"}, "2.25", Lines{"<Squared>", "= 2.25"}},
      // Square and root complete a pending operation; the other functions drop it.
      {{"2", "+", "3", "X²"}, "25.", Lines{"2", "+ 3", "= 5.", "<Squared>", "= 25."}},
      {{"1", "+", "30", "SIN"}, "0.4999996*", Lines{"1", "<Sine>", "= 0.4999996*"}},
      {{"1", "+", "30", "SIN", "="}, "0.4999996*"},
      {{"2", "+", "28", "=", "SIN"}, "0.4999996*"},
      // The result is the accumulator afterwards.
      {{"100", "Log", "+", "1", "="}, "3."},
      {{"100", "Log", "5", "*", "2", "="}, "4."},
      // The π constant is an entry.
      {{"π"}, "3.141593", Lines{}},
      {{"π", "1"}, "3.1415931"},
      {{"C", "2", "*", "π", "="}, "6.283186"},
      {{"C", "π", "*", "2", "="}, "6.283186"},
      {{"2", "+", "π", "◄"}, "3.14159"},
      // Memory store and recall.
      {{"2", "+", "3", "=", "MIn"}, "5.", Lines{"2", "+ 3", "= 5.", ""}, 0, Lines{"store 5."}},
      {{"7", "MIn"}, "7", Lines{"7"}, 0, Lines{"store 7."}},
      {{"2", "+", "3", "=", "MIn", "MOut", "recall:5"},
       "5.",
       Lines{"2", "+ 3", "= 5.", "", "<MemIn>"},
       0,
       Lines{"store 5.", "recall"}},
      {{"2", "+", "3", "=", "MIn", "MOut", "recall:5", "+", "1", "="},
       "6.",
       Lines{"2", "+ 3", "= 5.", "", "<MemIn>", "5.", "+ 1", "= 6."}},
      {{"recall:5", "+", "1", "="}, "6."},
      {{"recall:5", "1"}, "5.1"},
      {{"2", "*", "recall:2.5", "="}, "5."},
      {{"HEX", "FF", "MIn"}, "FF", Lines{"FF"}, 0, Lines{"post 0", "store 255."}},
      {{"HEX", "NOT", "MIn"}, "FFFFFFFF", std::nullopt, 0, Lines{"post 0", "store -1."}},
      {{"HEX", "recall:255"}, "FF", Lines{"<MemIn>"}},
      {{"HEX", "recall:-1"}, "FFFFFFFF"},
      {{"HEX", "recall:2.9"}, "2"},
      {{"HEX", "recall:2.9", "+", "1", "="}, "3"},
      {{"5", "MC", "TC"}, "5", Lines{}, 0, Lines{"mem clear", "tape clear"}},
      {{"HEX", "5", "MOut", "MC", "TC"},
       "5",
       Lines{},
       0,
       Lines{"post 0", "recall", "mem clear", "tape clear"}},
      // The window keys.
      {{"Prog", "Graph", "HELP", "ASCII", "About"},
       "",
       Lines{},
       0,
       Lines{"prog", "graph", "help 2000", "help 2003", "about"}},
  });
}

// Which output comes first: the display, the tape lines, the memory window.
TEST(CalcEngine, OrderOfOutputs) {
  RunTable({
      {{"1", "+", "2", "="},
       "3.",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 1", "tape 1", "show 2", "tape + 2", "show 3.", "tape = 3."}},
      {{"5", "="}, "0.", std::nullopt, 0, std::nullopt, Lines{"show 5", "show 0."}},
      {{"1", "÷", "0", "="},
       "0",
       std::nullopt,
       1,
       std::nullopt,
       Lines{"show 1", "tape 1", "show 0", "beep"}},
      {{"1", "Xⁿ", "999", "="},
       "1.",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 1", "tape 1", "show 9", "show 99", "show 999", "tape ^ 999", "show 1.",
             "tape = 1."}},
      {{"1", "0", "Xⁿ", "999", "="},
       "Error",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 1", "show 10", "tape 10", "show 9", "show 99", "show 999", "tape ^ 999",
             "show Error", "tape = Error"}},
      // A function shows its result, then logs its name and the result.
      {{"1", "Log"},
       "0.",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 1", "show 0.", "tape <Log>", "tape = 0."}},
      {{"0", "Ln"},
       "Error",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 0", "show Error", "tape <Ln>", "tape = Error"}},
      {{"2", "+", "3", "X²"},
       "25.",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"show 2", "tape 2", "show 3", "tape + 3", "show 5.", "tape = 5.", "show 25.",
             "tape <Squared>", "tape = 25."}},
      // The one-operand hexadecimal keys log first, then show.
      {{"HEX", "NOT"},
       "FFFFFFFF",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"post 0", "tape <NOT>", "tape = FFFFFFFF", "show FFFFFFFF"}},
      {{"HEX", "1", "+", "2", "="},
       "3",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"post 0", "show 1", "tape 1", "show 2", "tape + 2", "show 3", "tape = 3"}},
      {{"C"}, "0", std::nullopt, 0, std::nullopt, Lines{"tape <Clear>", "clear 0"}},
      {{"7", "MIn"}, "7", std::nullopt, 0, std::nullopt, Lines{"show 7", "tape 7", "store 7."}},
      {{"recall:5"}, "5.", std::nullopt, 0, std::nullopt, Lines{"tape <MemIn>", "show 5."}},
      {{"π"}, "3.141593", std::nullopt, 0, std::nullopt, Lines{"show 3.141593"}},
      {{"HEX"}, "0", std::nullopt, 0, std::nullopt, Lines{"post 0"}},
      {{"MOut", "MC", "TC"},
       "",
       std::nullopt,
       0,
       std::nullopt,
       Lines{"recall", "mem clear", "tape clear"}},
  });
}

TEST(CalcEngine, ATakenUpNumberIsTheLastResultWithNothingPending) {
  RunTable({
      {{"resume:DEC:19."}, "19.", Lines{}, 0, Lines{}, Lines{"show 19."}},
      {{"resume:DEC:19.", "5"}, "5"},
      {{"resume:DEC:19.", "+", "1", "="}, "20.", Lines{"19.", "+ 1", "= 20."}},
      {{"resume:DEC:19.", "="}, "19."},
      {{"resume:DEC:19.", "HEX"}, "13"},
      {{"resume:DEC:19.", "C"}, "0"},
      {{"resume:DEC:12"}, "12."},
      {{"resume:DEC:-2.25", "+/-"}, "2.25"},
      {{"resume:DEC:Error"}, "0."},
      {{"resume:DEC:"}, "0."},
      // Whatever came before is gone: the mode, a pending operator, an entry.
      {{"HEX", "5", "+", "resume:DEC:3.", "*", "2", "="}, "6."},
      {{"resume:HEX:FF"}, "FF"},
      {{"resume:HEX:FF", "+", "1", "="}, "100", Lines{"FF", "+ 1", "= 100"}},
      {{"resume:HEX:FF", "5"}, "5"},
      {{"resume:HEX:FF", "DEC"}, "255."},
      {{"resume:HEX:FF", "HEX"}, "FF"},
      {{"resume:HEX:FF", "NOT"}, "FFFFFF00"},
      {{"resume:HEX:FFFFFFFF", "DEC"}, "-1."},
      {{"resume:HEX:1.5"}, "0"},
      {{"resume:HEX:123456789"}, "0"},
  });
  CalcState s;
  s.hwndDisplay = 7;
  Recorder r(s);
  CalcResume(s, r, MODE_HEX, "A");
  EXPECT_EQ(s.mode, MODE_HEX);
  EXPECT_EQ(s.hwndDisplay, 7u);  // the windows stay the keypad's
}

TEST(CalcEngine, ReturnsTheNewMode) {
  CalcState s;
  Recorder r(s);
  EXPECT_EQ(CalcCommand(CMD_HEX, s, r), MODE_HEX);
  EXPECT_EQ(s.mode, MODE_HEX);
  EXPECT_EQ(CalcCommand(CMD_HEX_A, s, r), 0);
  EXPECT_EQ(CalcCommand(CMD_DEC, s, r), MODE_DEC);
  EXPECT_EQ(s.mode, MODE_DEC);
  EXPECT_EQ(CalcCommand(CMD_HEX_A, s, r), 0);  // refused
  EXPECT_EQ(r.beeps, 1);
}

TEST(CalcEngine, UnknownIdsChangeNothing) {
  // Whatever state the keys before left behind, also the one after an "Error".
  const Lines starts[] = {{"2", "+", "3"}, {"HEX", "5", "AND"}, {"0", "Log"}, {"9", "Xⁿ", "999"}};
  for (const auto& keys : starts) {
    SCOPED_TRACE(Join(keys));
    CalcState s;
    Recorder r(s);
    for (const auto& k : keys) Press(k, s, r);
    const CalcState before = s;
    const auto trace = r.trace.size();
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
      if (CalcKeyLabel(static_cast<std::uint16_t>(id)) != nullptr) continue;
      EXPECT_EQ(CalcCommand(static_cast<std::uint16_t>(id), s, r), 0);
    }
    EXPECT_EQ(s, before);
    EXPECT_EQ(r.trace.size(), trace);
    EXPECT_EQ(r.beeps, 0);
  }
}

TEST(HexTextToLong, Table) {
  const std::pair<const char*, std::int32_t> rows[] = {
      {"", 0},
      {"0", 0},
      {"FF", 255},
      {"FFFFFFFF", -1},
      {"7FFFFFFF", 2147483647},
      {"80000000", INT32_MIN},
      {"123456789", 0x23456789},
      {"FFFFFFFFF", -1},
      {"100000000", 0},
      // Other characters count with their code minus 48.
      {".", -2},
      {"1.", 14},
      {"-", -3},
      {"a", 49},
      {"G", 23},
      {"1E2", 0x1E2},
  };
  for (const auto& [text, value] : rows) EXPECT_EQ(HexTextToLong(text), value) << text;
}

TEST(FormatHex, Table) {
  const std::pair<std::int32_t, const char*> rows[] = {
      {0, "0"},
      {255, "FF"},
      {-1, "FFFFFFFF"},
      {INT32_MIN, "80000000"},
      {INT32_MAX, "7FFFFFFF"},
      {0x0ABCDEF0, "ABCDEF0"},
      {16, "10"},
  };
  for (const auto& [v, text] : rows) {
    EXPECT_EQ(FormatHex(v), text) << v;
    EXPECT_EQ(HexTextToLong(FormatHex(v)), v);
  }
}

TEST(DoubleToLong, Table) {
  const std::pair<double, std::int32_t> rows[] = {
      {0.0, 0},
      {-0.0, 0},
      {4294967297.9, 1},
      {-1.5, -1},
      {0.9, 0},
      {5000000000.0, 705032704},
      {2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MAX},
      {-4294967296.0, 0},
      {9223372036854775807.0, 0},  // 2^63
      {1e20, 0x63100000},
      {-1e20, -0x63100000},
      {1.5e300, 0},
      {1.7976931348623157e308, 0},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0},
  };
  for (const auto& [x, v] : rows) EXPECT_EQ(DoubleToLong(x), v) << x;
}

}  // namespace
