// The keypad help's worked examples, keyed into the calculator engine: each quoted sentence is in
// the panel and comes out as it says.

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/engine.h"
#include "calc/format.h"
#include "tests/text_pattern.h"

namespace {

// The keypad panel with every run of blanks and line ends made one blank, so that a quote may
// span the text's line breaks.
std::string KeypadPanel() {
  // Opened in binary, so a '\r' before a line end stays in the text until the flattening below
  // turns it into a blank. An unreadable file gives no lines and an empty result, which the test
  // refuses before it looks at any example.
  std::ifstream in(DEVODID_HELP_LIBRARY, std::ios::binary);
  std::string line, panel;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("@panel", 0) == 0) {
      // The blank after the number is part of the match, so a panel 20001 would not be taken for
      // panel 2000. A "@panel" line with another number ends the copying.
      inside = line.rfind("@panel 2000 ", 0) == 0;
      continue;
    }
    // getline drops the line end. It is put back so that the last word of one line and the first
    // of the next stay apart once flattened.
    if (inside) panel += line + "\n";
  }
  std::string flat;
  for (char c : panel) {
    // The cast matters for the UTF-8 bytes of characters such as "÷" and "ⁿ": where char is signed
    // they are negative, and std::isspace is undefined for such values.
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!blank)
      flat += c;
    else if (!flat.empty() && flat.back() != ' ')
      flat += ' ';
  }
  return flat;
}

// Both the hand on the keys and the output the engine writes to. Press passes the object itself to
// the engine with its state, so what a key causes comes back through the overrides below and is
// kept for the test to compare.
class Keys : public CalcOutput {
 public:
  std::string display;
  std::vector<std::string> tape;
  int beeps = 0;

  void Press(const std::string& key) {
    // "recall:" stands for no key: it hands a number straight to CalcRecallValue, which lets an
    // example use values such as 1e999 without typing them. The prefix is 7 characters long, so
    // "recall:2.9" recalls 2.9.
    if (key.rfind("recall:", 0) == 0) {
      CalcRecallValue(state_, *this, DecimalTextToDouble(key.substr(7)));
      return;
    }
    // The labels are collected once, at the first real key, and shared by all later Keys objects.
    static const std::map<std::string, std::uint16_t> ids = [] {
      std::map<std::string, std::uint16_t> m;
      // The counter is wider than the ids on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
      // the loop would not end. Where two ids have the same label, emplace keeps the lower one.
      for (unsigned id = 0; id <= 0xFFFF; ++id)
        if (const char* label = CalcKeyLabel(static_cast<std::uint16_t>(id)))
          m.emplace(label, static_cast<std::uint16_t>(id));
      // Assigned rather than emplaced, because emplace would leave an entry already made for the
      // label "C" as it is.
      m["C"] = CMD_CLEAR;  // not the hexadecimal digit
      return m;
    }();
    const auto it = ids.find(key);
    // A failed assertion leaves Press but not the test: the example's remaining keys are still
    // pressed, and the failure names the unknown label.
    ASSERT_NE(it, ids.end()) << "no key " << key;
    CalcCommand(it->second, state_, *this);
  }

  // All three ways of setting the display end in the same string, so an example sees just the last
  // text shown, not how it got there.
  void ShowText(std::string_view t) override { display = t; }
  void PostText(std::string_view t) override { display = t; }
  void ClearDisplay(std::string_view t) override { display = t; }
  void TapeAppend(std::string_view line) override { tape.emplace_back(line); }
  // Ignored, so the tape keeps each line appended since the object was made.
  void TapeClear() override {}
  void MemStore(double) override {}
  void MemRecall() override {}
  void MemClear() override {}
  // Presses equals on the same state, so whatever that shows, logs or beeps is recorded here too.
  void CompletePending() override { CalcCommand(CMD_EQUALS, state_, *this); }
  void Beep(unsigned, unsigned) override { ++beeps; }
  void OpenProgramDirectory() override {}
  void OpenGraphDialog() override {}
  void ShowHelpPanel(std::uint16_t) override {}
  void OpenAbout() override {}

 private:
  // Carries the mode, the typed number and any waiting operator from one key to the next.
  CalcState state_;
};

struct Example {
  std::string quote;  // as it stands in the panel, line breaks as blanks
  // Key labels, or "recall:" entries, in the order they are pressed.
  std::vector<std::string> keys;
  std::string display;                 // a '*' stands for any characters
  std::vector<std::string> tape = {};  // unchecked when empty
  // Compared in each example, so one that gives no count also demands that nothing beeps.
  int beeps = 0;
};

TEST(KeypadHelp, WorkedExamplesComeOutAsTheHelpSays) {
  const std::string panel = KeypadPanel();
  // Stops here with one failure instead of reporting every quote as missing.
  ASSERT_FALSE(panel.empty());
  // The panel is flattened but its Markdown escapes are kept, so a quoted "*" is written "\\*"
  // here. Operators work in the order they are keyed: in the first example 2 + 3 makes 5, and
  // times 4 gives 20.
  const Example examples[] = {
      {"**2 + 3 \\* 4 =** shows `20.`", {"2", "+", "3", "*", "4", "="}, "20."},
      {"**3 \\* 4 + 2 =** shows `14.`", {"3", "*", "4", "+", "2", "="}, "14."},
      {"**2 + 3 =** shows `5.`, and then **\\* 4 =** shows `20.`",
       {"2", "+", "3", "=", "*", "4", "="},
       "20."},
      {"after **2 + 3 =**, typing **7 \\* 2 =** shows `10.`",
       {"2", "+", "3", "=", "7", "*", "2", "="},
       "10."},
      {"pressing **5 =** straight after **C** shows `0.`", {"C", "5", "="}, "0."},
      {"`1.2.3` counts as 1.2", {"1", ".", "2", ".", "3", "*", "1", "="}, "1.2"},
      {"**+/- 5** gives -5", {"+/-", "5"}, "-5"},
      {"multiply it by minus one: **\\* +/- 1 =**",
       {"2", "+", "3", "=", "*", "+/-", "1", "="},
       "-5."},
      {"**2 Xⁿ 10 =** shows `1024.`", {"2", "Xⁿ", "1", "0", "="}, "1024."},
      {"Dividing by zero is refused with a beep", {"8", "÷", "0", "="}, "0", {"8"}, 1},
      {"**100 Log** shows `2.`", {"1", "0", "0", "Log"}, "2."},
      {"**1 Ln** shows `0.`", {"1", "Ln"}, "0."},
      {"**9 √X** shows `3.`", {"9", "√X"}, "3."},
      {"**1.5 X²** shows `2.25`", {"1", ".", "5", "X²"}, "2.25"},
      {"**2 \\* π =** shows `6.283186`", {"2", "*", "π", "="}, "6.283186"},
      {"after **2 + 28 =** (which shows `30.`), **SIN** gives the sine of 30 degrees",
       {"2", "+", "2", "8", "=", "SIN"},
       "0.4999996*"},
      {"**1 + 30 SIN** shows the sine of 30 degrees and the addition is forgotten",
       {"1", "+", "3", "0", "SIN", "="},
       "0.4999996*"},
      {"**2 + 3 X²** shows `25.`", {"2", "+", "3", "X²"}, "25."},
      {"**30 SIN** shows `0.4999996...`", {"3", "0", "SIN"}, "0.4999996*"},
      {"**90 COS** shows a tiny number (about 1.3e-006)", {"9", "0", "COS"}, "1.3*e-006"},
      {"**7 ÷ 2 =** shows `3`", {"HEX", "7", "÷", "2", "="}, "3"},
      {"**255 HEX** shows `FF`", {"2", "5", "5", "HEX"}, "FF"},
      {"**255 HEX** shows `FF`; **DEC** then shows `255.`", {"2", "5", "5", "HEX", "DEC"}, "255."},
      {"**+/- 1 HEX** shows `FFFFFFFF`; **DEC** then shows `-1.`",
       {"+/-", "1", "HEX", "DEC"},
       "-1."},
      {"2.9 becomes `2`", {"2", ".", "9", "HEX"}, "2"},
      {"**1 2 DEC** shows `18.`", {"1", "2", "DEC"}, "18."},
      {"**F AND 3 =** shows `3`", {"HEX", "F", "AND", "3", "="}, "3"},
      {"**8 0 0 0 0 0 0 0 »** shows `C0000000`",
       {"HEX", "8", "0", "0", "0", "0", "0", "0", "0", "»"},
       "C0000000"},
      {"**5 AND 0 =** shows `5` and the **AND** is still waiting",
       {"HEX", "5", "AND", "0", "=", "3", "="},
       "1"},
      {"255 shows `FF`, 2.9 shows `2`", {"HEX", "recall:2.9"}, "2"},
      {"Keying **1 2 + 7 =** leaves the lines `12`, `+ 7` and `= 19.`",
       {"1", "2", "+", "7", "="},
       "19.",
       {"12", "+ 7", "= 19."}},
      // Results that are not numbers.
      {"a power that is far too large (**1 0 Xⁿ 4 0 0 =**)",
       {"1", "0", "Xⁿ", "4", "0", "0", "="},
       "Error",
       {"10", "^ 400", "= Error"}},
      {"the logarithm of 0 (**0 Ln**)", {"0", "Ln"}, "Error"},
      {"the root of a negative number (**+/- 4 √X**)", {"+/-", "4", "√X"}, "Error"},
      {"the next number you type starts a new one, so **3 + 4 =** shows `7.`",
       {"1", "0", "Xⁿ", "4", "0", "0", "=", "3", "+", "4", "="},
       "7."},
      {"shown as `1.797693134862316e+308`",
       {"recall:1.7976931348623157e308"},
       "1.797693134862316e+308"},
      {"gives `Error` as soon as an operator, **=** or a scientific key uses it",
       {"recall:1.7976931348623157e308", "+"},
       "Error"},
      {"gives `Error` as soon as an operator, **=** or a scientific key uses it",
       {"1", "+", "recall:1.7976931348623157e308", "="},
       "Error"},
      {"gives `Error` as soon as an operator, **=** or a scientific key uses it",
       {"recall:1.7976931348623157e308", "X²"},
       "Error"},
      {"a digit, **.** or **+/-** that would make the number you are typing longer than 99 "
       "characters",
       std::vector<std::string>(100, "1"),
       std::string(99, '1'),
       {},
       1},
      {"**MIn** for a number too large to store",
       {"recall:1.7976931348623157e308", "MIn"},
       "1.797693134862316e+308",
       {"<MemIn>"},
       1},
      {"a register whose field holds a number beyond the range, such as `1e999`",
       {"5", "recall:1e999"},
       "5",
       {},
       1},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.quote);
    // Not fatal, so the keys are still tried when the sentence has been reworded, and both kinds
    // of failure show in one run.
    EXPECT_NE(panel.find(e.quote), std::string::npos) << "not in the keypad help";
    // A new calculator for each example, so no mode, waiting operator or tape line is left over
    // from the one before.
    Keys k;
    for (const std::string& key : e.keys) k.Press(key);
    // The pattern goes first: "0.4999996*" accepts whatever digits follow the ones the help
    // prints.
    EXPECT_TRUE(Matches(e.display, k.display)) << k.display;
    // A given tape must match line for line, with nothing before or after it. An empty one
    // switches the check off, so it cannot be used to demand an empty tape.
    if (!e.tape.empty()) {
      EXPECT_EQ(k.tape, e.tape);
    }
    EXPECT_EQ(k.beeps, e.beeps);
  }
}

}  // namespace
