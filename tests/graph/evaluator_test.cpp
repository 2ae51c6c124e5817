/*
 * Pins down what typed functions evaluate to, then holds the decoded program to those results. A
 * typed text is checked and compiled to a form in which operators follow their operands;
 * EvaluateFunction runs that form for one x, while FunctionProgram decodes it once and evaluates
 * whole arrays. Expected values come from a table for the first path, and the first path then
 * serves as the reference for the second, so a change in arithmetic has to be made in both.
 */
#include "graph/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "graph/function.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works on a copy, so a failure message shows the function as it was typed. A refused function is
// reported, but compilation still goes on, because a helper that returns a value cannot use
// ASSERT.
std::string FormOf(const std::string& typed) {
  std::string text = typed;
  EXPECT_EQ(CheckFunction(text), kFunctionOk) << typed;
  std::string form;
  CompileFunction(text, form);
  return form;
}

// The table also fixes how operators bind: 2^3^2 is 2^9 = 512, but 8/2/2 is 4/2 = 2. SIN takes its
// operand before the power does, while SQRT waits for it, so SQRT X^2 at -3 is the root of 9.
// Dividing by zero gives back the dividend.
TEST(EvaluateFunction, Values) {
  const struct {
    const char* typed;
    double x;
    double y;
  } cases[] = {
      {"X/0", 3.0, 3.0},
      {"X/0", -2.5, -2.5},
      {"1/(X-X)", 7.0, 1.0},
      {"LN X", 0.0, 0.0},
      {"LN X", -1.0, 0.0},
      {"LOG X", 0.0, 0.0},
      {"LOG X", -5.0, 0.0},
      {"LOG X", 100.0, 2.0},
      {"SQRT X", -4.0, 0.0},
      {"SQRT X", 9.0, 3.0},
      {"2(X)", 7.0, 2.0},
      {"2SIN X", 7.0, 2.0},
      {"1.2.3", 0.0, 1.2},
      {"2 3", 0.0, 23.0},
      {".", 1.0, 0.0},
      {"5.", 1.0, 5.0},
      {".5", 1.0, 0.5},
      {"12345678901234567890123", 0.0, 12345678901234567890123.0},  // read whole, not cut at 19
      {"X~", 3.0, -3.0},
      {"~X", 3.0, -3.0},
      {"~~X", 3.0, 3.0},
      {"2^3^2", 0.0, 512.0},
      {"8/2/2", 0.0, 2.0},
      {"~X^2", 3.0, -9.0},
      {"SIN X^2", 2.0, std::pow(std::sin(2.0), 2.0)},
      {"SQRT X^2", -3.0, 3.0},
      {"3.5*SIN(2*X)", 1.0, 3.5 * std::sin(2.0)},
      {"SIN(COS(X))", 1.0, std::sin(std::cos(1.0))},
      {"TAN X", 1.0, std::tan(1.0)},
      // no real result, overflow and a pole of the power
      {"(~1)^X", 0.5, 0.0},
      {"(~1)^X", 2.0, 1.0},
      {"(~8)^(1/3)", 0.0, 0.0},
      {"X^2", 1e200, kMax},
      {"(~X)^3", 1e200, -kMax},
      {"0^~1", 0.0, kMax},
      {"(~0)^(~1)", 0.0, -kMax},
      // trigonometry beyond 2^63 gives 0, below it the ordinary value
      {"SIN X", 1e19, 0.0},
      {"COS X", -9.3e18, 0.0},
      {"TAN X", 9223372036854775808.0, 0.0},
      {"SIN X", 9e18, std::sin(9e18)},
      {"COS(X*X)", 1e200, 0.0},  // the product is infinite
      // too few values: each missing one is 0.0
      {"(-X)", 4.0, -4.0},
      {"(*X)", 4.0, 0.0},
      {"SIN COS X", 1.0, 0.0},
      {"SIN~X", 1.0, 0.0},
      {"~", 1.0, 0.0},
      {"", 5.0, 0.0},
  };
  // EXPECT_EQ compares by value, so 0.0 and -0.0 pass as equal here.
  for (const auto& c : cases) {
    const std::string form = FormOf(c.typed);
    EXPECT_EQ(EvaluateFunction(form, c.x), c.y) << c.typed << " at " << c.x << ", form " << form;
  }
}

TEST(EvaluateFunction, ReadsOnlyUpToTheTerminator) {
  GraphSpec def;
  ASSERT_TRUE(SetGraphText(def.compiledForm, "X X* X* 2 X*-"));
  ASSERT_TRUE(SetGraphText(def.compiledForm, "5"));
  // The view spans the whole array, not just the text, so the evaluator itself has to stop at the
  // terminator.
  const std::string_view whole(def.compiledForm.data(), def.compiledForm.size());
  for (double x : {-3.0, 0.0, 2.0}) EXPECT_EQ(EvaluateFunction(whole, x), 5.0);
}

// A number too large for a double reads as infinity, unlike an overflowing power, which gives the
// largest double; one too small reads as 0.
TEST(EvaluateFunction, LongNumbersAndFullStack) {
  EXPECT_EQ(EvaluateFunction("0.000000000000000000000001", 0), 1e-24);
  EXPECT_EQ(EvaluateFunction(std::string(400, '9'), 0), kInf);
  EXPECT_EQ(EvaluateFunction("0." + std::string(400, '0') + "1", 0), 0.0);
  // 150 values: the ones beyond 100 are lost; the "+" beyond 99 find one value.
  std::string many = "7";
  for (int i = 0; i < 149; ++i) many += " X";
  // The stack keeps the 7 and 99 of the X values. The first 99 "+" reduce them to 7 + 198 = 205,
  // and the other 61 each add 0.0 for the missing value.
  EXPECT_EQ(EvaluateFunction(many + std::string(160, '+'), 2.0), 7.0 + 99 * 2.0);
}

// Unlike ==, this tells -0.0 from 0.0 and lets a NaN match a NaN with the same bits.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FunctionProgram, MatchesEvaluateFunctionBitForBit) {
  const char* typed[] = {
      "2*X+1",
      "X*X*X-2*X",
      "3.5*SIN(2*X)",
      "SQRT(X^2+1)/(X+1)",
      "X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X",
      "X/0",
      "1/X",
      "LN X",
      "LOG(X*X)",
      "SQRT X",
      "2(X)",
      "1.2.3",
      "2 3",
      "~~X",
      "X~",
      "2^3^2",
      "(~1)^X",
      "X^X",
      "X^2",
      "(X^2)^2",
      "X^0.5",
      "0^X",
      "TAN X*COS X",
      "SIN COS X",
      "SIN~X",
      "(-X)",
      "(*X)",
      "~",
      "",
      "5",
      "SQRT SQRT X",
      "LOG SQRT X",
      "LOG~X",
      "(X+1)*(X-1)/(X-2)",
      "10^(300*X)*10^(300*X)-10^(300*X)*10^(300*X)",
      "X*2-X*3+X/4-X^5",
      "X^3",
      "X^4",
      "(X+1)^3-(X-1)^4",
      "2^X",
      "X^2.5",
      "1/(X*X)-X/(1+X)",
      "(X-1)/(X+1)*(X-2)/(X+2)",
      "SQRT(X)*SQRT(~X)",
      "LN(X*X)+LOG(2/X)-SIN(X)*COS(X)/TAN(X)",
  };
  std::vector<double> xs = {
      0.0,  -0.0,  1.0,  -1.0, 0.5,  -0.5, 2.0, 1e300, -1e300, 1e-300, 9223372036854775808.0,
      kInf, -kInf, kNaN, 3.0,  -7.25};
  for (double x = -10.0; x <= 10.0; x += 0.37) xs.push_back(x);
  // squares where the library's pow is not a*a
  for (double x : {0x1.587a1dc40996cp+125, -0x1.105b24bd8e9fbp-110, -0x1.e4c159845a7f2p-42,
                   -0x1.ead81a761bb0bp+320, -0x1.a87320516c8p+332}) {
    xs.push_back(x);
  }
  // and a spread of magnitudes, from squares below the normal range to ones beyond the largest
  std::uint64_t bits = 0x9E3779B97F4A7C15u;
  // The top 52 bits make a fraction in [1, 2) and the exponent runs from -600 to 599. The unsigned
  // arithmetic wraps, so each run gets the same values.
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    xs.push_back(std::ldexp(1.0 + static_cast<double>(bits >> 12) * 0x1p-52,
                            static_cast<int>(bits % 1200) - 600));
  }
  for (const auto lanes : {FunctionProgram::Lanes::kPortable, FunctionProgram::Lanes::kAvx2}) {
    // Lanes this machine cannot run are passed over, not failed.
    if (!FunctionProgram::Runs(lanes)) continue;
    SCOPED_TRACE(lanes == FunctionProgram::Lanes::kAvx2 ? "AVX2" : "portable");
    for (const char* t : typed) {
      const std::string form = FormOf(t);
      FunctionProgram program;
      ASSERT_TRUE(program.Decode(form, lanes)) << t;
      // all of them in one call, which goes through them a block at a time, then a count that
      // ends inside a group of lanes
      std::vector<double> ys(xs.size());
      program.Evaluate(xs.data(), ys.data(), static_cast<int>(xs.size()));
      // Rewrites just the first 7 results; the rest stay from the full call, so the loop below
      // checks both calls.
      program.Evaluate(xs.data(), ys.data(), 7);
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const double want = EvaluateFunction(form, xs[i]);
        EXPECT_TRUE(SameBits(ys[i], want))
            << t << " at " << xs[i] << ": " << ys[i] << " vs " << want;
      }
    }
  }
}

TEST(FunctionProgram, RefusesWhatItCannotHold) {
  // Every "+" waits for the ones to its right: more slots than a program has.
  std::string deep = "1";
  for (int i = 0; i < 60; ++i) deep += " X X*";
  FunctionProgram program;
  // All 61 operands are pending when the first "+" comes.
  EXPECT_FALSE(program.Decode(deep + std::string(60, '+')));
  EXPECT_TRUE(program.Decode("X 1+"));
}

}  // namespace
