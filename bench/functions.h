#pragma once

// The five functions the evaluator's benchmarks graph: as the user types them, in muparser's
// syntax, and in C++ for a block of x values, called as FunctionProgram::Evaluate is (one call a
// block, the function inlined into the loop).

#include <cmath>
#include <string>

namespace bench {

using NativeBlock = void (*)(const double* x, double* y, int n);
template <double (*F)(double)>
void Native(const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) y[i] = F(x[i]);
}

inline double Linear(double x) {
  return 2 * x + 1;
}
inline double Cubic(double x) {
  return x * x * x - 2 * x;
}
inline double Sine(double x) {
  return 3.5 * std::sin(2 * x);
}
inline double Quotient(double x) {
  return std::sqrt(x * x + 1) / (x + 1);
}
inline double Sum24Native(double x) {
  double s = x;
  for (int i = 1; i < 24; ++i) s += x;
  return s;
}

inline std::string Sum24() {
  std::string s = "X";
  for (int i = 1; i < 24; ++i) s += "+X";
  return s;
}

struct Function {
  const char* name;
  std::string typed;     // as the user types it
  std::string muparser;  // the same in muparser's syntax
  NativeBlock native;
};

// The 24-term sum's form has 70 characters: it fills a graph definition's field with no room
// left for a terminator.
inline const Function kFunctions[] = {
    {"2*X+1", "2*X+1", "2*X+1", Native<Linear>},
    {"X*X*X-2*X", "X*X*X-2*X", "X*X*X-2*X", Native<Cubic>},
    {"3.5*SIN(2*X)", "3.5*SIN(2*X)", "3.5*sin(2*X)", Native<Sine>},
    {"SQRT(X^2+1)/(X+1)", "SQRT(X^2+1)/(X+1)", "sqrt(X^2+1)/(X+1)", Native<Quotient>},
    {"X+...+X(24)", Sum24(), Sum24(), Native<Sum24Native>},
};

}  // namespace bench
