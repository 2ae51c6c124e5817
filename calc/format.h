#pragma once

#include <string>
#include <string_view>

// Double to text with `digits` significant digits asked for, of which at most 16 are real:
// fixed form for 0.1 <= |x| < 10^digits and for zero, exponent form with a three-digit exponent
// otherwise; trailing zeros of the fraction are dropped but the decimal point stays
// ("5.", "0.", "-2.25", "5.e-002"). Negative zero prints as zero. A value that is not a finite
// number prints as "Infinity", "-Infinity" or "NaN". Independent of the C locale.
std::string FormatGeneral(double x, int digits);

// Decimal text to double with the behaviour of atof in the C locale, whatever the user's locale:
// leading blanks skipped, an optional sign, digits with an optional point, an optional exponent;
// conversion stops at the first character that does not fit and text without digits gives 0.0
// ("1.2.3" gives 1.2, "-" gives 0.0). A magnitude beyond the range of a double gives infinity,
// one below it gives zero. Unlike atof, no hexadecimal, "inf" or "nan" forms are read.
double DecimalTextToDouble(std::string_view text);
