// The interpreter's two loops against the loop as it was before (kept in
// reference_interpreter.cpp): the fuzzer's seed programs and generated ones, bounded by their
// jumps and stopped from a window call, must end alike, write alike and leave the same registers
// and label buffer, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "prog/program.h"
#include "tests/prog/reference_interpreter.h"

namespace {

// Records every call as ScriptedIO does, answers reads from a script, and sets the stop flag
// when its call number `stopAt` comes (0: never).
class RecordingIO : public ProgIO {
 public:
  RecordingIO(const std::vector<std::string>& inputs, std::atomic<bool>* stop, int stopAt)
      : inputs_(inputs), stop_(stop), stopAt_(stopAt) {}
  void Write(std::string text) override { Event("w" + text); }
  void Clear() override { Event("c"); }
  std::string Read() override {
    Event("r");
    return next_ < inputs_.size() ? inputs_[next_++] : std::string();
  }
  void ShowBox(const std::string& text, const std::string& caption, unsigned) override {
    Event("b" + caption + "|" + text);
  }
  std::vector<std::string> events;

 private:
  void Event(std::string e) {
    events.push_back(std::move(e));
    if (static_cast<int>(events.size()) == stopAt_) stop_->store(true);
  }
  const std::vector<std::string>& inputs_;
  size_t next_ = 0;
  std::atomic<bool>* stop_;
  int stopAt_;
};

struct Outcome {
  int result;
  std::vector<std::string> events;
  ProgRegisters registers;
  std::string label;
  std::int32_t errorLine = -1;  // not kept by the loop as it was
};

enum class Loop { kBefore, kFast, kLineByLine };

// The same bits in every register, except that any NaN matches any other: the compiler may put
// the operands of a sum or product either way round, and which NaN's sign and payload survive
// depends on that, in the loop as it was too. Nothing shows them (WD writes every NaN as NaN).
bool SameRegisters(const ProgRegisters& a, const ProgRegisters& b) {
  for (int i = 0; i < kRegisterCount; ++i) {
    const double x = a.r[static_cast<size_t>(i)], y = b.r[static_cast<size_t>(i)];
    if (std::memcmp(&x, &y, sizeof x) != 0 && !(std::isnan(x) && std::isnan(y))) return false;
  }
  return true;
}

Outcome Run(const ProgTable& table, const std::vector<std::string>& inputs, Loop loop,
            std::uint64_t maxJumps, int stopAt, bool stopFirst) {
  std::atomic<bool> stop{stopFirst};
  RecordingIO io(inputs, &stop, stopAt);
  Outcome out;
  LabelBuffer label;
  RunLimits limits{.max_jumps = maxJumps, .stop = &stop, .line_by_line = loop == Loop::kLineByLine};
  out.result = loop == Loop::kBefore
                   ? reference::RunProgram(table, out.registers, io, label, &limits)
                   : RunProgram(table, out.registers, io, label, &limits, &out.errorLine);
  out.events = io.events;
  out.label = label.text;
  return out;
}

void ExpectSameAsBefore(const std::string& text, const std::vector<std::string>& inputs) {
  RecordingIO parseIO(inputs, nullptr, 0);
  ProgTable table;
  if (ParseProgramText(text, table, parseIO) < 0) return;
  // Unbounded but for the jumps, then stopped at each of the first calls on the window, and
  // stopped before it starts.
  struct Bound {
    std::uint64_t maxJumps;
    int stopAt;
    bool stopFirst;
  };
  const Bound bounds[] = {{3000, 0, false}, {1, 0, false},    {7, 0, false},  {3000, 1, false},
                          {3000, 2, false}, {3000, 3, false}, {3000, 0, true}};
  for (const Bound& bound : bounds) {
    const Outcome before =
        Run(table, inputs, Loop::kBefore, bound.maxJumps, bound.stopAt, bound.stopFirst);
    std::int32_t errorLine = 0;  // of the fast loop, which the other has to name too
    for (const Loop loop : {Loop::kFast, Loop::kLineByLine}) {
      const Outcome now = Run(table, inputs, loop, bound.maxJumps, bound.stopAt, bound.stopFirst);
      const char* name = loop == Loop::kFast ? "fast loop" : "line by line";
      SCOPED_TRACE(std::string(name) + ", jumps " + std::to_string(bound.maxJumps) +
                   ", stop at call " + std::to_string(bound.stopAt) +
                   (bound.stopFirst ? ", stopped first" : "") + ", program:\n" + text);
      ASSERT_EQ(now.result, before.result);
      ASSERT_EQ(now.events, before.events);
      ASSERT_TRUE(SameRegisters(now.registers, before.registers));
      ASSERT_EQ(now.label, before.label);
      if (loop == Loop::kFast) errorLine = now.errorLine;
      ASSERT_EQ(now.errorLine, errorLine);
    }
  }
}

TEST(Differential, SeedPrograms) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DEVODID_FUZZ_CORPUS "/fuzz_prog")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file, then after a NUL the inputs, one a line.
    const size_t nul = all.find('\0');
    std::vector<std::string> inputs;
    if (nul != std::string::npos) {
      std::string rest = all.substr(nul + 1);
      for (size_t at = 0; at <= rest.size();) {
        const size_t lf = rest.find('\n', at);
        inputs.push_back(rest.substr(at, lf == std::string::npos ? std::string::npos : lf - at));
        if (lf == std::string::npos) break;
        at = lf + 1;
      }
    }
    ExpectSameAsBefore(all.substr(0, nul), inputs);
    ++seen;
  }
  EXPECT_GE(seen, 4);
}

// Programs of every instruction, mostly on a few registers (so that some are held and some not,
// and a register may be both operands), with loops, jumps forward and back, missing and twice
// defined labels, invalid registers and constants that divide by zero or overflow.
std::string MakeProgram(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto reg = [&] {
    const int k = pick(20);
    return "R" + std::to_string(k < 14 ? k % 6 : k < 19 ? 6 + pick(14) : 20 + pick(30));
  };
  auto constant = [&] {
    static const char* const kValues[] = {"0",  "1",     "2",    "-1", "0.5",    "3",
                                          "10", "1e300", "-2.5", "7",  "1e-300", "100"};
    return std::string(kValues[pick(12)]);
  };
  auto label = [&] { return std::string(1, static_cast<char>('A' + pick(5))); };
  static const char* const kArithmetic[] = {"ADD", "SUB", "MUL", "DIV", "MOV", "POW"};
  static const char* const kJumps[] = {"JE", "JG", "JL"};
  std::string p;
  const int lines = 3 + pick(25);
  for (int i = 0; i < lines; ++i) {
    const int k = pick(24);
    if (k < 9) {
      p += std::string(kArithmetic[pick(5 + (pick(6) == 0))]) + " " + reg() + ", " +
           (pick(2) ? reg() : constant());
    } else if (k < 13) {
      p += std::string(kJumps[pick(3)]) + " " + reg() + ", " + (pick(2) ? reg() : constant()) +
           ", " + label();
    } else if (k < 16) {
      p += ":" + label();
    } else if (k < 17) {
      p += "J " + label();
    } else if (k < 19) {
      p += "WD " + (pick(3) ? reg() : std::string("text ") + label());
    } else if (k < 20) {
      p += "RD " + reg();
    } else if (k < 21) {
      p += pick(2) ? "LN " + reg() : "LOG " + reg();
    } else if (k < 22) {
      p += pick(2) ? "CLRM" : "CLRS";
    } else if (k < 23) {
      p += "HALT";
    } else {
      p += "* a comment";
    }
    p += "\n";
  }
  return p;
}

TEST(Differential, GeneratedPrograms) {
  std::mt19937 random(28);
  const std::vector<std::string> inputs = {"5", "-2.5", "abc", "", "1e3", " x", "0"};
  for (int i = 0; i < 1500; ++i) {
    ExpectSameAsBefore(MakeProgram(random), inputs);
    if (HasFatalFailure()) return;
  }
}

// The loops the benchmark times, and loops nested in loops, to their natural end.
TEST(Differential, Loops) {
  const char* const programs[] = {
      "MOV R1, 0\n:LOOP\nADD R1, 1\nJL R1, 2000, LOOP\nWD R1",
      "MOV R1, 170\nMOV R2, 1\n:loop\nJL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2",
      "MOV R1, 0\n:OUTER\nMOV R2, 0\n:INNER\nADD R3, R2\nADD R2, 1\nJL R2, 30, INNER\n"
      "ADD R1, 1\nMUL R3, 0.5\nJL R1, 40, OUTER\nWD R3",
      "MOV R5, 1\n:L\nMUL R5, 1.0001\nADD R6, R5\nDIV R6, R5\nSUB R7, R6\nJG R5, R5, L\n"
      "JL R5, 2, L\nWD R7",
  };
  for (const char* p : programs) ExpectSameAsBefore(p, {});
}

}  // namespace
