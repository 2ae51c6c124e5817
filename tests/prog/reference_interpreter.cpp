// The interpreter's run loop as it stood before the registers a loop uses were kept in locals:
// operations compiled once, a threaded loop with the registers in an array of its frame. Runs of
// the product have to end, write and leave their registers exactly as these do.
#include "tests/prog/reference_interpreter.h"

#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "calc/format.h"
#include "library/characters.h"
#include "prog/program.h"

namespace reference {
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

// An instruction code the table may hold, with its operation and the register operands it
// uses (0 none, 1 the first, 2 both). Codes without a form do nothing.
struct Form {
  std::int16_t code = 0;
  Kind kind = kNothing;
  int registers = 0;
  bool jump = false;
};

// Both forms of every instruction row, the immediate one where its shape has it.
constexpr auto kForms = [] {
  constexpr Form kRows[][2] = {
#define DEVODID_FORMS(name, mnemonic, code, shape, reads, writes, jumps, regForm, immForm, \
                      meaning)                                                             \
  {{code, regForm, CheckedRegisters(shape, false), jumps},                                 \
   {static_cast<std::int16_t>(HasImmediateForm(shape) ? code + kImmediate : 0), immForm,   \
    CheckedRegisters(shape, true), jumps}},
      DEVODID_INSTRUCTIONS(DEVODID_FORMS)
#undef DEVODID_FORMS
  };
  constexpr std::size_t kCount = [&] {
    std::size_t n = 0;
    for (const auto& row : kRows) n += row[1].code == 0 ? 1 : 2;
    return n;
  }();
  std::array<Form, kCount> forms{};
  std::size_t at = 0;
  for (const auto& row : kRows) {
    forms[at++] = row[0];
    if (row[1].code != 0) forms[at++] = row[1];
  }
  return forms;
}();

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

double ReadInput(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size()) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') return DecimalTextToDouble(s);
  }
  // Not a number: the chart code of the very first character, as a signed byte.
  if (s.empty()) return 0.0;
  const int code = CodePage437Code(CodePointAt(s, 0));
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

}  // namespace reference
