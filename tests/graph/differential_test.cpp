// The decoded evaluation and the plot against the evaluator as it was before (kept in
// reference_evaluator.cpp): the fuzzer's seed functions, generated functions and raw forms, at x
// values that reach every branch of the arithmetic, must give the same bits in every loop the
// machine runs, and the plot the same pels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/evaluator.h"
#include "graph/function.h"
#include "graph/plotter.h"
#include "tests/graph/reference_evaluator.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The form of a typed function, or nothing if the checker refuses it.
bool Compile(std::string text, std::string& form) {
  if (CheckFunction(text) != kFunctionOk) return false;
  CompileFunction(text, form);
  return true;
}

std::vector<std::string> CorpusForms() {
  std::vector<std::string> forms;
  for (const auto& entry : std::filesystem::directory_iterator(DEVODID_FUZZ_CORPUS "/fuzz_graph")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string typed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string form;
    if (Compile(typed, form)) forms.push_back(form);
  }
  return forms;
}

// Functions as a user types them: every operator and function, constants that fold, the small
// powers, nesting, and the forms the checker lets through that leave the stack short.
class FunctionMaker {
 public:
  explicit FunctionMaker(std::uint32_t seed) : random_(seed) {}

  std::string Make() { return Sum(0); }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

  std::string Sum(int depth) {
    std::string s = Product(depth);
    for (int k = Pick(3); k > 0; --k) s += (Pick(2) ? "+" : "-") + Product(depth);
    return s;
  }
  std::string Product(int depth) {
    std::string s = Power(depth);
    for (int k = Pick(3); k > 0; --k) s += (Pick(2) ? "*" : "/") + Power(depth);
    return s;
  }
  std::string Power(int depth) {
    std::string s = (Pick(6) == 0 ? "~" : "") + Atom(depth);
    if (Pick(4) == 0) {
      static const char* const kExponents[] = {"2", "3", "4", "2.", "0.5", "~1", "X", "(X+1)"};
      s += "^" + (Pick(3) == 0 ? Atom(depth) : std::string(kExponents[Pick(8)]));
    }
    return s;
  }
  std::string Atom(int depth) {
    static const char* const kNumbers[] = {"0",   "1",     "2",     "3",
                                           "4",   "0.5",   "2.5",   "10",
                                           "300", "0.001", "1.2.3", "99999999999999999999",
                                           "."};
    static const char* const kFunctions[] = {"SIN", "COS", "TAN", "LOG", "LN", "SQRT"};
    const int k = depth > 3 ? Pick(2) : Pick(5);
    if (k == 0) return "X";
    if (k == 1) return kNumbers[Pick(13)];
    if (k == 2) return "(" + Sum(depth + 1) + ")";
    if (k == 3) return std::string(kFunctions[Pick(6)]) + "(" + Sum(depth + 1) + ")";
    return std::string(kFunctions[Pick(6)]) + " " + Atom(depth + 1);
  }

  std::mt19937 random_;
};

// x values for every branch: zeros, infinities and NaN, the trigonometric limit, squares and
// cubes beyond the doubles, a sweep as a plot makes it, and a spread of magnitudes whose powers
// land near half a unit as often as anywhere else.
std::vector<double> Xs() {
  std::vector<double> xs = {0.0,    -0.0,   1.0,    -1.0,   0.5,     -0.5,   2.0,     1e300,
                            -1e300, 1e-300, 1e-160, 0x1p63, -0x1p63, kInf,   -kInf,   kNaN,
                            -kNaN,  3.0,    -7.25,  1e154,  1e103,   5e-324, 0x1p-16, 0x1p16};
  for (double x = -10.0; x <= 10.0; x = 0.37 + x) xs.push_back(x);
  std::mt19937_64 random(7);
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t bits = random();
    const double m = 1.0 + static_cast<double>(bits >> 12) * 0x1p-52;
    xs.push_back(std::ldexp(bits & 1 ? -m : m, static_cast<int>(bits % 1300) - 650));
  }
  // and x whose square, cube or fourth power pow rounds the other way than the product does,
  // where only pow's own result will do
  for (int n = 2; n <= 4; ++n) {
    int found = 0;
    for (int k = 0; k < 400000 && found < 12; ++k) {
      const std::uint64_t bits = random();
      const double x = std::ldexp(1.0 + static_cast<double>(bits >> 12) * 0x1p-52,
                                  static_cast<int>(bits % 80) - 40);
      long double power = x;
      for (int j = 1; j < n; ++j) power *= x;
      if (std::pow(x, static_cast<double>(n)) != static_cast<double>(power)) {
        xs.push_back(bits & 1 ? -x : x);
        ++found;
      }
    }
  }
  return xs;
}

void ExpectSameAsBefore(const std::string& form, const std::vector<double>& xs) {
  std::vector<double> want(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    want[i] = reference::EvaluateFunction(form, xs[i]);
    ASSERT_TRUE(SameBits(EvaluateFunction(form, xs[i]), want[i])) << "form " << form;
  }
  for (const auto lanes : {FunctionProgram::Lanes::kPortable, FunctionProgram::Lanes::kAvx2}) {
    if (!FunctionProgram::Runs(lanes)) continue;
    FunctionProgram program;
    if (!program.Decode(form, lanes)) continue;  // the plot evaluates point by point instead
    std::vector<double> ys(xs.size());
    program.Evaluate(xs.data(), ys.data(), static_cast<int>(xs.size()));
    for (std::size_t i = 0; i < xs.size(); ++i) {
      ASSERT_TRUE(SameBits(ys[i], want[i]))
          << "form \"" << form << "\" at " << xs[i] << ": " << ys[i] << ", before " << want[i]
          << (lanes == FunctionProgram::Lanes::kAvx2 ? " (AVX2)" : " (portable)");
    }
  }
}

TEST(Differential, SeedFunctions) {
  const std::vector<double> xs = Xs();
  const std::vector<std::string> forms = CorpusForms();
  ASSERT_GT(forms.size(), 30u);
  for (const std::string& form : forms) ExpectSameAsBefore(form, xs);
}

TEST(Differential, GeneratedFunctions) {
  const std::vector<double> xs = Xs();
  FunctionMaker maker(2024);
  int compiled = 0;
  for (int i = 0; i < 600; ++i) {
    std::string form;
    if (!Compile(maker.Make(), form)) continue;
    ++compiled;
    ExpectSameAsBefore(form, xs);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(compiled, 400);
}

// Forms no compiler would make: short stacks, overfull stacks, stray characters.
TEST(Differential, RawForms) {
  const std::vector<double> xs = Xs();
  static const char kItems[] = "0123456789. XX+-*/^~\"'#$&@Q";
  std::mt19937 random(99);
  for (int i = 0; i < 600; ++i) {
    std::string form;
    const int length = 1 + static_cast<int>(random() % 120);
    for (int k = 0; k < length; ++k) form += kItems[random() % (sizeof kItems - 1)];
    ExpectSameAsBefore(form, xs);
    if (HasFatalFailure()) return;
  }
  // numbers on both sides of what a double holds exactly
  for (const char* number :
       {"123456789012345", "1234567890123456", "9007199254740993", "0.000000000000001",
        "12345678.9012345", "1234567.89012345678", "0.1", "3.14159265358979", "00000000000000000.5",
        "1.2.3", ".", "5.", ".25", "000"}) {
    ExpectSameAsBefore(std::string(number) + " X*", xs);
  }
  // a stack that overflows and then unwinds
  std::string deep = "7";
  for (int k = 0; k < 130; ++k) deep += " X";
  ExpectSameAsBefore(deep + std::string(140, '+'), xs);
  ExpectSameAsBefore(deep + std::string(140, '*') + "&", xs);
}

class PelSurface : public GraphSurface {
 public:
  std::vector<std::pair<int, int>> pels;
  void SetColor(std::int32_t) override {}
  void Move(std::int32_t, std::int32_t) override {}
  void Line(std::int32_t, std::int32_t) override {}
  void SetMarker(std::int32_t) override {}
  void Marker(std::int32_t, std::int32_t) override {}
  void SetPel(std::int32_t x, std::int32_t y) override { pels.emplace_back(x, y); }
};

TEST(Differential, PlotsDrawTheSamePels) {
  FunctionMaker maker(5);
  for (int i = 0; i < 300; ++i) {
    GraphSpec def{};
    if (PrepareGraphFunction(maker.Make(), def) != kFunctionOk) continue;
    def.start = -7.3;
    def.end = 9.1;
    def.by = 0.013;
    def.zoom = 9.5;
    const GraphScale scale{1.6f, 2.25f};
    PelSurface drawn, before;
    PlotFunction(drawn, def, scale);
    const std::string_view form = GetGraphText(def.compiledForm);
    PlotPoints(before, def.start, def.end, def.by, def.zoom, scale,
               [&](const double* x, double* y, int n) {
                 for (int k = 0; k < n; ++k) y[k] = reference::EvaluateFunction(form, x[k]);
               });
    ASSERT_EQ(drawn.pels, before.pels) << form;
  }
}

}  // namespace
