// Runs through a gate: paused before their first instruction and stepped, paused at marked
// lines, paused and stopped from outside. What a paused run shows is held against a run of the
// same table one ExecuteInstruction at a time.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "prog/program.h"
#include "tests/prog/scripted_io.h"

namespace {

const char kFactorial[] =
    "* factorial of a number\nCLRS\nWD Enter a number:\nRD R1\nMOV R2, 1\n:loop\n"
    "JL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2\nHALT";

// Where a run stood at a pause: the line about to run and the registers.
struct Stop {
  std::int32_t line;
  ProgRegisters registers;
  bool operator==(const Stop& o) const { return line == o.line && registers.r == o.registers.r; }
};

void PrintTo(const Stop& s, std::ostream* os) {
  *os << "line " << s.line << " R1=" << s.registers.r[1] << " R2=" << s.registers.r[2];
}

// A window stand-in that records each pause and answers it at once, as the user would.
class PausedIO : public ScriptedIO {
 public:
  PausedIO(RunGate& gate, std::vector<std::string> inputs, std::function<void(RunGate&)> answer)
      : ScriptedIO(std::move(inputs)), gate_(gate), answer_(std::move(answer)) {}
  void Paused(const ProgInstruction& next, const ProgRegisters& registers) override {
    EXPECT_TRUE(gate_.paused());
    stops.push_back({next.line, registers});
    answer_(gate_);
  }
  std::vector<Stop> stops;

 private:
  RunGate& gate_;
  std::function<void(RunGate&)> answer_;
};

// The stops of a run one ExecuteInstruction at a time: before every instruction, the registers.
std::vector<Stop> StepByStep(const ProgTable& table, std::vector<std::string> inputs,
                             std::vector<std::string>& events) {
  ScriptedIO io(std::move(inputs));
  ProgRegisters regs;
  LabelBuffer label;
  std::vector<Stop> stops;
  for (std::int16_t pc = 0; pc < table.count(); ++pc) {
    const ProgInstruction& e = table.entries[static_cast<size_t>(pc)];
    if (e.opcode != kOpLabel) stops.push_back({e.line, regs});
    if (e.opcode == kOpHalt ||
        ExecuteInstruction(e, io, regs, table.count(), pc, table, label) != kRunNormal)
      break;
  }
  events = io.events;
  return stops;
}

TEST(SteppedRun, PausesBeforeEveryInstructionWithTheRegistersOfARunOneAtATime) {
  struct Case {
    const char* program;
    std::vector<std::string> inputs;
  } const cases[] = {
      {kFactorial, {"5"}},
      // Forward and backward jumps, labels in a row, CLRM, and a program without HALT.
      {"MOV R3, 2\n:A\n:B\nJG R3, 4, OUT\nADD R3, 1.5\nWD R3\nJ A\n:OUT\nCLRM\nPOW R3, 2", {}},
      {"\n* only comments before\n\nRD R1\nLN R1\nWD R1", {"2.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScriptedIO parse;
    ProgTable table;
    ASSERT_GT(ParseProgramText(c.program, table, parse), 0);
    std::vector<std::string> expectedEvents;
    const std::vector<Stop> expected = StepByStep(table, c.inputs, expectedEvents);

    RunGate gate(true, {});
    PausedIO io(gate, c.inputs, [](RunGate& g) { EXPECT_TRUE(g.Step()); });
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunNormal);
    EXPECT_EQ(io.stops, expected);
    EXPECT_EQ(io.events, expectedEvents);
    EXPECT_FALSE(gate.paused());
  }
}

TEST(MarkedRun, PausesBeforeTheFirstInstructionOfEachMarkedLine) {
  struct Case {
    std::vector<std::int32_t> marks;
    std::vector<std::int32_t> lines;  // where the run pauses, in order
  } const cases[] = {
      {{7}, {7, 7, 7, 7, 7}},     // the loop's test, once a pass for 5
      {{6}, {7, 7, 7, 7, 7}},     // its label: where the program goes on from it
      {{6, 7}, {7, 7, 7, 7, 7}},  // both: one pause a pass
      {{1}, {2}},                 // a comment: the first instruction
      {{11, 99}, {12}},           // a label, and a line past the end
      {{13, 3, 3}, {3, 13}},      // out of order and twice
      {{}, {}},
  };
  for (const Case& c : cases) {
    ScriptedIO parse;
    ProgTable table;
    ASSERT_EQ(ParseProgramText(kFactorial, table, parse), 12);
    RunGate gate(false, c.marks);
    EXPECT_EQ(gate.watched(), !c.marks.empty());
    PausedIO io(gate, {"5"}, [](RunGate& g) { EXPECT_TRUE(g.Continue()); });
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunNormal);
    std::vector<std::int32_t> lines;
    for (const Stop& s : io.stops) lines.push_back(s.line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(io.output, (std::vector<std::string>{"Enter a number:", "120."}));
    if (c.lines == std::vector<std::int32_t>{7, 7, 7, 7, 7}) {
      for (size_t i = 0; i < io.stops.size(); ++i)
        EXPECT_EQ(io.stops[i].registers.r[1], 5.0 - static_cast<double>(i));
    }
  }
}

TEST(Gate, StepAndContinueAnswerOnlyAPause) {
  RunGate gate(false, {});
  EXPECT_FALSE(gate.Step());
  EXPECT_FALSE(gate.Continue());
  EXPECT_FALSE(gate.attention().load());
  gate.Pause();
  EXPECT_TRUE(gate.attention().load());
  EXPECT_EQ(gate.Arrive(false), RunGate::Next::kPause);
  EXPECT_TRUE(gate.paused());
  EXPECT_FALSE(gate.attention().load());
  gate.Pause();  // already paused: nothing more
  EXPECT_FALSE(gate.attention().load());
  EXPECT_TRUE(gate.Continue());
  EXPECT_EQ(gate.Wait(), RunGate::Next::kGo);
  EXPECT_EQ(gate.Arrive(false), RunGate::Next::kGo);
  gate.Stop();
  EXPECT_TRUE(gate.attention().load());
  EXPECT_EQ(gate.Arrive(true), RunGate::Next::kStop);
  EXPECT_FALSE(gate.Step());
}

TEST(Gate, AStopWhilePausedEndsTheRunThere) {
  ScriptedIO parse;
  ProgTable table;
  ASSERT_GT(ParseProgramText("WD a\nWD b\nWD c", table, parse), 0);
  RunGate gate(false, {2});
  PausedIO io(gate, {}, [](RunGate& g) { g.Stop(); });
  ProgRegisters regs;
  LabelBuffer label;
  const RunLimits limits{.gate = &gate};
  EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunStopped);
  EXPECT_EQ(io.output, std::vector<std::string>{"a"});
}

// A run that was not watched from its start pauses where a pause is asked for: after the call on
// the window in progress, and in a loop that never calls it.
TEST(Gate, APauseAskedForWhileTheRunGoesPausesItBeforeItsNextInstruction) {
  {
    RunGate gate;
    struct PausingIO : PausedIO {
      using PausedIO::PausedIO;
      void Write(std::string text) override {
        if (text == "a") gate->Pause();
        PausedIO::Write(std::move(text));
      }
      RunGate* gate = nullptr;
    } io(gate, {}, [](RunGate& g) { EXPECT_TRUE(g.Continue()); });
    io.gate = &gate;
    ScriptedIO parse;
    ProgTable table;
    ASSERT_GT(ParseProgramText("MOV R4, 3\nWD a\n:L\nADD R4, 1\nWD b", table, parse), 0);
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunNormal);
    ASSERT_EQ(io.stops.size(), 1u);
    EXPECT_EQ(io.stops[0].line, 4);
    EXPECT_EQ(io.stops[0].registers.r[4], 3.0);
    EXPECT_EQ(io.output, (std::vector<std::string>{"a", "b"}));
  }
  // A loop whose test follows its label, as the factorial's does, paused and let go on: it goes
  // on where it stood.
  {
    RunGate gate;
    PausedIO io(gate, {}, [](RunGate& g) { EXPECT_TRUE(g.Continue()); });
    ScriptedIO parse;
    ProgTable table;
    ASSERT_GT(ParseProgramText("MOV R1, 1e9\n:loop\nJL R1, 2, done\nSUB R1, 1\nJ LOOP\n:DONE\n"
                               "WD R1",
                               table, parse),
              0);
    std::thread window([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.Pause();
    });
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunNormal);
    window.join();
    ASSERT_EQ(io.stops.size(), 1u);
    EXPECT_TRUE(io.stops[0].line == 3 || io.stops[0].line == 4) << io.stops[0].line;
    EXPECT_EQ(io.output, std::vector<std::string>{"1."});
  }
  {
    RunGate gate;
    PausedIO io(gate, {}, [](RunGate& g) { g.Stop(); });
    ScriptedIO parse;
    ProgTable table;
    ASSERT_GT(ParseProgramText(":L\nADD R1, 1\nJ L", table, parse), 0);
    std::thread window([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.Pause();
    });
    ProgRegisters regs;
    LabelBuffer label;
    const RunLimits limits{.gate = &gate};
    EXPECT_EQ(RunProgram(table, regs, io, label, &limits), kRunStopped);
    window.join();
    ASSERT_EQ(io.stops.size(), 1u);
    EXPECT_EQ(io.stops[0].line, 2);
    EXPECT_GT(io.stops[0].registers.r[1], 0.0);
    EXPECT_EQ(io.stops[0].registers.r[1], regs.r[1]);
  }
}

}  // namespace
