#pragma once

#include <cstdint>
#include <string_view>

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

// The same evaluation with the form decoded once into instructions, for many x at a time. The
// results are bit for bit those of EvaluateFunction.
class FunctionProgram {
 public:
  static constexpr int kBlock = 64;  // x values per call of Evaluate

  // Decodes `form`; false if it needs more instructions or stack slots than the program holds, in
  // which case EvaluateFunction has to be used instead.
  bool Decode(std::string_view form);
  // y[i] = f(x[i]) for 0 <= i < n, kBlock values at a time.
  void Evaluate(const double* x, double* y, int n) const;

 private:
  static constexpr int kMaxInstructions = 96;
  static constexpr int kMaxSlots = 36;

  struct Operand {
    enum Kind : std::uint8_t { kSlot, kX, kConst };
    Kind kind = kConst;
    std::uint8_t slot = 0;
    double value = 0.0;
  };
  struct Instruction {
    char op = 0;
    std::uint8_t dst = 0;
    Operand a;
    Operand b;  // unused by the one-place operators
  };

  void EvaluateBlock(const double* x, double* y, int n) const;  // n <= kBlock

  Instruction code_[kMaxInstructions];
  int count_ = 0;
  Operand result_;
};
