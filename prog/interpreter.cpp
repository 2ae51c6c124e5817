#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "calc/format.h"
#include "library/characters.h"
#include "prog/program.h"

// The step gate (RunLimits::gate) is compiled in unless this is 0, which only the interpreter's
// benchmark asks for, to measure what the gate costs a run it does not watch.
#ifndef DEVODID_STEP_GATE
#define DEVODID_STEP_GATE 1
#endif

namespace {

constexpr int kOutputDigits = 15;
constexpr int kContinue = 0;

// The table compiled for running: dense operation kinds, jump targets resolved once, register
// operands checked once. Every observable step stays where the table puts it: an invalid
// register is still reported when its instruction runs, and a taken jump still records the name
// it looked for.
//
// Each operation is written once, here, and expanded into both run loops: the plain one, which
// carries out one entry at a time with the registers in memory (Step), and the threaded one,
// which gives every operation a dispatch of its own and holds the registers a program's loops
// use most in locals, where the processor keeps them (FastLoop). A is the first register
// operand, B the second one of the register forms (R; I for the immediate forms), op the
// operation, R the registers, io the window. The kinds:
// - ARITHMETIC: A := something; COMPARISON: a jump taken when the condition holds. The fast loop
//   has one of each for every place its registers may be in: a local or memory;
// - CALL: calls out (to the window, or the math library); the fast loop leaves them to Step,
//   since a call gives up the registers the locals were held in. After IO, a stop asked for
//   while the window had the run waiting is honoured;
// - the rest are the loops' own: END ends the run, JUMP jumps, NOTHING does nothing.
#define DEVODID_OPERATIONS(ARITHMETIC, COMPARISON, CALL, IO, END, JUMP, NOTHING) \
  END(kEnd, kRunNormal) /* past the last entry */                                \
  END(kHalt, kRunNormal)                                                         \
  NOTHING(kNothing) /* comments, labels, codes without an instruction */         \
  END(kBadRegister, (ReportBadRegister(op, io), kRunBadRegister))                \
  CALL(kClrm, for (int i = 0; i < kRegisterCount; ++i) R[i] = 0.0)               \
  IO(kClrs, io.Clear())                                                          \
  JUMP(kJump)                                                                    \
  CALL(kLn, A = std::log(A))                                                     \
  CALL(kLog, A = std::log10(A))                                                  \
  IO(kWdRegister, io.Write(FormatGeneral(A, kOutputDigits)))                     \
  IO(kWdText, io.Write(op.text ? *op.text : std::string()))                      \
  IO(kRd, A = ReadInput(io.Read()))                                              \
  ARITHMETIC(kAddR, R, A += B)                                                   \
  ARITHMETIC(kAddI, I, A += op.value)                                            \
  ARITHMETIC(kDivR, R, if (B != 0.0) A /= B)                                     \
  ARITHMETIC(kDivI, I, if (op.value != 0.0) A /= op.value)                       \
  COMPARISON(kJeR, R, A == B)                                                    \
  COMPARISON(kJeI, I, A == op.value)                                             \
  COMPARISON(kJgR, R, A > B)                                                     \
  COMPARISON(kJgI, I, A > op.value)                                              \
  COMPARISON(kJlR, R, A < B)                                                     \
  COMPARISON(kJlI, I, A < op.value)                                              \
  ARITHMETIC(kMovR, R, A = B)                                                    \
  ARITHMETIC(kMovI, I, A = op.value)                                             \
  ARITHMETIC(kMulR, R, A *= B)                                                   \
  ARITHMETIC(kMulI, I, A *= op.value)                                            \
  CALL(kPowR, A = std::pow(A, B))                                                \
  CALL(kPowI, A = std::pow(A, op.value))                                         \
  ARITHMETIC(kSubR, R, A -= B)                                                   \
  ARITHMETIC(kSubI, I, A -= op.value)

#define DEVODID_KIND(kind, ...) kind,
enum Kind : std::uint8_t {
  DEVODID_OPERATIONS(DEVODID_KIND, DEVODID_KIND, DEVODID_KIND, DEVODID_KIND, DEVODID_KIND,
                     DEVODID_KIND, DEVODID_KIND)
};
#undef DEVODID_KIND
#define DEVODID_ONE(...) +1
constexpr int kKinds = DEVODID_OPERATIONS(DEVODID_ONE, DEVODID_ONE, DEVODID_ONE, DEVODID_ONE,
                                          DEVODID_ONE, DEVODID_ONE, DEVODID_ONE);
#undef DEVODID_ONE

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

// The first label entry among the first n whose name is `name`, or -1.
std::int16_t FindLabel(const ProgTable& table, std::int16_t n, const std::string& name) {
  for (std::int16_t i = 0; i < n && i < table.count(); ++i) {
    const ProgInstruction& e = table.entries[static_cast<size_t>(i)];
    if (e.opcode == kOpLabel && e.text && *e.text == name) return i;
  }
  return -1;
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

void ReportBadRegister(const Op& op, ProgIO& io) {
  io.ShowBox(std::to_string(op.bad) + " is an invalid register number.", "Program run error",
             kProgBoxStyle);
}

// Results of Step besides the ends of a run.
constexpr int kTaken = -1;    // a jump was taken: pc is the label's index
constexpr int kAfterIO = -2;  // the window was called

// Where a run stands between the operations, whichever loop carries it.
struct RunState {
  const Op* lastJump = nullptr;  // the latest taken jump, whose name the label buffer gets
  std::uint64_t jumpsLeft = 0;   // the run ends normally when it reaches 0
  const std::atomic<bool>* stop = nullptr;
};

// Carries out one operation with the registers in memory. Returns kContinue, kTaken, kAfterIO
// or how the run ends.
int Step(const Op& op, size_t& pc, double* R, ProgIO& io, RunState& state) {
#define A R[op.r1]
#define B R[op.r2]
#define DEVODID_ARITHMETIC(kind, form, body) \
  case kind:                                 \
    body;                                    \
    return kContinue;
#define DEVODID_COMPARISON(kind, form, condition) \
  case kind:                                      \
    if (!(condition)) return kContinue;           \
    state.lastJump = &op;                         \
    if (op.target < 0) return kRunMissingLabel;   \
    pc = static_cast<size_t>(op.target);          \
    return kTaken;
#define DEVODID_CALL(kind, body) \
  case kind:                     \
    body;                        \
    return kContinue;
#define DEVODID_IO(kind, body) \
  case kind:                   \
    body;                      \
    return kAfterIO;
#define DEVODID_END(kind, result) \
  case kind:                      \
    return result;
#define DEVODID_JUMP(kind) DEVODID_COMPARISON(kind, , true)
#define DEVODID_NOTHING(kind) \
  case kind:                  \
    return kContinue;
  switch (op.kind) {
    DEVODID_OPERATIONS(DEVODID_ARITHMETIC, DEVODID_COMPARISON, DEVODID_CALL, DEVODID_IO,
                       DEVODID_END, DEVODID_JUMP, DEVODID_NOTHING)
  }
#undef DEVODID_ARITHMETIC
#undef DEVODID_COMPARISON
#undef DEVODID_CALL
#undef DEVODID_IO
#undef DEVODID_END
#undef DEVODID_JUMP
#undef DEVODID_NOTHING
#undef A
#undef B
  return kContinue;
}

// What a run does after Step: goes on (true), or ends with `result`.
bool GoesOn(int step, RunState& state, int& result) {
  switch (step) {
    case kContinue:
      return true;
    case kTaken:
      if (--state.jumpsLeft == 0) {
        result = kRunNormal;
        return false;
      }
      [[fallthrough]];
    case kAfterIO:
      if (state.stop->load(std::memory_order_relaxed)) {
        result = kRunStopped;
        return false;
      }
      return true;
    default:
      result = step;
      return false;
  }
}

// One entry after the other from `from` on, with the registers in memory: the loop for runs
// that are watched as they go, where each entry can be looked at before it runs. Returns how the
// run ended; `at` is the entry it ended at.
int PlainLoop(const std::vector<Op>& ops, size_t from, double* R, ProgIO& io, RunState& state,
              size_t& at) {
  int result = kRunNormal;
  for (at = from;; ++at) {
    if (!GoesOn(Step(ops[at], at, R, io, state), state, result)) return result;
  }
}

#if DEVODID_STEP_GATE
// What WatchedLoop returns when a paused run is let go on and has no marks to pause at: the
// threaded loop takes it on from the entry it stands at.
constexpr int kGoFast = -3;

// Which entries a watched run pauses before by its marks: the first instruction at or after each
// marked line, so that a mark on a label, a comment or an empty line stops where the program
// goes on from there. One more entry, past the last, for the end.
std::vector<std::uint8_t> MarkedEntries(const ProgTable& table,
                                        const std::vector<std::int32_t>& marks) {
  std::vector<std::uint8_t> marked(table.entries.size() + 1, 0);
  auto mark = marks.begin();
  for (size_t i = 0; i < table.entries.size() && mark != marks.end(); ++i) {
    const ProgInstruction& e = table.entries[i];
    if (e.opcode == kOpLabel) continue;
    if (*mark <= e.line) marked[i] = 1;
    while (mark != marks.end() && *mark <= e.line) ++mark;
  }
  return marked;
}

// PlainLoop for a run its gate watches: before each instruction the gate may stop or pause the
// run, and a paused run shows the registers as they are. A stop or pause asked for reaches the
// loop as state.stop, which is the gate's attention. Returns how the run ended, or kGoFast;
// `at` is the entry it ended at, or for kGoFast the entry to go on from.
int WatchedLoop(const ProgTable& table, const std::vector<Op>& ops,
                const std::vector<std::uint8_t>& marked, bool anyMarked, size_t from, double* R,
                ProgIO& io, RunState& state, RunGate& gate, size_t& at) {
  for (at = from;; ++at) {
    if ((marked[at] || state.stop->load(std::memory_order_relaxed)) && at < table.entries.size() &&
        table.entries[at].opcode != kOpLabel) {
      switch (gate.Arrive(marked[at] != 0)) {
        case RunGate::Next::kStop:
          return kRunStopped;
        case RunGate::Next::kPause: {
          ProgRegisters shown;
          std::copy(R, R + kRegisterCount, shown.r.begin());
          io.Paused(table.entries[at], shown);
          const RunGate::Next next = gate.Wait();
          if (next == RunGate::Next::kStop) return kRunStopped;
          if (next == RunGate::Next::kGo && !anyMarked) return kGoFast;
          break;
        }
        case RunGate::Next::kGo:
          break;
      }
    }
    int result = kRunNormal;
    // A pause asked for ends GoesOn like a stop; it is taken before the next instruction.
    if (!GoesOn(Step(ops[at], at, R, io, state), state, result) &&
        (result != kRunStopped || gate.stopped()))
      return result;
  }
}
#endif

// Whether an operation has register operands that the fast loop may hold in locals: A, and B
// in the register forms.
constexpr bool HoldsRegisters(Kind kind) {
#define DEVODID_YES(kind, ...) \
  case kind:                   \
    return true;
#define DEVODID_NO(...)
  switch (kind) {
    DEVODID_OPERATIONS(DEVODID_YES, DEVODID_YES, DEVODID_NO, DEVODID_NO, DEVODID_NO, DEVODID_NO,
                       DEVODID_NO)
    default:
      return false;
  }
}
constexpr bool HasB(Kind kind) {
#define DEVODID_FORM(kind, form, ...) \
  case kind:                          \
    return DEVODID_FORM_##form;
#define DEVODID_FORM_R true
#define DEVODID_FORM_I false
  switch (kind) {
    DEVODID_OPERATIONS(DEVODID_FORM, DEVODID_FORM, DEVODID_NO, DEVODID_NO, DEVODID_NO, DEVODID_NO,
                       DEVODID_NO)
    default:
      return false;
  }
#undef DEVODID_FORM
#undef DEVODID_FORM_R
#undef DEVODID_FORM_I
#undef DEVODID_YES
#undef DEVODID_NO
}

constexpr bool IsComparison(Kind kind) {
#define DEVODID_YES(kind, ...) \
  case kind:                   \
    return true;
#define DEVODID_NO(...)
  switch (kind) {
    DEVODID_OPERATIONS(DEVODID_NO, DEVODID_YES, DEVODID_NO, DEVODID_NO, DEVODID_NO, DEVODID_NO,
                       DEVODID_NO)
    default:
      return false;
  }
#undef DEVODID_YES
#undef DEVODID_NO
}

// The registers that the fast loop holds in locals.
constexpr int kHeld = 4;
constexpr std::uint8_t kInMemory = kHeld;  // the place of a register that is not held

// What the fast loop holds besides the operations: the registers (registers[k] in local k,
// the first `count` of them), and the label of the innermost loop, whose jumps back then need
// no look-up of their target; for each operation, the places of its A and B.
struct Held {
  std::uint8_t registers[kHeld] = {};
  int count = 0;
  std::int32_t head = -1;
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> b;
};

// What to hold: the registers that arithmetic and comparisons name most often, where an
// operation inside a loop (between a label and a later jump back to it) counts for more; and the
// label of the innermost loop, the one with fewest entries among those nested deepest.
Held ChooseHeld(const std::vector<Op>& ops) {
  Held held;
  std::vector<int> loops(ops.size() + 1, 0);  // +1 where a loop starts, -1 after it ends
  for (size_t j = 0; j < ops.size(); ++j) {
    const std::int32_t t = ops[j].target;
    if (t >= 0 && static_cast<size_t>(t) < j) {
      ++loops[static_cast<size_t>(t)];
      --loops[j + 1];
    }
  }
  std::vector<std::uint64_t> depth(ops.size(), 0);
  std::uint64_t weight[kRegisterCount] = {};
  std::uint64_t inside = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    inside += static_cast<std::uint64_t>(loops[i]);
    depth[i] = inside;
    if (!HoldsRegisters(ops[i].kind)) continue;
    weight[ops[i].r1] += 1 + 16 * inside;
    if (HasB(ops[i].kind)) weight[ops[i].r2] += 1 + 16 * inside;
  }
  size_t span = 0;
  for (size_t j = 0; j < ops.size(); ++j) {
    const std::int32_t t = ops[j].target;
    if (t < 0 || static_cast<size_t>(t) >= j) continue;
    const auto ti = static_cast<size_t>(t);
    const bool deeper = held.head < 0 || depth[ti] > depth[static_cast<size_t>(held.head)];
    const bool alike = held.head >= 0 && depth[ti] == depth[static_cast<size_t>(held.head)];
    if (deeper || (alike && j - ti < span)) {
      held.head = t;
      span = j - ti;
    }
  }
  for (std::uint8_t& h : held.registers) {
    int best = 0;
    for (int r = 1; r < kRegisterCount; ++r) {
      if (weight[r] > weight[best]) best = r;
    }
    if (weight[best] == 0) break;
    h = static_cast<std::uint8_t>(best);
    weight[best] = 0;
    ++held.count;
  }
  auto place = [&](std::uint8_t r) {
    for (int k = 0; k < held.count; ++k) {
      if (held.registers[k] == r) return static_cast<std::uint8_t>(k);
    }
    return kInMemory;
  };
  held.a.assign(ops.size(), kInMemory);
  held.b.assign(ops.size(), kInMemory);
  for (size_t i = 0; i < ops.size(); ++i) {
    if (!HoldsRegisters(ops[i].kind)) continue;
    held.a[i] = place(ops[i].r1);
    if (HasB(ops[i].kind)) held.b[i] = place(ops[i].r2);
  }
  return held;
}

// How FastLoop stopped: at an operation it leaves to Step (result kContinue), or with the end
// of the run.
struct Exit {
  size_t at;
  int result;
};

// The threaded loop from entry `from` on, with the registers of `held` in locals, written back
// to memory whenever it stops. The first call (`resolve`) gives every operation its dispatch:
// one for each place of its A and B, and for jumps, one more for a jump to the held label.
// It starts a cache line of its own, so that where its dispatches fall, which its speed depends
// on, does not move with code elsewhere.
__attribute__((aligned(64))) Exit FastLoop(std::vector<Op>& ops, size_t from, double* R, const Held& held, bool resolve,
              RunState& state) {
  double h0 = R[held.registers[0]], h1 = R[held.registers[1]], h2 = R[held.registers[2]],
         h3 = R[held.registers[3]];
  // kDispatch[((kind * 5 + place of A) * 5 + place of B) * 2 + to the held label], the places
  // being h0 to h3 or memory (m).
#define DEVODID_TIMES2(name) &&name, &&name,
#define DEVODID_TIMES10(name) \
  DEVODID_TIMES2(name)        \
  DEVODID_TIMES2(name) DEVODID_TIMES2(name) DEVODID_TIMES2(name) DEVODID_TIMES2(name)
#define DEVODID_TIMES50(name) \
  DEVODID_TIMES10(name)       \
  DEVODID_TIMES10(name) DEVODID_TIMES10(name) DEVODID_TIMES10(name) DEVODID_TIMES10(name)
#define DEVODID_AB_I(kind, a) DEVODID_TIMES10(at_##kind##_##a)
#define DEVODID_AB_R(kind, a)        \
  DEVODID_TIMES2(at_##kind##_##a##0) \
  DEVODID_TIMES2(at_##kind##_##a##1) \
  DEVODID_TIMES2(at_##kind##_##a##2) \
  DEVODID_TIMES2(at_##kind##_##a##3) DEVODID_TIMES2(at_##kind##_##a##m)
#define DEVODID_ARITHMETIC(kind, form, ...)                                        \
  DEVODID_AB_##form(kind, 0) DEVODID_AB_##form(kind, 1) DEVODID_AB_##form(kind, 2) \
      DEVODID_AB_##form(kind, 3) DEVODID_AB_##form(kind, m)
#define DEVODID_JUMPS_I(kind, a)                                                          \
  &&at_##kind##_##a, &&at_##kind##_##a##_h, &&at_##kind##_##a, &&at_##kind##_##a##_h,     \
      &&at_##kind##_##a, &&at_##kind##_##a##_h, &&at_##kind##_##a, &&at_##kind##_##a##_h, \
      &&at_##kind##_##a, &&at_##kind##_##a##_h,
#define DEVODID_JUMPS_R(kind, a)                                                                  \
  &&at_##kind##_##a##0, &&at_##kind##_##a##0_h, &&at_##kind##_##a##1, &&at_##kind##_##a##1_h,     \
      &&at_##kind##_##a##2, &&at_##kind##_##a##2_h, &&at_##kind##_##a##3, &&at_##kind##_##a##3_h, \
      &&at_##kind##_##a##m, &&at_##kind##_##a##m_h,
#define DEVODID_COMPARISON(kind, form, ...)                                                 \
  DEVODID_JUMPS_##form(kind, 0) DEVODID_JUMPS_##form(kind, 1) DEVODID_JUMPS_##form(kind, 2) \
      DEVODID_JUMPS_##form(kind, 3) DEVODID_JUMPS_##form(kind, m)
#define DEVODID_LEAVE(kind, ...) DEVODID_TIMES50(leave)
#define DEVODID_JUMP5(kind)                                                                 \
  &&at_##kind, &&at_##kind##_h, &&at_##kind, &&at_##kind##_h, &&at_##kind, &&at_##kind##_h, \
      &&at_##kind, &&at_##kind##_h, &&at_##kind, &&at_##kind##_h,
#define DEVODID_JUMP(kind) \
  DEVODID_JUMP5(kind)      \
  DEVODID_JUMP5(kind) DEVODID_JUMP5(kind) DEVODID_JUMP5(kind) DEVODID_JUMP5(kind)
#define DEVODID_NOTHING(kind) DEVODID_TIMES50(at_##kind)
  static const void* const kDispatch[] = {
      DEVODID_OPERATIONS(DEVODID_ARITHMETIC, DEVODID_COMPARISON, DEVODID_LEAVE, DEVODID_LEAVE,
                         DEVODID_LEAVE, DEVODID_JUMP, DEVODID_NOTHING)};
  static_assert(sizeof kDispatch / sizeof kDispatch[0] == kKinds * 50);
#undef DEVODID_TIMES2
#undef DEVODID_TIMES10
#undef DEVODID_TIMES50
#undef DEVODID_AB_I
#undef DEVODID_AB_R
#undef DEVODID_ARITHMETIC
#undef DEVODID_JUMPS_I
#undef DEVODID_JUMPS_R
#undef DEVODID_COMPARISON
#undef DEVODID_LEAVE
#undef DEVODID_JUMP5
#undef DEVODID_JUMP
#undef DEVODID_NOTHING
  // A J back to the held label whose next entry is a comparison goes straight on to that
  // comparison, without a dispatch of its own: kRotated[(kind * 5 + place of A) * 5 + place of
  // B] for the comparison's kind and places.
#define DEVODID_TIMES5(name) &&name, &&name, &&name, &&name, &&name,
#define DEVODID_TIMES25(name) \
  DEVODID_TIMES5(name)        \
  DEVODID_TIMES5(name) DEVODID_TIMES5(name) DEVODID_TIMES5(name) DEVODID_TIMES5(name)
#define DEVODID_NOT(kind, ...) DEVODID_TIMES25(leave)
#define DEVODID_ROTATED_I(kind, a) DEVODID_TIMES5(at_##kind##_##a##_r)
#define DEVODID_ROTATED_R(kind, a)                                                                \
  &&at_##kind##_##a##0_r, &&at_##kind##_##a##1_r, &&at_##kind##_##a##2_r, &&at_##kind##_##a##3_r, \
      &&at_##kind##_##a##m_r,
#define DEVODID_ROTATED(kind, form, ...)                                                          \
  DEVODID_ROTATED_##form(kind, 0) DEVODID_ROTATED_##form(kind, 1) DEVODID_ROTATED_##form(kind, 2) \
      DEVODID_ROTATED_##form(kind, 3) DEVODID_ROTATED_##form(kind, m)
  static const void* const kRotated[] = {DEVODID_OPERATIONS(DEVODID_NOT, DEVODID_ROTATED,
                                                            DEVODID_NOT, DEVODID_NOT, DEVODID_NOT,
                                                            DEVODID_NOT, DEVODID_NOT)};
  static_assert(sizeof kRotated / sizeof kRotated[0] == kKinds * 25);
#undef DEVODID_TIMES5
#undef DEVODID_TIMES25
#undef DEVODID_NOT
#undef DEVODID_ROTATED_I
#undef DEVODID_ROTATED_R
#undef DEVODID_ROTATED
  if (resolve) {
    for (size_t i = 0; i < ops.size(); ++i) {
      const bool toHead = held.head >= 0 && ops[i].target == held.head;
      ops[i].handler = kDispatch[((ops[i].kind * 5 + held.a[i]) * 5 + held.b[i]) * 2 + toHead];
      const size_t after = static_cast<size_t>(held.head) + 1;
      if (toHead && ops[i].kind == kJump && after < ops.size() && IsComparison(ops[after].kind)) {
        ops[i].handler = kRotated[(ops[after].kind * 5 + held.a[after]) * 5 + held.b[after]];
      }
    }
  }
  const Op* const base = ops.data();
  const Op* const head = base + (held.head >= 0 ? held.head : 0);
  const Op* at = base + from;
  std::uint64_t jumpsLeft = state.jumpsLeft;
  const Op* lastJump = state.lastJump;
  const std::atomic<bool>* const stop = state.stop;
  int result = kContinue;
#define NEXT \
  ++at;      \
  goto * at->handler
#define END(r) \
  result = r;  \
  goto done
  // A taken jump goes on after its label; the bounds are checked on the way.
#define TAKE_JUMP(to)                          \
  lastJump = at;                               \
  to;                                          \
  if (--jumpsLeft == 0) {                      \
    END(kRunNormal);                           \
  }                                            \
  if (stop->load(std::memory_order_relaxed)) { \
    END(kRunStopped);                          \
  }                                            \
  NEXT
#define TO_TARGET          \
  if (at->target < 0) {    \
    END(kRunMissingLabel); \
  }                        \
  at = base + at->target
#define TO_HEAD at = head
  // The places of A and B.
#define DEVODID_A_0 h0
#define DEVODID_A_1 h1
#define DEVODID_A_2 h2
#define DEVODID_A_3 h3
#define DEVODID_A_m R[op.r1]
#define DEVODID_B_0 h0
#define DEVODID_B_1 h1
#define DEVODID_B_2 h2
#define DEVODID_B_3 h3
#define DEVODID_B_m R[op.r2]
#define DEVODID_ARITHMETIC_AT(kind, name, a, b, body) \
  name : {                                            \
    [[maybe_unused]] const Op& op = *at;              \
    double& A = DEVODID_A_##a;                        \
    [[maybe_unused]] const double B = b;              \
    body;                                             \
    NEXT;                                             \
  }
#define DEVODID_ARITHMETIC_I(kind, a, body) \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a, a, 0.0, body)
#define DEVODID_ARITHMETIC_R(kind, a, body)                             \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a##0, a, DEVODID_B_0, body) \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a##1, a, DEVODID_B_1, body) \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a##2, a, DEVODID_B_2, body) \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a##3, a, DEVODID_B_3, body) \
  DEVODID_ARITHMETIC_AT(kind, at_##kind##_##a##m, a, DEVODID_B_m, body)
#define DEVODID_ARITHMETIC(kind, form, body)                                            \
  DEVODID_ARITHMETIC_##form(kind, 0, body) DEVODID_ARITHMETIC_##form(kind, 1, body)     \
      DEVODID_ARITHMETIC_##form(kind, 2, body) DEVODID_ARITHMETIC_##form(kind, 3, body) \
          DEVODID_ARITHMETIC_##form(kind, m, body)
  // A jump back to the held label is the one a loop takes again and again; any other is laid out
  // as the exception, as a loop's test for its end is.
#define DEVODID_COMPARISON_AT(kind, name, a, b, condition) \
  name : {                                                 \
    [[maybe_unused]] const Op& op = *at;                   \
    const double A = DEVODID_A_##a;                        \
    [[maybe_unused]] const double B = b;                   \
    if (__builtin_expect(condition, 0)) {                  \
      TAKE_JUMP(TO_TARGET);                                \
    }                                                      \
    NEXT;                                                  \
  }                                                        \
  name##_h : {                                             \
    [[maybe_unused]] const Op& op = *at;                   \
    const double A = DEVODID_A_##a;                        \
    [[maybe_unused]] const double B = b;                   \
    if (__builtin_expect(condition, 1)) {                  \
      TAKE_JUMP(TO_HEAD);                                  \
    }                                                      \
    NEXT;                                                  \
  }                                                        \
  name##_r : {                                             \
    lastJump = at;                                         \
    /* At the label, as any taken jump ends: a run paused  \
       here goes on after it. */                           \
    at = head;                                             \
    if (--jumpsLeft == 0) {                                \
      END(kRunNormal);                                     \
    }                                                      \
    if (stop->load(std::memory_order_relaxed)) {           \
      END(kRunStopped);                                    \
    }                                                      \
    ++at;                                                  \
    goto name;                                             \
  }
#define DEVODID_COMPARISON_I(kind, a, condition) \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a, a, 0.0, condition)
#define DEVODID_COMPARISON_R(kind, a, condition)                             \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a##0, a, DEVODID_B_0, condition) \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a##1, a, DEVODID_B_1, condition) \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a##2, a, DEVODID_B_2, condition) \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a##3, a, DEVODID_B_3, condition) \
  DEVODID_COMPARISON_AT(kind, at_##kind##_##a##m, a, DEVODID_B_m, condition)
#define DEVODID_COMPARISON(kind, form, condition)                                                 \
  DEVODID_COMPARISON_##form(kind, 0, condition) DEVODID_COMPARISON_##form(kind, 1, condition)     \
      DEVODID_COMPARISON_##form(kind, 2, condition) DEVODID_COMPARISON_##form(kind, 3, condition) \
          DEVODID_COMPARISON_##form(kind, m, condition)
#define DEVODID_NONE(...)
#define DEVODID_JUMP(kind) \
  at_##kind : {            \
    TAKE_JUMP(TO_TARGET);  \
  }                        \
  at_##kind##_h : {        \
    TAKE_JUMP(TO_HEAD);    \
  }
#define DEVODID_NOTHING(kind) \
  at_##kind : {               \
    NEXT;                     \
  }
  goto * at->handler;
  DEVODID_OPERATIONS(DEVODID_ARITHMETIC, DEVODID_COMPARISON, DEVODID_NONE, DEVODID_NONE,
                     DEVODID_NONE, DEVODID_JUMP, DEVODID_NOTHING)
#undef DEVODID_A_0
#undef DEVODID_A_1
#undef DEVODID_A_2
#undef DEVODID_A_3
#undef DEVODID_A_m
#undef DEVODID_B_0
#undef DEVODID_B_1
#undef DEVODID_B_2
#undef DEVODID_B_3
#undef DEVODID_B_m
#undef DEVODID_ARITHMETIC_AT
#undef DEVODID_ARITHMETIC_I
#undef DEVODID_ARITHMETIC_R
#undef DEVODID_ARITHMETIC
#undef DEVODID_COMPARISON_AT
#undef DEVODID_COMPARISON_I
#undef DEVODID_COMPARISON_R
#undef DEVODID_COMPARISON
#undef DEVODID_NONE
#undef DEVODID_JUMP
#undef DEVODID_NOTHING
#undef TAKE_JUMP
#undef TO_TARGET
#undef TO_HEAD
#undef NEXT
#undef END
leave:
done:
  // Written back: the operation left to Step, and the caller, find every register in memory.
  if (held.count > 0) R[held.registers[0]] = h0;
  if (held.count > 1) R[held.registers[1]] = h1;
  if (held.count > 2) R[held.registers[2]] = h2;
  if (held.count > 3) R[held.registers[3]] = h3;
  state.jumpsLeft = jumpsLeft;
  state.lastJump = lastJump;
  return {static_cast<size_t>(at - base), result};
}

// The threaded loop from entry `from` on, with Step carrying out what it leaves.
int FastRun(std::vector<Op>& ops, size_t from, double* R, ProgIO& io, RunState& state, size_t& at) {
  const Held held = ChooseHeld(ops);
  bool resolve = true;
  for (;;) {
    const Exit exit = FastLoop(ops, from, R, held, resolve, state);
    resolve = false;
    at = exit.at;
    if (exit.result != kContinue) return exit.result;
    int result = kRunNormal;
    if (!GoesOn(Step(ops[at], at, R, io, state), state, result)) return result;
    from = at + 1;
  }
}

void Record(const RunState& state, LabelBuffer& label_buffer) {
  if (state.lastJump == nullptr) return;
  const std::string* name = state.lastJump->text;
  if (name == nullptr) {
    label_buffer.text.clear();
    return;
  }
  label_buffer.text = name->substr(0, CharactersPrefix(*name, kLabelBufferChars));
}

std::vector<Op> CompileTable(const ProgTable& table) {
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
  return ops;
}

}  // namespace

int RunProgram(const ProgTable& table, ProgRegisters& registers, ProgIO& io,
               LabelBuffer& label_buffer, const RunLimits* limits, std::int32_t* error_line) {
  label_buffer.text.clear();
  std::vector<Op> ops = CompileTable(table);
  const std::atomic<bool> never{false};
  RunState state;
  state.stop = limits != nullptr && limits->stop != nullptr ? limits->stop : &never;
  // 2^64 jumps are as good as no bound.
  state.jumpsLeft = limits != nullptr && limits->max_jumps != 0 ? limits->max_jumps : UINT64_MAX;
  size_t at = 0;
  const bool lineByLine = limits != nullptr && limits->line_by_line;
#if DEVODID_STEP_GATE
  RunGate* const gate = limits != nullptr ? limits->gate : nullptr;
  int result = kRunNormal;
  if (gate == nullptr) {
    result = lineByLine ? PlainLoop(ops, 0, registers.r.data(), io, state, at)
                        : FastRun(ops, 0, registers.r.data(), io, state, at);
  } else {
    // The gate's stop and pause reach every loop as its stop.
    state.stop = &gate->attention();
    const std::vector<std::uint8_t> marked = MarkedEntries(table, gate->marks());
    const bool anyMarked = std::find(marked.begin(), marked.end(), 1) != marked.end();
    bool watched = gate->watched();
    size_t from = 0;
    for (;;) {
      result = watched ? WatchedLoop(table, ops, marked, anyMarked, from, registers.r.data(), io,
                                     state, *gate, at)
               : lineByLine ? PlainLoop(ops, from, registers.r.data(), io, state, at)
                            : FastRun(ops, from, registers.r.data(), io, state, at);
      if (result == kGoFast) {
        watched = false;
        from = at;
      } else if (result == kRunStopped && !watched && !gate->stopped()) {
        // A pause asked for: the run goes on watched after the entry the loop stopped at (a
        // taken jump's label, or a call on the window), and pauses before its next instruction.
        watched = true;
        from = at + 1;
      } else {
        break;
      }
    }
  }
#else
  const int result = lineByLine ? PlainLoop(ops, 0, registers.r.data(), io, state, at)
                                : FastRun(ops, 0, registers.r.data(), io, state, at);
#endif
  Record(state, label_buffer);
  if (error_line != nullptr && (result == kRunBadRegister || result == kRunMissingLabel) &&
      at < table.entries.size())
    *error_line = table.entries[at].line;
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
  const std::atomic<bool> never{false};
  RunState state;
  state.stop = &never;
  const int r = Step(op, at, registers.r.data(), io, state);
  Record(state, label_buffer);
  pc = static_cast<std::int16_t>(at);
  return r == kContinue || r == kTaken || r == kAfterIO ? kRunNormal : r;
}

void ShowRunErrorBox(int result, const LabelBuffer& label_buffer, ProgIO& io) {
  if (result == kRunBadRegister) {
    io.ShowBox(label_buffer.text, "Invalid register", kProgBoxStyle);
  } else if (result == kRunMissingLabel) {
    io.ShowBox(label_buffer.text, "This label does not exist", kProgBoxStyle);
  }
}
