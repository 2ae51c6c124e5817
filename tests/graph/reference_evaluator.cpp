// The evaluator of compiled forms as it stood before its decoded programs were fused and given
// vector loops: one value stack, read item by item for every x. The evaluator of the product has
// to give these very bits for every form and x.
#include "tests/graph/reference_evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "graph/function.h"

namespace reference {
namespace {

constexpr int kStackSize = 100;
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

}  // namespace reference
