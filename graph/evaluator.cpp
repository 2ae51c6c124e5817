#include "graph/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "graph/function.h"

namespace {

constexpr int kStackSize = 100;
constexpr char kSquare = 'Q';  // "^" with the exponent 2, in decoded programs only
// The largest argument the old floating point units reduced for their sine, cosine and tangent.
constexpr double kTrigLimit = 9223372036854775808.0;  // 2^63

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.';
}
bool IsBinary(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^';
}
bool IsUnary(char c) {
  return c == '~' || c == kCodeLog || c == kCodeLn || c == kCodeSqrt || c == kCodeSin ||
         c == kCodeTan || c == kCodeCos;
}

// A run of digits and dots to its value: the longest prefix that is a number.
double NumberValue(const char* first, const char* last) {
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (ec == std::errc::invalid_argument) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    // Too large if a digit other than 0 comes before the point, too small otherwise.
    for (const char* p = first; p != ptr && *p != '.'; ++p) {
      if (*p != '0') return std::numeric_limits<double>::infinity();
    }
    return 0.0;
  }
  return v;
}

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

double ApplyBinary(char op, double a, double b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return Divide(a, b);
    default:
      return Power(a, b);
  }
}

double ApplyUnary(char op, double t) {
  switch (op) {
    case '~':
      return Negate(t);
    case kCodeLog:
      return Log10(t);
    case kCodeLn:
      return LogE(t);
    case kCodeSqrt:
      return Sqrt(t);
    case kCodeSin:
      return Sin(t);
    case kCodeCos:
      return Cos(t);
    default:
      return Tan(t);
  }
}

// Walks a form item by item, telling `visit` what each one does to the stack.
template <class Visitor>
void WalkForm(std::string_view form, Visitor&& visit) {
  const char* p = form.data();
  const char* const end = p + form.size();
  while (p != end && *p != '\0') {
    const char c = *p;
    if (IsNumberChar(c)) {
      const char* run = p;
      while (p != end && IsNumberChar(*p)) ++p;
      visit.Number(NumberValue(run, p));
      continue;
    }
    if (c == 'X') {
      visit.X();
    } else if (IsBinary(c)) {
      visit.Binary(c);
    } else if (IsUnary(c)) {
      visit.Unary(c);
    }
    ++p;
  }
}

}  // namespace

double EvaluateFunction(std::string_view form, double x) {
  struct Machine {
    double stack[kStackSize];
    int depth = 0;
    double x;

    void Push(double v) {
      if (depth < kStackSize) stack[depth++] = v;
    }
    void Number(double v) { Push(v); }
    void X() { Push(x); }
    void Binary(char op) {
      const double b = depth > 0 ? stack[--depth] : 0.0;
      const double a = depth > 0 ? stack[--depth] : 0.0;
      stack[depth++] = ApplyBinary(op, a, b);
    }
    void Unary(char op) {
      if (depth == 0) stack[depth++] = 0.0;
      stack[depth - 1] = ApplyUnary(op, stack[depth - 1]);
    }
  } machine;
  machine.x = x;
  WalkForm(form, machine);
  return Canonical(machine.depth > 0 ? machine.stack[0] : 0.0);
}

bool FunctionProgram::Decode(std::string_view form) {
  // The stack of EvaluateFunction, holding where each value will be instead of the value. A value
  // computed from constants alone is computed here, with the same operations.
  struct Decoder {
    FunctionProgram& program;
    Operand stack[kStackSize];
    int depth = 0;
    bool fits = true;

    void Push(const Operand& v) {
      if (depth < kStackSize) stack[depth++] = v;
    }
    void Number(double v) { Push(Operand{Operand::kConst, 0, v}); }
    void X() { Push(Operand{Operand::kX, 0, 0.0}); }
    Operand PopOrZero() { return depth > 0 ? stack[--depth] : Operand{}; }
    void Emit(char op, const Operand& a, const Operand& b) {
      const int dst = depth;
      if (dst >= kMaxSlots || program.count_ >= kMaxInstructions) {
        fits = false;
        Push(Operand{});
        return;
      }
      program.code_[program.count_++] = Instruction{op, static_cast<std::uint8_t>(dst), a, b};
      Push(Operand{Operand::kSlot, static_cast<std::uint8_t>(dst), 0.0});
    }
    void Binary(char op) {
      const Operand b = PopOrZero();
      const Operand a = PopOrZero();
      if (a.kind == Operand::kConst && b.kind == Operand::kConst) {
        Push(Operand{Operand::kConst, 0, ApplyBinary(op, a.value, b.value)});
      } else if (op == '^' && b.kind == Operand::kConst && b.value == 2.0) {
        Emit(kSquare, a, b);
      } else {
        Emit(op, a, b);
      }
    }
    void Unary(char op) {
      const Operand t = PopOrZero();
      if (t.kind == Operand::kConst) {
        Push(Operand{Operand::kConst, 0, ApplyUnary(op, t.value)});
      } else {
        Emit(op, t, Operand{});
      }
    }
  } decoder{*this, {}};
  count_ = 0;
  WalkForm(form, decoder);
  result_ = decoder.depth > 0 ? decoder.stack[0] : Operand{};
  return decoder.fits;
}

namespace {

// The lanes of a block are independent; a destination is either a row of its own or the very row
// it reads, so no lane ever reads what another lane wrote.
#if defined(__clang__)
// Lanes that call the math library stay scalar; clang would warn about each of them.
#pragma clang diagnostic ignored "-Wpass-failed"
#define DEVODID_LANES _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define DEVODID_LANES _Pragma("GCC ivdep")
#else
#define DEVODID_LANES
#endif

template <class F>
inline void Map1(double* d, const double* t, int n, F f) {
  DEVODID_LANES
  for (int i = 0; i < n; ++i) d[i] = f(t[i]);
}

template <class F>
inline void Map2(double* d, const double* a, double ca, const double* b, double cb, int n, F f) {
  if (a == nullptr) {
    DEVODID_LANES
    for (int i = 0; i < n; ++i) d[i] = f(ca, b[i]);
  } else if (b == nullptr) {
    DEVODID_LANES
    for (int i = 0; i < n; ++i) d[i] = f(a[i], cb);
  } else {
    DEVODID_LANES
    for (int i = 0; i < n; ++i) d[i] = f(a[i], b[i]);
  }
}

// pow(a, 2.0) for a block, mostly without calling pow. a*a is the square correctly rounded; the
// exact square is a*a + lo (Dekker's product, exact for |a| within 2^-450..2^450). Where |lo| is
// below 0.4 of a unit in the last place of a*a (not a power of two), every other double lies more
// than 0.6 units from the exact square, and the library's pow, whose error stays below 0.54 units,
// has to give a*a as well. Everywhere else pow itself is called, with the exponent from the form:
// given a constant 2.0, the compilers would put a*a in its place.
void SquareBlock(double* d, const double* a, double two, int n) {
  double sq[FunctionProgram::kBlock];
  DEVODID_LANES
  for (int i = 0; i < n; ++i) {
    const double v = a[i];
    const double hi = v * v;
    const double c = 134217729.0 * v;  // 2^27 + 1: splits v into two halves of 26 bits
    const double vh = c - (c - v);
    const double vl = v - vh;
    const double lo = ((vh * vh - hi) + 2.0 * vh * vl) + vl * vl;
    std::uint64_t bits;
    std::memcpy(&bits, &hi, sizeof bits);
    const std::uint64_t ulp_bits = (bits & 0x7FF0000000000000u) - (std::uint64_t{52} << 52);
    double ulp;
    std::memcpy(&ulp, &ulp_bits, sizeof ulp);
    const double m = std::fabs(v);
    const bool sure =
        (m >= 0x1p-450) & (m <= 0x1p450) & (hi != ulp * 0x1p52) & (std::fabs(lo) < 0.4 * ulp);
    sq[i] = sure ? hi : std::numeric_limits<double>::quiet_NaN();
  }
  for (int i = 0; i < n; ++i) {
    if (std::isnan(sq[i])) sq[i] = Power(a[i], two);
  }
  DEVODID_LANES
  for (int i = 0; i < n; ++i) d[i] = sq[i];
}

}  // namespace

void FunctionProgram::Evaluate(const double* x, double* y, int n) const {
  for (int at = 0; at < n; at += kBlock) EvaluateBlock(x + at, y + at, std::min(kBlock, n - at));
}

void FunctionProgram::EvaluateBlock(const double* x, double* y, int n) const {
  double slots[kMaxSlots][kBlock];
  auto lanes = [&](const Operand& v) -> const double* {
    switch (v.kind) {
      case Operand::kSlot:
        return slots[v.slot];
      case Operand::kX:
        return x;
      default:
        return nullptr;
    }
  };
  for (int k = 0; k < count_; ++k) {
    const Instruction& in = code_[k];
    double* d = slots[in.dst];
    const double* a = lanes(in.a);
    const double* b = lanes(in.b);
    const double ca = in.a.value;
    const double cb = in.b.value;
    switch (in.op) {
      case '+':
        Map2(d, a, ca, b, cb, n, [](double p, double q) { return p + q; });
        break;
      case '-':
        Map2(d, a, ca, b, cb, n, [](double p, double q) { return p - q; });
        break;
      case '*':
        Map2(d, a, ca, b, cb, n, [](double p, double q) { return p * q; });
        break;
      case '/':
        Map2(d, a, ca, b, cb, n, [](double p, double q) { return Divide(p, q); });
        break;
      case '^':
        Map2(d, a, ca, b, cb, n, [](double p, double q) { return Power(p, q); });
        break;
      case kSquare:
        SquareBlock(d, a, cb, n);
        break;
      case '~':
        // A one-place operand is never a constant: those are folded while decoding.
        Map1(d, a, n, [](double t) { return Negate(t); });
        break;
      case kCodeLog:
        Map1(d, a, n, [](double t) { return Log10(t); });
        break;
      case kCodeLn:
        Map1(d, a, n, [](double t) { return LogE(t); });
        break;
      case kCodeSqrt:
        Map1(d, a, n, [](double t) { return Sqrt(t); });
        break;
      case kCodeSin:
        Map1(d, a, n, [](double t) { return Sin(t); });
        break;
      case kCodeCos:
        Map1(d, a, n, [](double t) { return Cos(t); });
        break;
      default:
        Map1(d, a, n, [](double t) { return Tan(t); });
        break;
    }
  }
  if (const double* r = lanes(result_)) {
    for (int i = 0; i < n; ++i) y[i] = Canonical(r[i]);
  } else {
    for (int i = 0; i < n; ++i) y[i] = Canonical(result_.value);
  }
}
