#include "calc/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

constexpr int kRealDigits = 16;

// The decimal digits of |x| rounded to 16 significant digits without trailing zeros, and the
// position of the point before the first of them: |x| = 0.D * 10^decpt.
struct Digits {
  char d[kRealDigits + 1] = {};
  int len = 0;
  int decpt = 0;
};

Digits DecimalDigits(double ax) {
  Digits r;
  if (ax == 0.0) {
    r.d[0] = '0';
    r.len = 1;
    return r;
  }
  // Correctly rounded, ties to even: "d.ddddddddddddddde[+-]xxx".
  char buf[40];
  auto res =
      std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, kRealDigits - 1);
  const char* p = buf;
  r.d[r.len++] = *p++;
  if (*p == '.') ++p;
  while (*p != 'e') r.d[r.len++] = *p++;
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
  while (r.len > 1 && r.d[r.len - 1] == '0') --r.len;
  r.decpt = exp10 + 1;
  return r;
}

}  // namespace

std::string FormatGeneral(double x, int n) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (n < 1) n = 1;

  Digits g = DecimalDigits(std::fabs(x));
  // Every form prints n digits; round half up by the next digit when D has more. A carry that
  // reaches a new power of ten is formatted as the rounded value.
  if (n < g.len) {
    bool up = g.d[n] >= '5';
    g.len = n;
    if (up) {
      int i = n - 1;
      while (i >= 0 && g.d[i] == '9') g.d[i--] = '0';
      if (i >= 0) {
        ++g.d[i];
      } else {
        g.d[0] = '1';
        g.len = 1;
        ++g.decpt;
      }
    }
  }
  auto digit = [&](int i) { return i < g.len ? g.d[i] : '0'; };

  std::string out;
  out.reserve(static_cast<size_t>(n) + 8);
  if (x < 0) out += '-';
  const int m = g.decpt - 1;
  if (m < -1 || m > n - 1) {
    out += digit(0);
    out += '.';
    for (int i = 1; i < n; ++i) out += digit(i);
    while (out.back() == '0') out.pop_back();
    out += 'e';
    out += m < 0 ? '-' : '+';
    const int am = std::abs(m);
    out += static_cast<char>('0' + am / 100 % 10);
    out += static_cast<char>('0' + am / 10 % 10);
    out += static_cast<char>('0' + am % 10);
  } else {
    int i = 0;
    if (g.decpt == 0) {
      out += '0';
    } else {
      for (; i < g.decpt; ++i) out += digit(i);
    }
    if (n - g.decpt > 0) {
      out += '.';
      for (int k = 0; k < n - g.decpt; ++k) out += digit(i++);
      while (out.back() == '0') out.pop_back();
    }
  }
  return out;
}

double DecimalTextToDouble(std::string_view s) {
  size_t i = 0;
  const size_t end = s.size();
  auto is_blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < end && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  const size_t start = i;
  // Decimal exponent of the first non-zero digit, to tell an overflow from an underflow.
  long lead_exp = 0;
  bool seen_nonzero = false, seen_point = false, any_digit = false;
  for (; i < end; ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!seen_nonzero && c != '0') seen_nonzero = true;
      if (seen_nonzero && !seen_point) ++lead_exp;
      if (!seen_nonzero && seen_point) --lead_exp;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return 0.0;  // nothing converted: a sign alone makes no negative zero
  size_t stop = i;
  long exp10 = 0;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool eneg = false;
    if (j < end && (s[j] == '+' || s[j] == '-')) eneg = s[j++] == '-';
    if (j < end && is_digit(s[j])) {
      for (; j < end && is_digit(s[j]); ++j) {
        if (exp10 < 100000) exp10 = exp10 * 10 + (s[j] - '0');
      }
      if (eneg) exp10 = -exp10;
      stop = j;
    }
  }

  double v = 0.0;
  const auto res =
      std::from_chars(s.data() + start, s.data() + stop, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    v = (seen_nonzero && lead_exp + exp10 > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}
