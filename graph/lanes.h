#pragma once

// A function decoded for many x at a time, and the block loops that run it. The decoder
// (evaluator.cpp) turns the form's tree into chains: a chain starts from one value (an operand,
// or a library function of operands) and applies a run of operations to it that the processor
// does lane by lane, with the lanes of a group of x values held in vector registers from its
// start to its end. Subtrees a chain needs besides its own run are computed first, by chains of
// their own, into slots. The block loops exist once per instruction set (lanes.cpp); every one
// gives the bits of EvaluateFunction.

#include <cmath>
#include <cstdint>
#include <limits>

namespace lanes {

inline constexpr int kBlock = 64;  // x values a block loop takes at a time
inline constexpr int kGroup = 32;  // the loops take a multiple of these lanes
inline constexpr int kMaxSlots = 16;
inline constexpr int kMaxChains = 64;
inline constexpr int kMaxSteps = 128;
inline constexpr int kMaxConstants = 64;

// Where an operand's values lie: the x values of the block, a slot, or a constant. A constant's
// four lanes all hold its value and its mask is 0, so that every lane index lands on them.
enum Base : std::uint8_t { kBaseX, kBaseSlots, kBaseConstants };
// Plain data without initialisers, so that a program's tables cost nothing until they are filled.
struct Operand {
  Base base;
  std::uint16_t offset;  // in doubles from the base
  std::uint32_t mask;    // ~0 for x and slots, 0 for a constant
};

// What a step does to the running value v, with b its operand.
enum StepOp : std::uint8_t {
  kAdd,      // v + b
  kSub,      // v - b
  kSubFrom,  // b - v
  kMul,      // v * b
  kDiv,      // v / b, a divisor of 0 taken as 1
  kDivInto,  // b / v, likewise
  kNegate,   // -1 * v
  kSqrt,     // sqrt v, 0 below 0
  // With a constant c besides: a * X + b, and a * X added to or taken from a value, in one step.
  kMulAdd,     // v * b + c
  kAddScaled,  // v + b * c
  kSubScaled,  // v - b * c
  kScaledSub,  // b * c - v
};
struct Step {
  StepOp op;
  Operand b;
  std::uint16_t c;  // the offset of the constant c among the constants
};

// The value a chain starts from.
enum StartOp : std::uint8_t {
  kLoad,      // a
  kIntPower,  // a ^ power for power 2 to 4: by multiplication where pow gives the same
  kPower,     // a ^ b
  kLog10,
  kLogE,
  kSin,
  kCos,
  kTan,
};
inline constexpr std::int16_t kResult = -1;  // the destination of the last chain: y

struct Chain {
  StartOp start;
  std::uint8_t power;  // kIntPower
  Operand a;
  Operand b;            // kPower
  double exponent;      // kIntPower: the form's exponent, for the lanes pow must compute
  std::uint16_t first;  // its steps
  std::uint16_t count;
  std::int16_t dest;  // a slot, or kResult
};

struct Program {
  Chain chains[kMaxChains];
  Step steps[kMaxSteps];
  alignas(32) double constants[kMaxConstants][4];
  int chainCount = 0;
  int stepCount = 0;
  int constantCount = 0;
  // A form whose value does not depend on x has no chains; this is its value.
  bool constant = true;
  double value = 0.0;
};

// Runs the chains of `program` on x[0..n) into y[0..n), n a multiple of kGroup up to kBlock;
// `slots` holds kMaxSlots rows of kBlock values.
using BlockLoop = void (*)(const Program& program, const double* x, double* slots, double* y,
                           int n);
void PortableBlock(const Program& program, const double* x, double* slots, double* y, int n);
// The same loop in AVX2 instructions; only where the processor has them.
void Avx2Block(const Program& program, const double* x, double* slots, double* y, int n);
bool HasAvx2();

// The operations of the form on one value. Where the arithmetic has no ordinary result they
// give what EvaluateFunction documents.

// The largest argument the old floating point units reduced for their sine, cosine and tangent.
inline constexpr double kTrigLimit = 9223372036854775808.0;  // 2^63

inline double Power(double a, double b) {
  const double r = std::pow(a, b);
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) return 0.0;
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) {
    return std::copysign(std::numeric_limits<double>::max(), r);
  }
  return r;
}
inline double Divide(double a, double b) {
  return a / (b == 0.0 ? 1.0 : b);
}
inline double Negate(double t) {
  return -1.0 * t;
}
inline double Log10(double t) {
  return t > 0.0 ? std::log10(t) : 0.0;
}
inline double LogE(double t) {
  return t > 0.0 ? std::log(t) : 0.0;
}
inline double Sqrt(double t) {
  return t < 0.0 ? 0.0 : std::sqrt(t);
}
inline double Sin(double t) {
  return std::fabs(t) < kTrigLimit ? std::sin(t) : 0.0;
}
inline double Cos(double t) {
  return std::fabs(t) < kTrigLimit ? std::cos(t) : 0.0;
}
inline double Tan(double t) {
  return std::fabs(t) < kTrigLimit ? std::tan(t) : 0.0;
}
// The compilers are free to negate by flipping the sign bit or by multiplying, which differ for
// NaN only; every NaN result is therefore given as the one quiet NaN.
inline double Canonical(double y) {
  return std::isnan(y) ? std::numeric_limits<double>::quiet_NaN() : y;
}

}  // namespace lanes
