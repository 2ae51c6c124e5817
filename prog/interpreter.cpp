#include <cmath>
#include <string>
#include <unordered_map>

#include "calc/format.h"
#include "library/characters.h"
#include "prog/program.h"

namespace {

constexpr int kOutputDigits = 15;
constexpr int kContinue = 0;

// The table compiled for running: dense operation kinds, jump targets resolved once, register
// operands checked once. Every observable step stays where the table puts it: an invalid
// register is still reported when its instruction runs, and a taken jump still records the name
// it looked for.
//
// Each operation is written once, here, and expanded twice: into the switch of Step (one
// instruction at a time) and into the threaded loop of FastLoop, which gives every operation a
// dispatch of its own so that the processor can predict the next one. In the bodies, `op` is
// the operation, `R` the registers, `io` the window; NEXT goes on with the following entry,
// NEXT_AFTER_IO too once a stop asked for while the window had the run waiting is honoured,
// END(result) ends the run and JUMP_IF(condition) takes the jump when the condition holds.
#define DEVODID_OPERATIONS(X)                                                     \
  X(kEnd, END(kRunNormal)) /* past the last entry */                              \
  X(kHalt, END(kRunNormal))                                                       \
  X(kNothing, NEXT) /* comments, labels, codes without an instruction */          \
  X(kBadRegister, ReportBadRegister(op, io); END(kRunBadRegister))                \
  X(kClrm, for (int i = 0; i < kRegisterCount; ++i) R[i] = 0.0; NEXT)             \
  X(kClrs, io.Clear(); NEXT_AFTER_IO)                                             \
  X(kJump, JUMP_IF(true))                                                         \
  X(kLn, R[op.r1] = std::log(R[op.r1]); NEXT)                                     \
  X(kLog, R[op.r1] = std::log10(R[op.r1]); NEXT)                                  \
  X(kWdRegister, io.Write(FormatGeneral(R[op.r1], kOutputDigits)); NEXT_AFTER_IO) \
  X(kWdText, io.Write(op.text ? *op.text : std::string()); NEXT_AFTER_IO)         \
  X(kRd, R[op.r1] = ReadInput(io.Read()); NEXT_AFTER_IO)                          \
  X(kAddR, R[op.r1] += R[op.r2]; NEXT)                                            \
  X(kAddI, R[op.r1] += op.value; NEXT)                                            \
  X(kDivR, if (R[op.r2] != 0.0) R[op.r1] /= R[op.r2]; NEXT)                       \
  X(kDivI, if (op.value != 0.0) R[op.r1] /= op.value; NEXT)                       \
  X(kJeR, JUMP_IF(R[op.r1] == R[op.r2]))                                          \
  X(kJeI, JUMP_IF(R[op.r1] == op.value))                                          \
  X(kJgR, JUMP_IF(R[op.r1] > R[op.r2]))                                           \
  X(kJgI, JUMP_IF(R[op.r1] > op.value))                                           \
  X(kJlR, JUMP_IF(R[op.r1] < R[op.r2]))                                           \
  X(kJlI, JUMP_IF(R[op.r1] < op.value))                                           \
  X(kMovR, R[op.r1] = R[op.r2]; NEXT)                                             \
  X(kMovI, R[op.r1] = op.value; NEXT)                                             \
  X(kMulR, R[op.r1] *= R[op.r2]; NEXT)                                            \
  X(kMulI, R[op.r1] *= op.value; NEXT)                                            \
  X(kPowR, R[op.r1] = std::pow(R[op.r1], R[op.r2]); NEXT)                         \
  X(kPowI, R[op.r1] = std::pow(R[op.r1], op.value); NEXT)                         \
  X(kSubR, R[op.r1] -= R[op.r2]; NEXT)                                            \
  X(kSubI, R[op.r1] -= op.value; NEXT)

enum Kind : std::uint8_t {
#define DEVODID_KIND(kind, ...) kind,
  DEVODID_OPERATIONS(DEVODID_KIND)
#undef DEVODID_KIND
};

struct Op {
  double value = 0.0;
  const std::string* text = nullptr;  // in the table, which outlives the run
  std::int32_t target = -1;           // index of the label, -1 when there is none
  std::uint8_t r1 = 0;
  std::uint8_t r2 = 0;
  Kind kind = kNothing;
  std::uint8_t bad = 0;           // the invalid register of kBadRegister
  const void* handler = nullptr;  // where FastLoop carries it out
};

// Every instruction code the table may hold, with its operation and the register operands it
// uses (0 none, 1 the first, 2 both). Codes not listed do nothing.
struct Form {
  std::int16_t code;
  Kind kind;
  int registers;
  bool jump;
};

constexpr std::int16_t Imm(std::int16_t code) {
  return static_cast<std::int16_t>(code + kImmediate);
}

// clang-format off
constexpr Form kForms[] = {
    {kOpHalt,       kHalt,        0, false},
    {kOpClrm,       kClrm,        0, false},
    {kOpClrs,       kClrs,        0, false},
    {kOpJ,          kJump,        0, true},
    {kOpLn,         kLn,          1, false},
    {kOpLog,        kLog,         1, false},
    {kOpWd,         kWdRegister,  1, false},
    {kOpWdText,     kWdText,      0, false},
    {kOpRd,         kRd,          1, false},
    {kOpAdd,        kAddR,        2, false},
    {Imm(kOpAdd),   kAddI,        1, false},
    {kOpDiv,        kDivR,        2, false},
    {Imm(kOpDiv),   kDivI,        1, false},
    {kOpJe,         kJeR,         2, true},
    {Imm(kOpJe),    kJeI,         1, true},
    {kOpJg,         kJgR,         2, true},
    {Imm(kOpJg),    kJgI,         1, true},
    {kOpJl,         kJlR,         2, true},
    {Imm(kOpJl),    kJlI,         1, true},
    {kOpMov,        kMovR,        2, false},
    {Imm(kOpMov),   kMovI,        1, false},
    {kOpMul,        kMulR,        2, false},
    {Imm(kOpMul),   kMulI,        1, false},
    {kOpPow,        kPowR,        2, false},
    {Imm(kOpPow),   kPowI,        1, false},
    {kOpSub,        kSubR,        2, false},
    {Imm(kOpSub),   kSubI,        1, false},
};
// clang-format on

constexpr Form kNoForm = {0, kNothing, 0, false};

const Form& FormOf(std::int16_t code) {
  for (const Form& f : kForms) {
    if (f.code == code) return f;
  }
  return kNoForm;
}

bool IsJump(std::int16_t code) {
  return FormOf(code).jump;
}

Op Compile(const ProgInstruction& e, std::int32_t target) {
  Op op;
  op.value = e.value;
  op.text = e.text ? &*e.text : nullptr;
  op.target = target;
  op.r1 = e.reg1;
  op.r2 = e.reg2;
  const Form& form = FormOf(e.opcode);
  op.kind = form.kind;
  const int used = form.registers;
  if (used >= 1 && e.reg1 >= kRegisterCount) {
    op.bad = e.reg1;
    op.kind = kBadRegister;
  } else if (used == 2 && e.reg2 >= kRegisterCount) {
    op.bad = e.reg2;
    op.kind = kBadRegister;
  }
  return op;
}

// The first label entry among the first n whose name is `name`, or -1.
std::int16_t FindLabel(const ProgTable& table, std::int16_t n, const std::string& name) {
  for (std::int16_t i = 0; i < n && i < table.count(); ++i) {
    const ProgInstruction& e = table.entries[static_cast<size_t>(i)];
    if (e.opcode == kOpLabel && e.text && *e.text == name) return i;
  }
  return -1;
}

// Codes 128 to 255 of code page 437, the character set of the calculator's ASCII chart.
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// The symbols a PC screen shows for the control codes 1 to 31; the chart lists them too.
constexpr char16_t kControlGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;

// The place of a character in the chart, 0 to 255; '?' for a character the chart does not hold.
int ChartCode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c == kDeleteGlyph) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (kCodePage437High[i] == c) return 0x80 + i;
  }
  for (int i = 1; i < 32; ++i) {
    if (kControlGlyphs[i] == c) return i;
  }
  return '?';
}

double ReadInput(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size()) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') return DecimalTextToDouble(s);
  }
  // Not a number: the chart code of the very first character, as a signed byte.
  if (s.empty()) return 0.0;
  const int code = ChartCode(CodePointAt(s, 0));
  return code < 0x80 ? code : code - 0x100;
}

struct Jumped {
  bool any = false;
  const std::string* name = nullptr;
};

void ReportBadRegister(const Op& op, ProgIO& io) {
  io.ShowBox(std::to_string(op.bad) + " is an invalid register number.", "Program run error",
             kProgBoxStyle);
}

#define DEVODID_TAKE_JUMP(on_missing) \
  jumped.any = true;                  \
  jumped.name = op.text;              \
  if (op.target < 0) {                \
    on_missing;                       \
  }

// Carries out one operation. Returns kContinue, or how the run ends.
int Step(const Op& op, size_t& pc, double* R, ProgIO& io, Jumped& jumped) {
#define NEXT return kContinue
#define NEXT_AFTER_IO NEXT
#define END(result) return result
#define JUMP_IF(condition)                      \
  if (condition) {                              \
    DEVODID_TAKE_JUMP(return kRunMissingLabel); \
    pc = static_cast<size_t>(op.target);        \
  }                                             \
  return kContinue
#define DEVODID_CASE(kind, ...) \
  case kind: {                  \
    __VA_ARGS__;                \
  }
  switch (op.kind) { DEVODID_OPERATIONS(DEVODID_CASE) }
#undef DEVODID_CASE
#undef NEXT_AFTER_IO
#undef NEXT
#undef END
#undef JUMP_IF
  return kContinue;
}

// Runs the operations to their end: the hot path. Bounded, it also ends the run normally once
// limits.max_jumps jumps have been taken (0: no bound), and as stopped after a taken jump or a
// call on the window that finds limits.stop set; since every loop goes through a jump, this
// bounds any run.
template <bool kBounded>
int FastLoop(std::vector<Op>& ops, double* registers, ProgIO& io, Jumped& jumped,
             const RunLimits& limits) {
  // The registers stay in this frame while the run goes on.
  double R[kRegisterCount];
  std::copy(registers, registers + kRegisterCount, R);
  static const void* const kDispatch[] = {
#define DEVODID_ADDRESS(kind, ...) &&at_##kind,
      DEVODID_OPERATIONS(DEVODID_ADDRESS)
#undef DEVODID_ADDRESS
  };
  for (Op& op : ops) op.handler = kDispatch[op.kind];
  const Op* const base = ops.data();
  const Op* at = base;
  std::uint64_t jumps_left = limits.max_jumps;
  int result = kRunNormal;
#define NEXT \
  ++at;      \
  goto * at->handler
#define END(r) \
  result = r;  \
  goto done
#define STOPPED() \
  (kBounded && limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed))
#define NEXT_AFTER_IO \
  if (STOPPED()) {    \
    END(kRunStopped); \
  }                   \
  NEXT
#define JUMP_IF(condition)                              \
  if (condition) {                                      \
    DEVODID_TAKE_JUMP(END(kRunMissingLabel));           \
    at = base + op.target;                              \
    if constexpr (kBounded) {                           \
      if (limits.max_jumps != 0 && --jumps_left == 0) { \
        END(kRunNormal);                                \
      }                                                 \
      if (STOPPED()) {                                  \
        END(kRunStopped);                               \
      }                                                 \
    }                                                   \
  }                                                     \
  NEXT
#define DEVODID_BODY(kind, ...)          \
  at_##kind : {                          \
    [[maybe_unused]] const Op& op = *at; \
    __VA_ARGS__;                         \
  }
  goto * at->handler;
  DEVODID_OPERATIONS(DEVODID_BODY)
#undef DEVODID_BODY
#undef STOPPED
#undef NEXT_AFTER_IO
#undef NEXT
#undef END
#undef JUMP_IF
done:
  std::copy(R, R + kRegisterCount, registers);
  return result;
}

void Record(const Jumped& jumped, LabelBuffer& label_buffer) {
  if (!jumped.any) return;
  if (jumped.name == nullptr) {
    label_buffer.text.clear();
    return;
  }
  label_buffer.text = jumped.name->substr(0, CharactersPrefix(*jumped.name, kLabelBufferChars));
}

}  // namespace

int RunProgram(const ProgTable& table, ProgRegisters& registers, ProgIO& io,
               LabelBuffer& label_buffer, const RunLimits* limits) {
  label_buffer.text.clear();
  std::unordered_map<std::string_view, std::int32_t> labels;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const ProgInstruction& e = table.entries[i];
    // The first label of a name is the one jumps find.
    if (e.opcode == kOpLabel && e.text) labels.emplace(*e.text, static_cast<std::int32_t>(i));
  }
  std::vector<Op> ops;
  ops.reserve(table.entries.size() + 1);
  for (const ProgInstruction& e : table.entries) {
    std::int32_t target = -1;
    if (IsJump(e.opcode) && e.text) {
      if (auto it = labels.find(*e.text); it != labels.end()) target = it->second;
    }
    ops.push_back(Compile(e, target));
  }
  ops.push_back(Op{.kind = kEnd});

  Jumped jumped;
  const int result = limits != nullptr && (limits->max_jumps != 0 || limits->stop != nullptr)
                         ? FastLoop<true>(ops, registers.r.data(), io, jumped, *limits)
                         : FastLoop<false>(ops, registers.r.data(), io, jumped, RunLimits{});
  Record(jumped, label_buffer);
  return result;
}

int ExecuteInstruction(const ProgInstruction& entry, ProgIO& io, ProgRegisters& registers,
                       std::int16_t n, std::int16_t& pc, const ProgTable& table,
                       LabelBuffer& label_buffer) {
  std::int16_t target = -1;
  if (IsJump(entry.opcode) && entry.text) target = FindLabel(table, n, *entry.text);
  Op op = Compile(entry, target);
  if (op.kind == kHalt) op.kind = kNothing;  // the loop ends at HALT; here it does nothing
  size_t at = static_cast<size_t>(pc);
  Jumped jumped;
  const int r = Step(op, at, registers.r.data(), io, jumped);
  Record(jumped, label_buffer);
  pc = static_cast<std::int16_t>(at);
  return r == kContinue ? kRunNormal : r;
}

void ShowRunErrorBox(int result, const LabelBuffer& label_buffer, ProgIO& io) {
  if (result == kRunBadRegister) {
    io.ShowBox(label_buffer.text, "Invalid register", kProgBoxStyle);
  } else if (result == kRunMissingLabel) {
    io.ShowBox(label_buffer.text, "This label does not exist", kProgBoxStyle);
  }
}
