// Reads, parses and runs arbitrary program files. The input is the file's contents, then optionally
// a NUL byte and the user's inputs for RD, one a line. Each run is bounded by its number of taken
// jumps, and checked against a run of the same table line by line, and one ExecuteInstruction at
// a time, which looks labels up by name: all must end alike, write alike and leave the same
// registers. A run stepped through its gate must too, and pause before each instruction with the
// registers the one-at-a-time run has there.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/characters.h"
#include "prog/program.h"

namespace {

constexpr std::uint64_t kMaxJumps = 2000;
constexpr size_t kInputChars = 29;

class FuzzIO : public ProgIO {
 public:
  explicit FuzzIO(const std::vector<std::string>& inputs) : inputs_(inputs) {}
  void Write(std::string text) override { events.push_back("w" + text); }
  void Clear() override { events.push_back("c"); }
  std::string Read() override {
    events.push_back("r");
    return next_ < inputs_.size() ? inputs_[next_++].substr(0, kInputChars) : std::string();
  }
  void ShowBox(const std::string& text, const std::string& caption, unsigned style) override {
    if (style != kProgBoxStyle) std::abort();
    events.push_back("b" + caption + "|" + text);
  }
  std::vector<std::string> events;

 private:
  const std::vector<std::string>& inputs_;
  size_t next_ = 0;
};

bool IsJumpCode(std::int16_t c) {
  const std::int16_t base = c >= kImmediate ? static_cast<std::int16_t>(c - kImmediate) : c;
  return c == kOpJ || base == kOpJe || base == kOpJg || base == kOpJl;
}

void Require(bool ok) {
  if (!ok) std::abort();
}

// The same bits in every register, except that any NaN matches any other: the compiler may put
// the operands of a sum or product either way round, and which NaN's sign and payload survive
// depends on that. Nothing shows them (WD writes every NaN as NaN).
bool SameRegisters(const ProgRegisters& a, const ProgRegisters& b) {
  for (int i = 0; i < kRegisterCount; ++i) {
    const double x = a.r[static_cast<size_t>(i)], y = b.r[static_cast<size_t>(i)];
    if (std::memcmp(&x, &y, sizeof x) != 0 && !(std::isnan(x) && std::isnan(y))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::string_view contents = all.substr(0, nul);
  std::vector<std::string> inputs;
  if (nul != std::string_view::npos) {
    std::string_view rest = all.substr(nul + 1);
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      inputs.emplace_back(rest.substr(0, lf));
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
  }

  // The file as the editor and the runner read it: UTF-8 as it is, anything else code page 437,
  // which a save gives back byte for byte.
  TextEncoding encoding = TextEncoding::kUtf8;
  const std::string text = DecodeFileText(contents, encoding);
  Require(IsValidUtf8(text));
  if (encoding == TextEncoding::kCodePage437) {
    std::string back, missing;
    Require(EncodeCodePage437(text, back, missing) && back == contents);
  } else {
    Require(text == contents);
  }

  FuzzIO io(inputs);
  ProgTable table;
  const int n = ParseProgramText(contents, table, io);
  Require(n >= -1 && n <= static_cast<int>(kMaxProgramEntries));
  if (n < 0) {
    Require(io.events.size() == 1);
    return 0;
  }
  Require(n == table.count());

  ProgRegisters fast_regs;
  LabelBuffer fast_label;
  const RunLimits limits{.max_jumps = kMaxJumps};
  const int fast = RunProgram(table, fast_regs, io, fast_label, &limits);
  Require(fast == kRunNormal || fast == kRunBadRegister || fast == kRunMissingLabel);

  // The loop of watched runs, entry after entry with the registers in memory, does the same.
  FuzzIO line_io(inputs);
  ProgRegisters line_regs;
  LabelBuffer line_label;
  const RunLimits line_limits{.max_jumps = kMaxJumps, .line_by_line = true};
  Require(RunProgram(table, line_regs, line_io, line_label, &line_limits) == fast);
  Require(line_io.events == io.events);
  Require(SameRegisters(line_regs, fast_regs));
  Require(line_label.text == fast_label.text);

  FuzzIO step_io(inputs);
  ProgRegisters step_regs;
  LabelBuffer step_label;
  int step = kRunNormal;
  std::uint64_t jumps = 0;
  // Where the run stands before each instruction: the line and the registers.
  std::vector<std::pair<std::int32_t, ProgRegisters>> stands;
  for (std::int16_t pc = 0; pc < n; ++pc) {
    if (table.entries[pc].opcode != kOpLabel)
      stands.emplace_back(table.entries[pc].line, step_regs);
    if (table.entries[pc].opcode == kOpHalt) break;
    const std::int16_t before = pc;
    step = ExecuteInstruction(table.entries[pc], step_io, step_regs, table.count(), pc, table,
                              step_label);
    if (step != kRunNormal) break;
    if (IsJumpCode(table.entries[before].opcode) && pc != before && ++jumps == kMaxJumps) break;
  }
  Require(step == fast);
  Require(step_io.events == io.events);
  Require(SameRegisters(step_regs, fast_regs));
  Require(step_label.text == fast_label.text);

  // Stepped through its gate, one instruction at a time, the run pauses before every
  // instruction with the registers it has there, and ends as the others did.
  struct SteppedIO : FuzzIO {
    using FuzzIO::FuzzIO;
    void Paused(const ProgInstruction& next, const ProgRegisters& registers) override {
      pauses.emplace_back(next.line, registers);
      Require(gate->Step());
    }
    RunGate* gate = nullptr;
    std::vector<std::pair<std::int32_t, ProgRegisters>> pauses;
  } stepped_io(inputs);
  RunGate gate(true, {});
  stepped_io.gate = &gate;
  ProgRegisters stepped_regs;
  LabelBuffer stepped_label;
  const RunLimits gated{.max_jumps = kMaxJumps, .gate = &gate};
  Require(RunProgram(table, stepped_regs, stepped_io, stepped_label, &gated) == fast);
  Require(stepped_io.events == io.events);
  Require(SameRegisters(stepped_regs, fast_regs));
  Require(stepped_label.text == fast_label.text);
  Require(stepped_io.pauses.size() == stands.size());
  for (size_t i = 0; i < stands.size(); ++i) {
    Require(stepped_io.pauses[i].first == stands[i].first);
    Require(SameRegisters(stepped_io.pauses[i].second, stands[i].second));
  }
  return 0;
}
