// What the step gate costs a run it does not watch: the interpreter on the two loops of
// bench_cores, run as the runner runs a program (with a gate that asks nothing), beside the same
// interpreter built without the gate, in one run. A run that is watched (a line marked that it
// never reaches) and the plain loop show what watching costs. The summary gives the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "prog/program.h"

namespace without_gate {
int RunProgram(const ProgTable& table, ProgRegisters& registers, ProgIO& io,
               LabelBuffer& label_buffer, const RunLimits* limits, std::int32_t* error_line);
}  // namespace without_gate

namespace {

constexpr double kIterations = 1e7;

class SilentIO : public ProgIO {
 public:
  void Write(std::string) override {}
  void Clear() override {}
  std::string Read() override { return {}; }
  void ShowBox(const std::string& text, const std::string& caption, unsigned) override {
    std::fprintf(stderr, "unexpected box %s: %s\n", caption.c_str(), text.c_str());
    std::abort();
  }
};

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "wrong result: %s\n", what);
    std::abort();
  }
}

// The loops of bench_cores: ADD and a taken JL back among 20 labels, and the factorial.
std::string CountingProgram() {
  std::string p = "MOV R1, 0\n";
  for (int i = 1; i < 20; ++i) p += ":L" + std::to_string(i) + "\n";
  p += ":LOOP\nADD R1, 1\nJL R1, 10000000, LOOP\nHALT\n";
  return p;
}
const char kFactorialProgram[] =
    "MOV R1, 10000000\nMOV R2, 1\n:loop\nJL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n"
    ":DONE\nHALT\n";

const char* const kLoops[] = {"counting", "factorial"};

ProgTable Parsed(int loop) {
  SilentIO io;
  ProgTable table;
  Require(ParseProgramText(loop == 0 ? CountingProgram() : kFactorialProgram, table, io) > 0,
          "parse");
  return table;
}

// kNoGate: the interpreter with the gate compiled in, given none, as before the gate.
enum class How { kWithoutGate, kGate, kWatched, kLineByLine, kNoGate };
const char* const kHows[] = {"without the gate", "gate", "watched", "line by line"};

// One run of the loop's table as `how` says.
void RunOnce(const ProgTable& table, int loop, How how) {
  SilentIO io;
  const std::atomic<bool> stop{false};
  // As the runner runs a program: a gate of its own each run; a mark past the end watches it.
  RunGate gate(
      false, how == How::kWatched ? std::vector<std::int32_t>{1000} : std::vector<std::int32_t>{});
  RunLimits limits{.stop = &stop, .line_by_line = how == How::kLineByLine};
  if (how == How::kGate || how == How::kWatched) limits = RunLimits{.gate = &gate};
  if (how == How::kNoGate) limits = RunLimits{.stop = &stop};
  ProgRegisters regs;
  LabelBuffer label;
  const int result = how == How::kWithoutGate
                         ? without_gate::RunProgram(table, regs, io, label, &limits, nullptr)
                         : RunProgram(table, regs, io, label, &limits);
  Require(result == kRunNormal, "run");
  if (loop == 0) {
    Require(regs.r[1] == kIterations, "count");
  } else {
    Require(regs.r[1] == 1.0 && std::isinf(regs.r[2]), "factorial");
  }
  benchmark::DoNotOptimize(regs.r.data());
}

void Run(benchmark::State& state, int loop, How how) {
  const ProgTable table = Parsed(loop);
  for (auto _ : state) RunOnce(table, loop, how);
  state.SetItemsProcessed(
      static_cast<int64_t>(kIterations * static_cast<double>(state.iterations())));
}

// The gate's cost once more, robust against a machine whose load changes while the rows above
// run one after the other: a run with the gate and one against it, back to back in either order,
// and the median of their ratios. Against the interpreter without the gate compiled in, and
// against the same interpreter given no gate: the second pair runs the same machine code, so
// that it shows what the gate costs at run time apart from where the linker put the code.
constexpr int kPairs = 41;
std::map<std::string, double> pairedRatios;

void Paired(benchmark::State& state, int loop, How against, const std::string& key) {
  const ProgTable table = Parsed(loop);
  std::vector<double> ratios;
  bool gateFirst = false;
  for (auto _ : state) {
    double ns[2] = {};  // against, with the gate
    for (int k = 0; k < 2; ++k) {
      const bool gate = (k == 0) == gateFirst;
      const auto start = std::chrono::steady_clock::now();
      RunOnce(table, loop, gate ? How::kGate : against);
      ns[gate ? 1 : 0] =
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
              .count();
    }
    ratios.push_back(ns[1] / ns[0]);
    gateFirst = !gateFirst;
  }
  std::sort(ratios.begin(), ratios.end());
  if (ratios.empty()) return;
  pairedRatios[key] = ratios[ratios.size() / 2];
  state.counters["gate/other"] = ratios[ratios.size() / 2];
}

void Register() {
  for (int loop = 0; loop < 2; ++loop) {
    for (int h = 0; h < 4; ++h) {
      const std::string name = std::string("Gate/") + kHows[h] + "/" + kLoops[loop];
      benchmark::RegisterBenchmark(
          name.c_str(), [loop, h](benchmark::State& s) { Run(s, loop, static_cast<How>(h)); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const How against : {How::kWithoutGate, How::kNoGate}) {
      const std::string key =
          std::string(against == How::kNoGate ? "no gate given/" : "paired/") + kLoops[loop];
      benchmark::RegisterBenchmark(
          ("Gate/" + key).c_str(),
          [loop, against, key](benchmark::State& s) { Paired(s, loop, against, key); })
          ->Iterations(kPairs)
          ->Repetitions(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

void Summary(const bench::Times& t, std::ostream& out) {
  out << "Time against the interpreter built without the step gate (same run):\n";
  out << bench::Format("%-12s %12s %8s %14s %14s %9s %14s\n", "loop", "without, ms", "gate",
                       "gate, paired", "no gate given", "watched", "line by line");
  for (const char* loop : kLoops) {
    const std::string base = std::string("Gate/without the gate/") + loop;
    const auto i = t.find(base);
    if (i == t.end()) continue;
    auto ratio = [&](const char* how) {
      return bench::RatioText(bench::Ratio(t, std::string("Gate/") + how + "/" + loop, base));
    };
    auto paired = [&](const char* key) {
      const auto p = pairedRatios.find(std::string(key) + loop);
      return p != pairedRatios.end() ? bench::RatioText(p->second) : std::string("-");
    };
    out << bench::Format("%-12s %12.1f %8s %14s %14s %9s %14s\n", loop, i->second / 1e6,
                         ratio("gate").c_str(), paired("paired/").c_str(),
                         paired("no gate given/").c_str(), ratio("watched").c_str(),
                         ratio("line by line").c_str());
  }
  out << "(gate: a run that nothing pauses, as Run starts it, the goal at most 1.03x; paired: the "
         "median of "
      << kPairs
      << " back-to-back pairs; no gate given: the same, against the same interpreter given no "
         "gate; watched: a marked run; line by line: the plain loop alone)\n";
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  // Medians of 5 runs, unless the command line asks for something else.
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  const bool asked = std::any_of(args.begin() + 1, args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  });
  if (!asked) {
    args.insert(args.begin() + 1, aggregates);
    args.insert(args.begin() + 1, repetitions);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return bench::RunWithSummary(count, args.data(), Summary);
}
