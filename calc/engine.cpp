/*
 * Turns each keypad command id into a change of the shared `CalcState` and calls on `CalcOutput`.
 * `CalcCommand` sorts ids by range and mode and hands them to the handlers below. Typed characters
 * collect in `entry`; an operator moves that number into the accumulator of the current mode and
 * leaves itself pending, and "=" combines the two. An operator that finds another pending
 * completes it through the output object, which has to re-enter `CalcCommand` on the same state
 * before returning. `entryLen` tells a number being typed from a result merely left in `entry`, so
 * handlers that set one must keep the other in step.
 */
#include "calc/engine.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "calc/format.h"

namespace {

constexpr int kDigits = 45;
constexpr int kPiDigits = 10;
// What the π key enters. The trigonometric keys do not use it: they scale by `kDegree`, which has
// one decimal less.
constexpr double kPi = 3.141593;
// Degrees to radians with the calculator's own 3.14159, not the exact pi.
constexpr double kDegree = 3.14159 / 180;

void Refuse(CalcOutput& out) {
  out.Beep(REFUSAL_BEEP_HZ, REFUSAL_BEEP_MS);
}

// Touches neither display nor accumulator. Callers log and show `entry` first, because its text is
// gone afterwards.
void EndEntry(CalcState& s) {
  s.entry.clear();
  s.entryLen = 0;
}

// Writes a character at the typing position, as a digit key does.
void AppendChar(CalcState& s, CalcOutput& out, char c) {
  // With 98 characters typed, one more makes 99 and is taken; the next is refused and leaves the
  // entry as it was.
  if (s.entryLen + 1u > CALC_ENTRY_MAX) return Refuse(out);
  // Cuts away a result that is only displayed: with `entryLen` 0 and "12" still in `entry`, typing
  // 7 gives "7", not "127".
  s.entry.resize(s.entryLen);
  s.entry += c;
  ++s.entryLen;
  out.ShowText(s.entry);
}

double EntryAsDouble(const CalcState& s) {
  return DecimalTextToDouble(s.entry);
}

// A decimal result that is not a finite number: show and log "Error" and start afresh. A function
// key's name goes to the tape after the display, as with a finite result.
void ShowError(CalcState& s, CalcOutput& out, std::string_view name = {}) {
  s.entry = CALC_ERROR_TEXT;
  out.ShowText(s.entry);
  if (!name.empty()) out.TapeAppend(name);
  out.TapeAppend("= " + s.entry);
  // Zeroing the accumulator makes the next operator take its left operand from the entry again
  // instead of from a result before the error.
  s.decAcc = 0.0;
  s.pendingOp = 0;
  s.resultError = true;
  EndEntry(s);
}

// Runs the pending operation through the keypad window; false when it ended in "Error".
bool CompletePending(CalcState& s, CalcOutput& out) {
  if (s.pendingOp == 0) return true;
  // The flag is the only way back from the nested "=" run, and `ShowError` is what sets it, so a
  // value left from an earlier error has to be cleared first. A refused division by zero does not
  // set it: in 8 ÷ 0 + the key beeps, 8 stays in the accumulator and "+" becomes pending.
  s.resultError = false;
  out.CompletePending();
  return !s.resultError;
}

void Sign(CalcState& s, CalcOutput& out) {
  if (!s.entry.empty() && s.entry.front() == '-') {
    s.entry.erase(0, 1);
    // `entryLen` is unsigned; without the test, removing the minus from a displayed result
    // (`entryLen` 0) would wrap it to 65535.
    if (s.entryLen > 0) --s.entryLen;
  } else {
    // Measured on the whole text rather than on `entryLen`, since a displayed result can be longer
    // than what counts as typed.
    if (s.entry.size() + 1 > CALC_ENTRY_MAX) return Refuse(out);
    s.entry.insert(0, 1, '-');
    ++s.entryLen;
  }
  out.ShowText(s.entry);
}

void Backspace(CalcState& s, CalcOutput& out) {
  // A displayed result has `entryLen` 0, so it cannot be shortened; only typed or recalled
  // characters can.
  if (s.entryLen == 0) return Refuse(out);
  --s.entryLen;
  s.entry.resize(s.entryLen);
  out.ShowText(s.entry);
}

// Chains from left to right without precedence: in 2 + 3 * 4 the "*" first completes 2 + 3, finds
// 5 in the accumulator and keeps it as its left operand. An accumulator of 0 counts as empty and
// is filled from the entry.
void BinaryOperator(std::uint16_t id, CalcState& s, CalcOutput& out) {
  if (!CompletePending(s, out)) return;
  if (s.mode == MODE_DEC) {
    if (s.decAcc == 0.0) s.decAcc = EntryAsDouble(s);
    // Text at the very top of the range can read back as infinity.
    if (!std::isfinite(s.decAcc)) {
      // Logged before `ShowError`, which overwrites `entry` with the error text.
      out.TapeAppend(s.entry);
      return ShowError(s, out);
    }
  } else {
    if (s.hexAcc == 0) s.hexAcc = HexTextToLong(s.entry);
  }
  out.TapeAppend(s.entry);
  EndEntry(s);
  s.pendingOp = id;
}

void BitwiseOperator(std::uint16_t id, CalcState& s, CalcOutput& out) {
  // Unlike the arithmetic operators, these do not complete what is pending; the key is refused and
  // the state stays as it was.
  if (s.pendingOp != 0) return Refuse(out);
  if (s.hexAcc == 0) s.hexAcc = HexTextToLong(s.entry);
  out.TapeAppend(s.entry);
  EndEntry(s);
  s.pendingOp = id;
}

void DecimalEquals(CalcState& s, CalcOutput& out) {
  s.decOperand = EntryAsDouble(s);
  if (s.pendingOp == 0) {
    s.entry = FormatGeneral(s.decAcc, kDigits);
    out.ShowText(s.entry);
    // The text stays in `entry` but no longer counts as typed, so the next digit replaces it.
    s.entryLen = 0;
    return;
  }
  const double a = s.decAcc, b = s.decOperand;
  double r = 0.0;
  const char* sign = "";
  switch (s.pendingOp) {
    case CMD_ADD:
      r = a + b, sign = "+ ";
      break;
    case CMD_SUBTRACT:
      r = a - b, sign = "- ";
      break;
    case CMD_MULTIPLY:
      r = a * b, sign = "* ";
      break;
    case CMD_DIVIDE:
      // Dividing by zero beeps instead of showing "Error". The operator and the typed zero are
      // dropped, while the accumulator keeps the dividend.
      if (b == 0.0) {
        s.pendingOp = 0;
        EndEntry(s);
        return Refuse(out);
      }
      r = a / b, sign = "÷ ";
      break;
    case CMD_POWER:
      r = std::pow(a, b), sign = "^ ";
      break;
    default:  // a bitwise operator cannot be pending in decimal mode
      s.pendingOp = 0;
      EndEntry(s);
      return;
  }
  // Must come before `entry` is overwritten by the result, and before the finite check so that a
  // failing operation still logs its operand: 2 + 3 gives "+ 3", then "= 5".
  out.TapeAppend(sign + s.entry);
  if (!std::isfinite(r)) return ShowError(s, out);
  s.entry = FormatGeneral(r, kDigits);
  out.ShowText(s.entry);
  out.TapeAppend("= " + s.entry);
  s.decAcc = r;
  s.pendingOp = 0;
  EndEntry(s);
}

void HexEquals(CalcState& s, CalcOutput& out) {
  s.hexOperand = HexTextToLong(s.entry);
  if (s.pendingOp != 0 && s.hexOperand != 0) {
    // Unsigned copies make add, subtract and multiply wrap modulo 2^32, where signed overflow
    // would be undefined: 7FFFFFFF + 1 gives 80000000.
    const std::uint32_t a = static_cast<std::uint32_t>(s.hexAcc);
    const std::uint32_t b = static_cast<std::uint32_t>(s.hexOperand);
    std::uint32_t r = 0;
    const char* sign = nullptr;
    switch (s.pendingOp) {
      case CMD_XOR:
        r = a ^ b, sign = "<XOR> ";
        break;
      case CMD_AND:
        r = a & b, sign = "<AND> ";
        break;
      case CMD_OR:
        r = a | b, sign = "<OR> ";
        break;
      case CMD_MULTIPLY:
        r = a * b, sign = "* ";
        break;
      case CMD_DIVIDE:
        // In 64 bits the one overflowing quotient, -2^31 / -1, wraps back to -2^31.
        r = static_cast<std::uint32_t>(std::int64_t{s.hexAcc} / std::int64_t{s.hexOperand});
        sign = "÷ ";
        break;
      case CMD_SUBTRACT:
        r = a - b, sign = "- ";
        break;
      case CMD_ADD:
        r = a + b, sign = "+ ";
        break;
    }
    if (sign != nullptr) {
      out.TapeAppend(sign + s.entry);
      s.hexAcc = static_cast<std::int32_t>(r);
      s.entry = FormatHex(s.hexAcc);
      out.ShowText(s.entry);
      out.TapeAppend("= " + s.entry);
      s.pendingOp = 0;
      EndEntry(s);
      return;
    }
  }
  s.entry = FormatHex(s.hexAcc);
  out.ShowText(s.entry);
  s.entryLen = 0;
}

void HexUnary(std::uint16_t id, CalcState& s, CalcOutput& out) {
  // Works on the typed number, or on the last result when nothing is typed. A pending operator is
  // dropped below, not completed.
  s.hexOperand = s.entryLen != 0 ? HexTextToLong(s.entry) : s.hexAcc;
  const std::uint32_t v = static_cast<std::uint32_t>(s.hexOperand);
  std::int32_t r = 0;
  const char* line = "";
  if (id == CMD_NOT) {
    r = static_cast<std::int32_t>(~v), line = "<NOT>";
  } else if (id == CMD_SHL) {
    r = static_cast<std::int32_t>(v << 1), line = "<SHL>";
  } else {
    // Shifts the signed value, unlike "<SHL>": FFFFFFFE (-2) becomes FFFFFFFF (-1).
    r = s.hexOperand >> 1, line = "<SHR>";  // arithmetic: the sign bit is copied
  }
  s.entry = FormatHex(r);
  out.TapeAppend(line);
  out.TapeAppend("= " + s.entry);
  out.ShowText(s.entry);
  s.hexAcc = r;
  s.pendingOp = 0;
  EndEntry(s);
}

std::uint16_t ModeHex(CalcState& s, CalcOutput& out) {
  s.mode = MODE_HEX;
  const bool fromAcc = s.entryLen == 0;
  s.hexOperand = fromAcc ? DoubleToLong(s.decAcc) : DoubleToLong(EntryAsDouble(s));
  // The converted number lives in the entry, and a zero accumulator makes the next operator read
  // it from there. `decAcc` is left alone.
  s.hexAcc = 0;
  s.pendingOp = 0;
  s.entry = FormatHex(s.hexOperand);
  // A converted number counts as typed: 255 becomes "FF" with `entryLen` 2, and a further digit is
  // appended to it. A zero that came from the accumulator does not, so the next digit replaces it
  // instead of following a leading 0.
  s.entryLen = (fromAcc && s.hexOperand == 0) ? 0 : static_cast<std::uint16_t>(s.entry.size());
  out.PostText(s.entry);
  return MODE_HEX;
}

std::uint16_t ModeDec(CalcState& s, CalcOutput& out) {
  s.mode = MODE_DEC;
  const bool fromAcc = s.entryLen == 0;
  if (fromAcc) {
    s.decOperand = s.hexAcc;
  } else {
    // The hexadecimal text is read as a signed pattern, so "FFFFFFFF" turns into -1 rather than
    // 4294967295.
    s.hexOperand = HexTextToLong(s.entry);
    s.decOperand = s.hexOperand;
  }
  s.decAcc = 0.0;
  s.pendingOp = 0;
  s.entry = FormatGeneral(s.decOperand, kDigits);
  s.entryLen = (fromAcc && s.decOperand == 0.0) ? 0 : static_cast<std::uint16_t>(s.entry.size());
  out.PostText(s.entry);
  return MODE_DEC;
}

void DecimalFunction(std::uint16_t id, CalcState& s, CalcOutput& out) {
  // Only these two functions finish the pending operation first: 7 + 9 √X takes the root of 16,
  // since completion leaves nothing typed and 16 in `decAcc`. The others work on the typed number
  // alone and drop the operator at the end.
  if ((id == CMD_SQRT || id == CMD_SQUARE) && !CompletePending(s, out)) return;
  double x = s.decAcc;
  if (s.entryLen != 0) x = s.decOperand = EntryAsDouble(s);
  double r = 0.0;
  const char* line = "";
  switch (id) {
    case CMD_COS:
      r = std::cos(x * kDegree), line = "<Cosine>";
      break;
    case CMD_SIN:
      r = std::sin(x * kDegree), line = "<Sine>";
      break;
    case CMD_TAN:
      // With the shortened pi, 90 degrees falls just below the pole, so the tangent is a finite
      // number near 753,700 and not "Error".
      r = std::tan(x * kDegree), line = "<Tangent>";
      break;
    case CMD_LOG:
      r = std::log10(x), line = "<Log>";
      break;
    case CMD_LN:
      r = std::log(x), line = "<Ln>";
      break;
    case CMD_SQRT:
      r = std::sqrt(x), line = "<Square Root>";
      break;
    case CMD_SQUARE:
      r = x * x, line = "<Squared>";
      break;
  }
  // The logarithm of 0 gives minus infinity and the root of -1 gives NaN; both end here, with the
  // function's name still logged.
  if (!std::isfinite(r)) return ShowError(s, out, line);
  s.entry = FormatGeneral(r, kDigits);
  s.decAcc = r;
  out.ShowText(s.entry);
  out.TapeAppend(line);
  out.TapeAppend("= " + s.entry);
  s.pendingOp = 0;
  EndEntry(s);
}

void Pi(CalcState& s, CalcOutput& out) {
  s.entry = FormatGeneral(kPi, kPiDigits);
  // Counts as typed, so it replaces whatever was being entered and can serve as the right operand
  // of a pending operator.
  s.entryLen = static_cast<std::uint16_t>(s.entry.size());
  out.ShowText(s.entry);
}

void MemIn(CalcState& s, CalcOutput& out) {
  double x = 0.0;
  if (s.mode == MODE_DEC) {
    x = s.entryLen != 0 ? EntryAsDouble(s) : s.decAcc;
  } else {
    x = s.entryLen != 0 ? HexTextToLong(s.entry) : s.hexAcc;
  }
  // A register holds text that has to read back as the same number.
  if (!std::isfinite(x)) return Refuse(out);
  out.TapeAppend(s.entry);
  out.MemStore(x);
}

void Clear(CalcState& s, CalcOutput& out) {
  // The mode stays as it is, and the memory registers are not touched.
  EndEntry(s);
  s.decOperand = s.decAcc = 0.0;
  s.hexOperand = s.hexAcc = 0;
  s.pendingOp = 0;
  out.TapeAppend("<Clear>");
  out.ClearDisplay("0");
}

bool IsDecimalOnly(std::uint16_t id) {
  switch (id) {
    case CMD_POINT:
    case CMD_SIGN:
    // Being listed here keeps `CMD_POWER` out of `BinaryOperator` in hexadecimal mode, where
    // `HexEquals` has no case for it.
    case CMD_POWER:
    case CMD_COS:
    case CMD_SIN:
    case CMD_TAN:
    case CMD_LOG:
    case CMD_LN:
    case CMD_SQRT:
    case CMD_SQUARE:
    case CMD_PI:
      return true;
  }
  return false;
}

}  // namespace

std::uint16_t CalcCommand(std::uint16_t id, CalcState& s, CalcOutput& out) {
  // The range tests here and below rely on the ids in each group being consecutive: id 47 gives
  // '0' + 7.
  if (id >= CMD_DIGIT_0 && id <= CMD_DIGIT_9) {
    AppendChar(s, out, static_cast<char>('0' + (id - CMD_DIGIT_0)));
    return 0;
  }
  if (id >= CMD_HEX_A && id <= CMD_HEX_F) {
    if (s.mode != MODE_HEX) {
      Refuse(out);
    } else {
      AppendChar(s, out, static_cast<char>('A' + (id - CMD_HEX_A)));
    }
    return 0;
  }
  if (id >= CMD_AND && id <= CMD_SHL) {
    if (s.mode == MODE_DEC) {
      Refuse(out);
    } else if (id <= CMD_XOR) {
      // Ids up to `CMD_XOR` (15 to 17) need a second operand and wait for it; 18 to 20 act at once
      // on one number.
      BitwiseOperator(id, s, out);
    } else {
      HexUnary(id, s, out);
    }
    return 0;
  }
  if (s.mode == MODE_HEX && IsDecimalOnly(id)) {
    Refuse(out);
    return 0;
  }
  switch (id) {
    case CMD_DEC:
      return ModeDec(s, out);
    case CMD_HEX:
      return ModeHex(s, out);
    case CMD_POINT:
      AppendChar(s, out, '.');
      break;
    case CMD_SIGN:
      Sign(s, out);
      break;
    case CMD_BACKSPACE:
      Backspace(s, out);
      break;
    case CMD_ADD:
    case CMD_SUBTRACT:
    case CMD_MULTIPLY:
    case CMD_DIVIDE:
    case CMD_POWER:
      BinaryOperator(id, s, out);
      break;
    case CMD_EQUALS:
      if (s.mode == MODE_DEC) {
        DecimalEquals(s, out);
      } else {
        HexEquals(s, out);
      }
      break;
    case CMD_CLEAR:
      Clear(s, out);
      break;
    case CMD_COS:
    case CMD_SIN:
    case CMD_TAN:
    case CMD_LOG:
    case CMD_LN:
    case CMD_SQRT:
    case CMD_SQUARE:
      DecimalFunction(id, s, out);
      break;
    case CMD_PI:
      Pi(s, out);
      break;
    case CMD_MEM_IN:
      MemIn(s, out);
      break;
    case CMD_MEM_OUT:
      out.MemRecall();
      break;
    case CMD_MEM_CLEAR:
      out.MemClear();
      break;
    case CMD_TAPE_CLEAR:
      out.TapeClear();
      break;
    case CMD_PROG:
      out.OpenProgramDirectory();
      break;
    case CMD_GRAPH:
      out.OpenGraphDialog();
      break;
    case CMD_HELP:
      out.ShowHelpPanel(HELP_PANEL_KEYPAD);
      break;
    case CMD_ASCII:
      out.ShowHelpPanel(HELP_PANEL_ASCII);
      break;
    case CMD_ABOUT:
      out.OpenAbout();
      break;
  }
  return 0;
}

// Accumulator and pending operator are left alone, so a register can be the right operand: 5 +
// with 3 recalled, then "=", gives 8.
void CalcRecallValue(CalcState& s, CalcOutput& out, double v) {
  if (!std::isfinite(v)) return Refuse(out);
  if (s.mode == MODE_DEC) {
    s.decOperand = v;
    s.entry = FormatGeneral(v, kDigits);
  } else {
    s.hexOperand = DoubleToLong(v);
    s.entry = FormatHex(s.hexOperand);
  }
  s.entryLen = static_cast<std::uint16_t>(s.entry.size());
  out.TapeAppend("<MemIn>");
  out.ShowText(s.entry);
}

void CalcResume(CalcState& s, CalcOutput& out, std::uint16_t mode, std::string_view shown) {
  CalcState fresh;
  // The window handles are carried over because the whole state is replaced; losing them would cut
  // the window code off from its partners.
  fresh.hab = s.hab;
  fresh.hwndDisplay = s.hwndDisplay;
  fresh.hwndTape = s.hwndTape;
  fresh.hwndMemory = s.hwndMemory;
  s = std::move(fresh);
  if (mode == MODE_HEX) {
    // Checked here because `HexTextToLong` gives a value for any characters and would turn a word
    // into a meaningless number.
    const bool hex = !shown.empty() && shown.size() <= 8 &&
                     shown.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
    s.mode = MODE_HEX;
    s.hexAcc = hex ? HexTextToLong(shown) : 0;
    // "HEX" again with nothing typed converts the decimal accumulator: the same number.
    s.decAcc = s.hexAcc;
    s.entry = FormatHex(s.hexAcc);
  } else {
    const double v = DecimalTextToDouble(shown);
    s.decAcc = std::isfinite(v) ? v : 0.0;
    s.entry = FormatGeneral(s.decAcc, kDigits);
  }
  out.ShowText(s.entry);
}

// The pointers refer to string literals, so callers may keep them and must not free them.
const char* CalcKeyLabel(std::uint16_t id) {
  static const char* const kDigitLabels[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const kHexLabels[] = {"A", "B", "C", "D", "E", "F"};
  if (id >= CMD_DIGIT_0 && id <= CMD_DIGIT_9) return kDigitLabels[id - CMD_DIGIT_0];
  if (id >= CMD_HEX_A && id <= CMD_HEX_F) return kHexLabels[id - CMD_HEX_A];
  switch (id) {
    case CMD_DEC:
      return "DEC";
    case CMD_HEX:
      return "HEX";
    case CMD_AND:
      return "AND";
    case CMD_OR:
      return "OR";
    case CMD_XOR:
      return "XOR";
    case CMD_NOT:
      return "NOT";
    case CMD_SHR:
      return "»";
    case CMD_SHL:
      return "«";
    case CMD_COS:
      return "COS";
    case CMD_SIN:
      return "SIN";
    case CMD_TAN:
      return "TAN";
    case CMD_LOG:
      return "Log";
    case CMD_LN:
      return "Ln";
    case CMD_PI:
      return "π";
    case CMD_SQRT:
      return "√X";
    case CMD_SQUARE:
      return "X²";
    case CMD_POWER:
      return "Xⁿ";
    case CMD_MEM_IN:
      return "MIn";
    case CMD_MEM_OUT:
      return "MOut";
    case CMD_BACKSPACE:
      return "◄";
    case CMD_POINT:
      return ".";
    case CMD_SIGN:
      return "+/-";
    case CMD_MULTIPLY:
      return "*";
    case CMD_DIVIDE:
      return "÷";
    case CMD_SUBTRACT:
      return "-";
    case CMD_ADD:
      return "+";
    case CMD_CLEAR:
      return "C";
    case CMD_TAPE_CLEAR:
      return "TC";
    case CMD_MEM_CLEAR:
      return "MC";
    case CMD_PROG:
      return "Prog";
    case CMD_EQUALS:
      return "=";
    case CMD_ASCII:
      return "ASCII";
    case CMD_ABOUT:
      return "About";
    case CMD_HELP:
      return "HELP";
    case CMD_GRAPH:
      return "Graph";
  }
  return nullptr;
}

std::int32_t HexTextToLong(std::string_view text) {
  std::uint32_t value = 0;
  std::uint32_t place = 1;  // 16^k modulo 2^32: 0 from the ninth character from the end on
  for (auto it = text.rbegin(); it != text.rend() && place != 0; ++it) {
    const int c = static_cast<unsigned char>(*it);
    const int d = (c >= 'A' && c <= 'F') ? c - 55 : c - 48;
    // A character below '0' makes `d` negative; the unsigned product and sum wrap, which gives the
    // documented modulo 2^32 result. "1F" adds 15 * 1 and 1 * 16, giving 31.
    value += static_cast<std::uint32_t>(d) * place;
    place <<= 4;
  }
  return static_cast<std::int32_t>(value);
}

std::string FormatHex(std::int32_t v) {
  static constexpr char kDigitChars[] = "0123456789ABCDEF";
  std::uint32_t u = static_cast<std::uint32_t>(v);
  // Eight digits of four bits cover all 32 bits. They are produced lowest first and reversed
  // below: 31 yields 'F', '1' and comes out as "1F".
  char buf[8];
  int n = 0;
  // Tested at the end so that 0 still yields one digit.
  do {
    buf[n++] = kDigitChars[u & 0xF];
    u >>= 4;
  } while (u != 0);
  std::string out;
  while (n > 0) out += buf[--n];
  return out;
}

std::int32_t DoubleToLong(double x) {
  if (!std::isfinite(x)) return 0;
  // fmod is exact, so this is the low 32 bits of the integer part at any magnitude.
  double m = std::fmod(std::trunc(x), 4294967296.0);
  // `fmod` keeps the sign of its first argument, and converting a negative double to an unsigned
  // type is undefined. For -1.5 the remainder -1 becomes 4294967295, whose pattern is -1.
  if (m < 0) m += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}
