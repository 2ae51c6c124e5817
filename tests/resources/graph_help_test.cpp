// The graph help's functions, run through the checker, the compiler and the evaluator: its
// message table with the examples of each row, its tables of operators and of graphs, and the
// sentences quoted below.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/format.h"
#include "graph/evaluator.h"
#include "graph/function.h"
#include "tests/resources/help_text.h"

namespace {

// Compares what the graph help says with what the program does with the same functions. Text taken
// from one help panel, or written beside a quote from it, goes through Graphed, which prepares a
// typed function and keeps both the result code and the compiled form. The first two tests draw
// their functions from the panel's tables and hand the good ones to ExpectAccepted, which also
// holds the compiled length against HelpCount. The last test works from a list of claims, looking
// up the quoted sentence and then evaluating or refusing its functions.
constexpr int kGraphPanel = 2002;

// What the graph dialog's Graph It makes of a typed function.
struct Graphed {
  // def has to stay declared before code: members are initialized in declaration order, and this
  // call fills def while code is being initialized.
  explicit Graphed(const std::string& typed) : code(PrepareGraphFunction(typed, def)) {}
  // Meaningful when code is kFunctionOk, so callers check that before evaluating.
  double At(double x) const { return EvaluateFunction(GetGraphText(def.compiledForm), x); }
  GraphSpec def;
  std::uint16_t code;
};

// The working form's places as the help counts them: one for X, a digit or a point, two for an
// operator or function name, one for "(", none for blanks and ")". The help promises that a
// function within 69 of them fits.
size_t HelpCount(const std::string& text) {
  // A copy, because CheckFunction rewrites its argument and the caller's text is still needed for
  // messages.
  std::string work = text;
  CheckFunction(work);  // the names become one-character codes
  size_t count = 0;
  for (char c : work) {
    if (c == ' ' || c == ')') continue;
    const bool op = std::string_view("+-*/^~@\"'#$&").find(c) != std::string_view::npos;
    // SIN(X) counts 4: two for the name, one for the parenthesis, one for X, none for the closing
    // parenthesis.
    count += op ? 2 : 1;
  }
  return count;
}

void ExpectAccepted(const std::string& function) {
  const Graphed g(function);
  EXPECT_EQ(g.code, kFunctionOk) << function << ": " << FunctionErrorText(g.code);
  // The count is an upper bound on the compiled length, not an exact match; without this the 69
  // the help promises could be too generous.
  EXPECT_LE(GetGraphText(g.def.compiledForm).size(), HelpCount(function)) << function;
}

TEST(GraphHelp, EveryMessageIsInTheTableWithExamplesThatGiveIt) {
  const auto rows =
      HelpTable(HelpPanel(kGraphPanel), "| Message | What is wrong | Example and remedy |");
  std::set<std::string> in_help;
  for (const auto& row : rows) {
    // Stops the test before row[0] and row[2] are read from a row with fewer cells.
    ASSERT_EQ(row.size(), 3u);
    const std::string message = Unescaped(row[0]);
    SCOPED_TRACE(message);
    in_help.insert(message);
    // Each "`wrong` → `right`" of the last cell: the first gives this message, the rest are fine.
    std::string_view examples = row[2];
    while (!examples.empty()) {
      // Without a further semicolon find gives npos, so the end is clamped to the rest of the
      // cell. For "a;b" the first round takes "a" and drops two characters, the second takes "b"
      // and leaves nothing, which ends the loop.
      const size_t end = std::min(examples.find(';'), examples.size());
      const std::string_view item = examples.substr(0, end);
      examples.remove_prefix(std::min(end + 1, examples.size()));
      const size_t arrow = item.find("→");
      // A piece without an arrow is plain advice and has no pair to run.
      if (arrow == std::string_view::npos) continue;
      const std::vector<std::string> wrong = CodeSpans(item.substr(0, arrow));
      ASSERT_FALSE(wrong.empty()) << item;
      EXPECT_EQ(FunctionErrorText(Graphed(wrong.front()).code), message) << wrong.front();
      for (const std::string& right : CodeSpans(item.substr(arrow))) ExpectAccepted(right);
    }
  }
  std::set<std::string> in_product;
  for (std::uint16_t code = 0; code < 64; ++code) {
    // Codes without a text are skipped. A message has to have a code below 64 to take part in the
    // comparison.
    if (!FunctionErrorText(code).empty()) in_product.emplace(FunctionErrorText(code));
  }
  // Equal sets work both ways: a message missing from the help fails, and so does a help row whose
  // message no code gives.
  EXPECT_EQ(in_help, in_product);
}

TEST(GraphHelp, TablesHoldFunctionsThatGraph) {
  const std::vector<std::string> panel = HelpPanel(kGraphPanel);
  const auto operators = HelpTable(panel, "| Operator | Meaning | Example |");
  // A minimum row count keeps the loop below from passing on an empty table.
  ASSERT_GE(operators.size(), 6u);
  for (const auto& row : operators) {
    for (const std::string& f : CodeSpans(row.at(2))) ExpectAccepted(f);
  }
  const auto graphs = HelpTable(panel, "| Function | Start | End | By | Zoom | What you see |");
  ASSERT_GE(graphs.size(), 5u);
  for (const auto& row : graphs) {
    ASSERT_EQ(row.size(), 6u);
    ASSERT_EQ(CodeSpans(row[0]).size(), 1u);
    ExpectAccepted(CodeSpans(row[0]).front());
    const double start = DecimalTextToDouble(row[1]);
    const double end = DecimalTextToDouble(row[2]);
    EXPECT_LT(start, end) << row[0];
    EXPECT_GT(DecimalTextToDouble(row[3]), 0.0) << row[0];
  }
}

// A sentence of the panel and the functions it speaks of: each `function` at each x is `same`
// (another function) or `y`; or the function is refused with `code`.
struct Claim {
  std::string quote;
  std::vector<std::string> functions;
  // Left empty, no comparison with another function is made. With values empty too, the claim just
  // says that the function is accepted.
  std::string same = {};
  std::vector<std::pair<double, double>> values = {};
  // For any other code the functions must be refused with it, and same and values are not looked
  // at.
  std::uint16_t code = kFunctionOk;
};

TEST(GraphHelp, FunctionsComeOutAsTheHelpSays) {
  const std::string panel = Flattened(HelpPanel(kGraphPanel));
  const std::string x23 = "X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X";
  // There are two separate limits. Typed text may have 69 characters, so X with 68 blanks passes
  // and X with 69 is too long. The working form has its own limit: 24 X joined by plus signs are
  // just 47 characters, yet are refused with kFunctionFormTooLong.
  const Claim claims[] = {
      {"`sin x` is read as `SIN X`", {"sin x"}, "SIN X"},
      {"even inside a number: `2 3` is 23", {"2 3"}, "23"},
      {"`2^3^2` is 2 to the power 9 (512)", {"2^3^2"}, "512"},
      {"`~X^2` is −(X²)", {"~X^2"}, "~(X^2)"},
      {"`8/2/2` is 2", {"8/2/2"}, "2"},
      {"write `~`: `~X`, `X*~1`, `~3+X`", {"X*~1"}, "~X"},
      {"write `~`: `~X`, `X*~1`, `~3+X`", {"~3+X"}, "X-3"},
      {"A function may not start with `-` (or with `+`, `*`, `/`, `^`)",
       {"-X", "+X", "*X", "/X", "^X"},
       {},
       {},
       kFunctionMissingOperand},
      {"`2*X`, not `2X`", {"2X"}, {}, {}, kFunctionNumberNextToX},
      {"`X*X` or `X^2`, not `XX`", {"XX"}, {}, {}, kFunctionXNextToX},
      {"not `2(X+1)` or `2SIN X`: these are accepted, but the number before the parenthesis or "
       "name "
       "is then taken alone, and the graph is the flat line 2",
       {"2(X+1)", "2SIN X"},
       "2"},
      {"write `0.001`, not `1E-3`", {"1E-3"}, {}, {}, kFunctionBadCharacter},
      {"write `0.001`, not `1E-3`", {"0.001"}, {}, {{5, 0.001}}},
      {"The angles of `SIN`, `COS` and `TAN` are in **radians**",
       {"SIN X"},
       {},
       {{std::numbers::pi / 2, 1.0}, {std::numbers::pi, std::sin(std::numbers::pi)}}},
      {"`SIN X^2` means (sin X)²", {"SIN X^2"}, "(SIN X)^2"},
      {"`SQRT X^2` and `LOG X^2` take the whole power", {"SQRT X^2"}, "SQRT(X^2)"},
      {"`SQRT X^2` and `LOG X^2` take the whole power", {"LOG X^2"}, "LOG(X^2)"},
      {"Functions nest with parentheses: `SIN(COS(X))`, `LOG(SQRT(X))`",
       {"SIN(COS(X))"},
       {},
       {{2, std::sin(std::cos(2.0))}}},
      {"Functions nest with parentheses: `SIN(COS(X))`, `LOG(SQRT(X))`",
       {"LOG(SQRT(X))"},
       {},
       {{100, 1.0}}},
      {"Where a function has no value, the graph shows 0: `LOG` and `LN` of 0 or a negative "
       "number, "
       "`SQRT` of a negative number",
       {"LOG X", "LN X", "SQRT X"},
       {},
       {{0, 0}, {-4, 0}}},
      {"a power without a real result (such as `(~1)^0.5`)", {"(~1)^0.5"}, "0"},
      {"Dividing by zero divides by 1 instead, so `X/0` draws X", {"X/0"}, "X"},
      {"The characters `@ \" ' # $ &` are short forms of `COS`, `LOG`, `LN`, `SIN`, `TAN` and "
       "`SQRT` (in that order)",
       {"@X"},
       "COS X"},
      {"short forms", {"\"X"}, "LOG X"},
      {"short forms", {"'X"}, "LN X"},
      {"short forms", {"#X"}, "SIN X"},
      {"short forms", {"$X"}, "TAN X"},
      {"short forms", {"&X"}, "SQRT X"},
      {"Any other letter than X, and characters such as `,` `%` `=` or a tab, are not allowed",
       {"Y", "X,1", "X%2", "X=1", "X\t+1"},
       {},
       {},
       kFunctionBadCharacter},
      {"A function can be up to **69 characters** long, blanks included; a longer one is refused",
       {"X" + std::string(68, ' ')},
       {},
       {{3, 3}}},
      {"A function can be up to **69 characters** long, blanks included; a longer one is refused",
       {std::string(69, '1')}},
      {"A function can be up to **69 characters** long, blanks included; a longer one is refused",
       {"X" + std::string(69, ' '), std::string(70, '1'), std::string(100, '1')},
       {},
       {},
       kFunctionTextTooLong},
      {"`" + x23 + "` (23 X, 45 characters, counting 67) fits", {x23}, {}, {{1, 23}}},
      {"but one X more (47 characters, counting 70) is refused: write `24*X`",
       {x23 + "+X"},
       {},
       {},
       kFunctionFormTooLong},
      {"is refused: write `24*X`", {"24*X"}, {}, {{1, 24}}},
  };
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.quote);
    EXPECT_NE(panel.find(c.quote), std::string::npos) << "not in the graph help";
    for (const std::string& f : c.functions) {
      SCOPED_TRACE(f);
      const Graphed g(f);
      EXPECT_EQ(g.code, c.code) << FunctionErrorText(g.code);
      // A refused function is not evaluated; the code was its whole claim.
      if (g.code != kFunctionOk) continue;
      if (!c.same.empty()) {
        const Graphed same(c.same);
        // The points include negatives, zero and fractions so that different readings come apart:
        // at -3, ~(X^2) is -9 while (~X)^2 would be 9. The comparison is exact, so a NaN on either
        // side fails.
        for (double x : {-3.0, -1.0, -0.5, 0.0, 0.5, 2.0, 7.0}) EXPECT_EQ(g.At(x), same.At(x)) << x;
      }
      // The tolerance scales with y, so an expected 0, as for LOG of -4, must come out as exactly
      // 0.
      for (const auto& [x, y] : c.values) EXPECT_NEAR(g.At(x), y, 1e-12 * std::abs(y)) << x;
    }
  }
  EXPECT_EQ(x23.size(), 45u);
  // 23 X at one each and 22 plus signs at two each make 67; one more "+X" adds three and gives 70,
  // just past 69.
  EXPECT_EQ(HelpCount(x23), 67u);
  EXPECT_EQ(HelpCount(x23 + "+X"), 70u);
}

}  // namespace
