/*
 * Follows a typed function from text to stored definition. CheckFunction shortens function names
 * to single signs in place and returns a code, 1 meaning the text passes; CompileFunction turns
 * the shortened text into postfix form; PrepareGraphFunction goes the whole way and leaves text
 * and form in a GraphSpec, or refuses. The order matters, since the compiler works on the signs
 * that the check puts in.
 */
#include "graph/function.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CheckCase {
  const char* text;
  std::uint16_t code;
  const char* rewritten;
};

TEST(CheckFunction, CodesAndRewrittenTexts) {
  // The text is rewritten even when it is refused: LOGN X comes back as "N X with code 8. Code 1
  // does not promise well-ordered parens: X)+(X has one of each and passes here, and only
  // compiling it reports the order.
  const CheckCase cases[] = {
      {"", 1, ""},
      {"   ", 1, "   "},
      {"SIN X", 1, "# X"},
      {"@X", 1, "@X"},
      {"XCOSX", 1, "X@X"},
      {"COS LOG LN SIN TAN SQRT X", 1, "@ \" ' # $ & X"},
      {"SINSIN X", 1, "## X"},
      {"LOGN X", 8, "\"N X"},  // LOG goes first, so no LN is left
      {"S I N X", 3, "S I N X"},
      {"X\t+1", 3, "X\t+1"},
      {"X,1", 3, "X,1"},
      {"5%", 3, "5%"},
      {"Y", 3, "Y"},
      {"XX", 4, "XX"},
      {"X X", 4, "X X"},  // the rules see the text without its blanks
      {"2X", 7, "2X"},
      {"X2", 7, "X2"},
      {"(X)2", 6, "(X)2"},
      {"(X)X", 6, "(X)X"},
      {"(X)(X)", 6, "(X)(X)"},
      {"(X).5", 6, "(X).5"},
      {"-X", 8, "-X"},
      {"*2", 8, "*2"},
      {"^X", 8, "^X"},
      {"X+", 8, "X+"},
      {"SIN", 8, "#"},
      {"X*-1", 8, "X*-1"},
      {"X*~1", 1, "X*~1"},
      {"(X", 2, "(X"},
      {"X)", 2, "X)"},
      {"X)+(X", 1, "X)+(X"},
      {"X~", 1, "X~"},
      {"~~X", 1, "~~X"},
      {"2(X)", 1, "2(X)"},
      {"2SIN X", 1, "2# X"},
      {"(-X)", 1, "(-X)"},
      {"1.2.3", 1, "1.2.3"},
      {"SIN COS X", 1, "# @ X"},
      {"SIN~X", 1, "#~X"},
      {"2 3", 1, "2 3"},
      // the first failing rule wins, in the order of the walk
      {"X)Y", 3, "X)Y"},
      {"(XX", 4, "(XX"},
      {"X+*", 8, "X+*"},
  };
  for (const auto& c : cases) {
    // A fresh copy, as the check changes the string it is given.
    std::string text = c.text;
    EXPECT_EQ(CheckFunction(text), c.code) << '"' << c.text << '"';
    EXPECT_EQ(text, c.rewritten) << '"' << c.text << '"';
  }
}

TEST(CheckFunction, TextEndsAtItsTerminator) {
  // The length of 6 keeps the NUL and the XX behind it in the string. Read to its full length it
  // would fail with code 4 for the two X's.
  std::string text("X+1\0XX", 6);
  EXPECT_EQ(CheckFunction(text), 1);
  EXPECT_EQ(text, "X+1");
}

TEST(FunctionErrorText, MessagesFitTheBoxBuffer) {
  const struct {
    std::uint16_t code;
    const char* text;
  } cases[] = {
      {2, "Your function is missing one or more parens."},
      {3, "Your function has an invaid operator."},
      {4, "Your function has a X next to a X. Try X*X or X^2 ."},
      {6, "Your function has two operators next to each other."},
      {7, "Your function has a number next to a X. Try <number> * X ."},
      {8, "Your function has an operator, but no operand."},
  };
  for (const auto& c : cases) EXPECT_EQ(FunctionErrorText(c.code), c.text);
  // For these codes the wording is left open; only a text of fewer than 80 characters is required.
  for (std::uint16_t code : {kFunctionParenOrder, kFunctionTextTooLong, kFunctionFormTooLong}) {
    EXPECT_FALSE(FunctionErrorText(code).empty());
    EXPECT_LT(FunctionErrorText(code).size(), 80u);
  }
  EXPECT_TRUE(FunctionErrorText(kFunctionOk).empty());
  EXPECT_TRUE(FunctionErrorText(5).empty());
}

// Checks, then compiles, as the compiler needs the single signs. The form starts with old text in
// it, so a compiler that appended instead of replacing would be caught.
std::string Compiled(const char* typed, std::uint16_t* code = nullptr) {
  std::string text = typed;
  EXPECT_EQ(CheckFunction(text), 1) << typed;
  std::string form = "left over from before";
  const std::uint16_t result = CompileFunction(text, form);
  if (code) *code = result;
  return form;
}

TEST(CompileFunction, Forms) {
  // Equal powers group from the right, so 2^3^2 is 2^(3^2) = 512, while 8/2/2 groups from the left
  // and gives 2. SIN binds tighter than ^ and SQRT looser: SIN X^2 squares the sine, SQRT X^2
  // takes the root of the square. Blanks in a form are separators the compiler writes; typed ones
  // vanish, so 2 3 becomes 23.
  const struct {
    const char* typed;
    const char* form;
  } cases[] = {
      {"2*X+1", "2 X* 1+"},
      {"X^2", "X 2^"},
      {"2^3^2", "2 3 2^^"},
      {"8/2/2", "8 2/ 2/"},
      {"~X^2", " X 2^~"},
      {"X^~2", "X 2~^"},
      {"(X+1)*(X-1)", " X 1+ X 1-*"},
      {"X*X*X-2*X", "X X* X* 2 X*-"},
      {"3.5*SIN(2*X)", "3.5 2 X*#*"},
      {"SIN(X)", " X#"},
      {"SIN X^2", " X# 2^"},
      {"COS X*2", " X@ 2*"},
      {"SIN COS X", " # X@"},
      {"SIN~X", " # X~"},
      {"2(X)", "2 X"},
      {"2 3", "23"},
      {"X~", "X ~"},
      {"", ""},
      // beyond the table
      {"SQRT X^2", " X 2^&"},
      {"SIN(COS(X))", " X@#"},
      {"SQRT SQRT X", " X&&"},
      {"LOG~X", " X~\""},
      {"1 . 5 + X", "1.5 X+"},
  };
  for (const auto& c : cases) {
    std::uint16_t code = 0;
    EXPECT_EQ(Compiled(c.typed, &code), c.form) << c.typed;
    EXPECT_EQ(code, kFunctionOk) << c.typed;
  }
}

TEST(CompileFunction, CloseWithNothingOpenStopsAtTheBottom) {
  std::uint16_t code = 0;
  // The unwinding keeps the sentinel; the "(" left open comes out at the end.
  EXPECT_EQ(Compiled("X)+(X", &code), "X X(+");
  EXPECT_EQ(code, kFunctionParenOrder);
  // The middle pair matches, so + finds just the * waiting and writes it out first. At the end the
  // open paren lies above the + and comes out before it.
  EXPECT_EQ(Compiled("X)*(X)+(X", &code), "X X* X(+");
  EXPECT_EQ(code, kFunctionParenOrder);
}

TEST(CompileFunction, OperatorStackHoldsNinetyNineEntries) {
  // The sentinel takes one of the 99; each push beyond them is lost.
  std::string form;
  // No ~ is written out before the X, so all 120 pile up: 98 fit beside the sentinel and 22 are
  // dropped, with the code still kFunctionOk.
  EXPECT_EQ(CompileFunction(std::string(120, '~') + "X", form), kFunctionOk);
  EXPECT_EQ(form, " X" + std::string(98, '~'));
}

TEST(CompileFunction, OtherBlanksAreSkipped) {
  std::string form;
  // Compiled without the check. The one blank in the form is the separator written for the +, not
  // a character of the input.
  EXPECT_EQ(CompileFunction("\a1\n+\v2\r", form), kFunctionOk);
  EXPECT_EQ(form, "1 2+");
}

TEST(GraphText, KeepsSixtyNineCharacters) {
  GraphText field;
  // Filled with a visible character, so the end of the text read back must come from a terminator
  // that SetGraphText wrote.
  field.fill('#');
  EXPECT_TRUE(SetGraphText(field, std::string(69, 'X')));
  EXPECT_EQ(GetGraphText(field), std::string(69, 'X'));
  // A text one character too long is refused whole, not cut, and the field keeps what it held.
  EXPECT_FALSE(SetGraphText(field, std::string(70, 'Y')));
  EXPECT_EQ(GetGraphText(field), std::string(69, 'X'));
  field.fill('Z');  // no terminator at all
  EXPECT_EQ(GetGraphText(field).size(), kGraphTextSize);
}

// A sum of n X's. Each further term adds a blank, an X and a + to the form, making 1 + 3 * (n - 1)
// characters: 67 for 23 terms, 70 for 24. The typed text has only 2 * n - 1, 47 for 24 terms, so
// the form reaches its limit first.
std::string Terms(int n) {
  std::string s = "X";
  for (int i = 1; i < n; ++i) s += "+X";
  return s;
}

TEST(PrepareGraphFunction, StoresTextAndFormOrRefuses) {
  // A null text or form skips that comparison; an empty one demands that a refusal leaves the
  // field empty. Letters are stored in capitals and names in full, so sin x is kept as SIN X
  // although its form holds the sign #.
  const struct {
    std::string typed;
    std::uint16_t code;
    const char* text;
    const char* form;
  } cases[] = {
      {"x^2", kFunctionOk, "X^2", "X 2^"},
      {"sin x", kFunctionOk, "SIN X", " X#"},
      {"2x", kFunctionNumberNextToX, "", ""},
      {"x)+(x", kFunctionParenOrder, "", ""},
      {std::string(69, '1'), kFunctionOk, nullptr, nullptr},
      {std::string(70, '1'), kFunctionTextTooLong, "", ""},
      {Terms(23), kFunctionOk, nullptr, nullptr},  // a form of 67 characters
      {Terms(24), kFunctionFormTooLong, "", ""},   // a form of 70
      // only 89 characters are read: the "Y" after them is never seen
      {"X" + std::string(88, ' ') + "Y", kFunctionTextTooLong, "", ""},
  };
  for (const auto& c : cases) {
    // A new definition for each case, so that nothing stored by an accepted function can show up
    // in a refused one.
    GraphSpec def;
    EXPECT_EQ(PrepareGraphFunction(c.typed, def), c.code) << c.typed;
    if (c.text) {
      EXPECT_EQ(GetGraphText(def.functionText), c.text) << c.typed;
    }
    if (c.form) {
      EXPECT_EQ(GetGraphText(def.compiledForm), c.form) << c.typed;
    }
  }
}

}  // namespace
