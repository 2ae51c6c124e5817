#include <algorithm>
#include <string>

#include "calc/format.h"
#include "library/characters.h"
#include "library/files.h"
#include "prog/program.h"

namespace {

constexpr std::string_view kParseErrorCaption = "Program Parse Error";

std::string Uppercased(std::string_view s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), AsciiUpper);
  return u;
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Splits a line into tokens, one at a time.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : line_(line) {}
  // The next token, or an empty view at the end of the line; `start` is where it begins.
  std::string_view Next(size_t* start = nullptr) {
    while (at_ < line_.size() && IsSeparator(line_[at_])) ++at_;
    const size_t begin = at_;
    while (at_ < line_.size() && !IsSeparator(line_[at_])) ++at_;
    if (start != nullptr) *start = begin;
    return line_.substr(begin, at_ - begin);
  }

 private:
  std::string_view line_;
  size_t at_ = 0;
};

bool IsRegisterToken(std::string_view t) {
  return t.size() >= 2 && (t[0] == 'R' || t[0] == 'r') && IsDigit(t[1]);
}

// The optional sign and the leading digits of a token.
std::string_view IntegerPrefix(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  return t.substr(0, i);
}

// A register operand: the leading integer of the token (its R dropped), modulo 256.
std::uint8_t RegisterNumber(std::string_view t) {
  if (IsRegisterToken(t)) t.remove_prefix(1);
  const std::string_view digits = IntegerPrefix(t);
  unsigned v = 0;
  bool negative = false;
  for (char c : digits) {
    if (c == '-') negative = true;
    if (IsDigit(c)) v = (v * 10 + static_cast<unsigned>(c - '0')) & 0xff;
  }
  return static_cast<std::uint8_t>(negative ? (256 - v) & 0xff : v);
}

// The constant of a comparison: the leading integer, fraction and exponent ignored.
double IntegerConstant(std::string_view t) {
  return DecimalTextToDouble(IntegerPrefix(t));
}

std::int16_t LineResult(std::string_view line) {
  return static_cast<std::int16_t>(std::min<size_t>(line.size(), 0x7fff));
}

}  // namespace

std::int16_t LookupMnemonic(std::string_view token) {
  for (const ProgInstructionInfo& i : kProgInstructions) {
    if (i.mnemonic == token) return i.code;
  }
  return -1;
}

std::int16_t ParseProgramLine(std::string_view line, ProgInstruction& record, ProgIO& io) {
  record.reg1 = 0;
  record.reg2 = 0;
  record.value = 0.0;
  record.text.reset();

  size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  if (first < line.size() && line[first] == '*') {
    record.opcode = kOpComment;
    return 0;
  }
  if (first < line.size() && line[first] == ':') {
    record.opcode = kOpLabel;
    record.text = Uppercased(line.substr(first + 1));
    return 1;
  }

  Tokens tokens(line);
  const std::string_view t1 = tokens.Next();
  if (t1.empty()) return 0;
  const std::string name = Uppercased(t1);
  const std::int16_t code = LookupMnemonic(name);
  if (code < 0) {
    io.ShowBox(name + " is an invalid function.", std::string(kParseErrorCaption), kProgBoxStyle);
    return -1;
  }
  record.opcode = code;
  const ProgShape operands =
      std::find_if(std::begin(kProgInstructions), std::end(kProgInstructions),
                   [&](const ProgInstructionInfo& i) { return i.code == code; })
          ->shape;
  if (operands == ProgShape::kNone) return 1;

  size_t t2_start = 0;
  const std::string_view t2 = tokens.Next(&t2_start);
  if (t2.empty()) return LineResult(line);
  switch (operands) {
    case ProgShape::kNone:
      break;
    case ProgShape::kLabel:
      record.text = Uppercased(t2);
      return 1;
    case ProgShape::kRegister:
      record.reg1 = RegisterNumber(t2);
      return 1;
    case ProgShape::kOutput:
      if (IsRegisterToken(t2)) {
        record.reg1 = RegisterNumber(t2);
      } else {
        // The text exactly as written, separators and all.
        record.text = std::string(line.substr(t2_start));
        record.opcode = kOpWdText;
      }
      return 1;
    case ProgShape::kArithmetic:
    case ProgShape::kComparison: {
      record.reg1 = RegisterNumber(t2);
      const std::string_view t3 = tokens.Next();
      if (t3.empty()) return LineResult(line);
      if (IsRegisterToken(t3)) {
        record.reg2 = RegisterNumber(t3);
      } else {
        record.value =
            operands == ProgShape::kArithmetic ? DecimalTextToDouble(t3) : IntegerConstant(t3);
        record.opcode = static_cast<std::int16_t>(code + kImmediate);
      }
      if (operands == ProgShape::kArithmetic) return 1;
      const std::string_view t4 = tokens.Next();
      if (t4.empty()) return LineResult(line);
      record.text = Uppercased(t4);
      return 1;
    }
  }
  return 1;
}

int ParseProgramText(std::string_view contents, ProgTable& table, ProgIO& io,
                     std::int32_t* error_line) {
  table.entries.clear();
  // The file is read as text: each carriage return + line feed is one line feed.
  std::string text;
  text.reserve(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') continue;
    text += contents[i];
  }

  ProgInstruction record;
  size_t at = 0;
  std::int32_t line = 1;
  const auto fail = [error_line](std::int32_t on) {
    if (error_line != nullptr) *error_line = on;
    return -1;
  };
  while (at < text.size()) {
    // A chunk reaches through the next line feed, but holds at most kMaxLineChars characters.
    size_t end = at;
    for (size_t chars = 0; end < text.size() && chars < kMaxLineChars; ++chars) {
      if (text[end] == '\n') {
        ++end;
        break;
      }
      end += CharacterLength(text, end);
    }
    std::string_view chunk(text.data() + at, end - at);
    at = end;
    // The pieces of a cut line all stand on that one line of the file.
    const std::int32_t on = line;
    if (chunk.back() == '\n') {
      ++line;
      chunk.remove_suffix(1);
    }
    if (chunk.empty()) continue;
    const std::int16_t result = ParseProgramLine(chunk, record, io);
    if (result < 0) return fail(on);
    if (result == 0) continue;
    if (table.entries.size() == kMaxProgramEntries) {
      io.ShowBox(
          "too many instructions and labels (limit is " + std::to_string(kMaxProgramEntries) + ")",
          std::string(kParseErrorCaption), kProgBoxStyle);
      return fail(on);
    }
    record.line = on;
    table.entries.push_back(std::move(record));
    record = ProgInstruction{};
  }
  return table.count();
}

int LoadProgram(const std::string& file, ProgTable& table, ProgIO& io, std::int32_t* error_line,
                std::string* text) {
  std::string contents;
  if (const int e = ReadWholeFile(file, contents); e != 0) {
    table.entries.clear();
    io.ShowBox(file + ": " + ErrorText(e), "Can not open this program.", kProgBoxStyle);
    if (error_line != nullptr) *error_line = 0;
    return -1;
  }
  // Read as the editor reads it, so that WD texts show as the editor shows them.
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string decoded = DecodeFileText(contents, encoding);
  const int n = ParseProgramText(decoded, table, io, error_line);
  if (text != nullptr) *text = std::move(decoded);
  return n;
}
