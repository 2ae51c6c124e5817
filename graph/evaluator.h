#pragma once

#include <cstdint>
#include <string_view>

#include "graph/lanes.h"

// y = f(x) for one x from a compiled form. Reentrant and allocation-free; the form ends at its
// first NUL or at the end of the view. Where the arithmetic has no ordinary result:
//   - a divisor of 0.0 is replaced by 1.0 (X/0 is X);
//   - LOG and LN of a value that is not above 0.0 give 0.0; SQRT of a negative value gives 0.0;
//   - a power with no real result (negative base, fractional exponent) gives 0.0, and one too large
//     for a double, from finite operands, gives the largest double with the sign of the result;
//   - SIN, COS and TAN of an argument whose magnitude is not below 2^63, where the old floating
//     point units gave up reducing the argument, give 0.0 (so do infinity and NaN).
// An operator that finds fewer values than it needs takes 0.0 for each one missing, so "(-X)"
// (form " X-") is 0 - X. The result is the bottom value of the stack; an empty form gives 0.0.
// A number is read whole, however long, with the longest prefix that is a number ("1.2.3" is 1.2,
// "." is 0.0). A value pushed onto a full stack (100 values) is lost. A result that is not a number
// is always the positive quiet NaN.
double EvaluateFunction(std::string_view form, double x);

// The same evaluation with the form decoded once, for many x at a time. The results are bit for
// bit those of EvaluateFunction.
class FunctionProgram {
 public:
  static constexpr int kBlock = lanes::kBlock;  // x values the loops take at a time

  // The instruction sets the loops are built for: the widest the processor runs, the portable
  // loop that runs anywhere, or AVX2.
  enum class Lanes : std::uint8_t { kBest, kPortable, kAvx2 };
  static bool Runs(Lanes lanes);

  // Decodes `form`; false if it needs more chains, steps, constants or slots than the program
  // holds, in which case EvaluateFunction has to be used instead; false too for loops the
  // processor does not run.
  bool Decode(std::string_view form, Lanes lanes = Lanes::kBest);
  // y[i] = f(x[i]) for 0 <= i < n, once Decode has succeeded.
  void Evaluate(const double* x, double* y, int n) const;

 private:
  lanes::Program program_;
  lanes::BlockLoop loop_ = nullptr;
};
