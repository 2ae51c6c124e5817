#include "calc/format.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

struct FormatRow {
  double x;
  int digits;
  const char* text;
};

TEST(FormatGeneral, Table) {
  const FormatRow rows[] = {
      // The calculator's own examples, 45 digits.
      {5, 45, "5."},
      {0, 45, "0."},
      {-0.0, 45, "0."},
      {-2.25, 45, "-2.25"},
      {0.5, 45, "0.5"},
      {1.0 / 3, 45, "0.3333333333333333"},
      {0.05, 45, "5.e-002"},
      {-0.05, 45, "-5.e-002"},
      {1.5e60, 45, "1.5e+060"},
      {123456789012345678.0, 45, "123456789012345700."},
      {1e44, 45, "100000000000000000000000000000000000000000000"},
      // The double nearest 1e45 lies below it: still fixed, sixteen 9s.
      {1e45, 45, "999999999999999900000000000000000000000000000"},
      {1e46, 45, "1.e+046"},
      {-1e46, 45, "-1.e+046"},
      // Both sides of the lower boundary 0.1.
      {0.1, 45, "0.1"},
      {0.09999999999999999, 45, "9.999999999999999e-002"},
      {-0.1, 45, "-0.1"},
      // 16-digit rounding of the binary value (0.1 + 0.2 is 0.30000000000000004...).
      {0.1 + 0.2, 45, "0.3"},
      {2.0 / 3, 45, "0.6666666666666666"},
      {1e-300, 45, "1.e-300"},
      {5e-324, 45, "4.940656458412465e-324"},
      {1.7976931348623157e308, 45, "1.797693134862316e+308"},
      // Fewer digits: half-up rounding by the next digit, and the carry into a new power of ten.
      {3.141593, 10, "3.141593"},
      {3.14159265358979, 10, "3.141592654"},
      {1.0 / 3, 15, "0.333333333333333"},
      {2.0 / 3, 15, "0.666666666666667"},
      {120, 15, "120."},
      {123456789012345.0, 15, "123456789012345"},
      {999999999999999.9, 15, "1.e+015"},
      {1e15, 15, "1.e+015"},
      {0.99999999999999999, 15, "1."},
      {0.0999999999999999999, 15, "0.1"},
      {-9.9999999999999999e-2, 15, "-0.1"},
      // The upper boundary 10^n with n = 10 (n digits before the point leave no point), and a
      // carry that crosses it.
      {9999999999.0, 10, "9999999999"},
      {9999999999.4, 10, "9999999999"},
      {9999999999.5, 10, "1.e+010"},
      {-9999999999.5, 10, "-1.e+010"},
      {1e10, 10, "1.e+010"},
      {0.1234567891, 10, "0.1234567891"},
      // Half up, not to even; a carry into 0.1 leaves the exponent form.
      {2.5, 1, "3"},
      {-2.5, 1, "-3"},
      {0.25, 1, "0.3"},
      {9.5, 1, "1.e+001"},
      {0.095, 1, "0.1"},
      {0.0095, 1, "1.e-002"},
      {-1.5e-7, 45, "-1.5e-007"},
      {-123.456, 45, "-123.456"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FormatGeneral(r.x, r.digits), r.text) << "x=" << r.x << " digits=" << r.digits;
  }
}

TEST(FormatGeneral, NotFinite) {
  EXPECT_EQ(FormatGeneral(std::numeric_limits<double>::infinity(), 45), "Infinity");
  EXPECT_EQ(FormatGeneral(-std::numeric_limits<double>::infinity(), 45), "-Infinity");
  EXPECT_EQ(FormatGeneral(std::nan(""), 45), "NaN");
}

struct ParseRow {
  const char* text;
  double value;
};

TEST(DecimalTextToDouble, Table) {
  const ParseRow rows[] = {
      {"12", 12},    {"  -1.5", -1.5}, {"+3", 3},        {"1.2.3", 1.2},      {"-", 0},
      {"", 0},       {"abc", 0},       {"12abc", 12},    {"1e3", 1000},       {"1.5E-2", 0.015},
      {"1e", 1},     {"1e+", 1},       {".5", 0.5},      {"5.", 5},           {".", 0},
      {"\t7", 7},    {"0x10", 0},      {"inf", 0},       {"1e999", INFINITY}, {"-1e999", -INFINITY},
      {"1e-999", 0}, {"0.000e999", 0}, {"1,5", 1},       {"1.5e3x", 1500},    {"-.", 0},
      {"-e5", 0},    {"-0", -0.0},     {"-0.0e3", -0.0},
  };
  // The sign of a zero counts too: text without digits is a plain zero whatever sign it starts
  // with, "-0" is negative zero.
  for (const auto& r : rows) {
    const double v = DecimalTextToDouble(r.text);
    EXPECT_EQ(v, r.value) << '"' << r.text << '"';
    EXPECT_EQ(std::signbit(v), std::signbit(r.value)) << '"' << r.text << '"';
  }
}

}  // namespace
