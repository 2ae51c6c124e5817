// The evaluator and the interpreter beside the same work written in C++ and inlined (the limit),
// with muparser and Lua 5.4 doing it too where they are installed. Below Google Benchmark's own
// table a summary gives, from the same run (medians of 5, the runs of all rows shuffled together,
// unless asked otherwise):
//   - the evaluator in ns per point on the 1000 x values of a plot, the form decoded once for
//     them as a plot decodes it, 64 points a call as the plotter asks; its ratio is its time
//     against native C++ (the lower the better);
//   - the interpreter in million loop iterations per second, run as the runner runs it (with its
//     stop flag); its ratio is its speed against the native loop (the higher the better).
// The evaluator's y values are checked against EvaluateFunction's, bit for bit, and the loops'
// registers against what they must hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/functions.h"
#include "bench/summary.h"
#include "graph/evaluator.h"
#include "graph/function.h"
#include "graph/plotter.h"
#include "prog/program.h"

#ifdef DEVODID_BENCH_MUPARSER
#include <muParser.h>
#endif
#ifdef DEVODID_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "wrong result: %s\n", what);
    std::abort();
  }
}

// ---- The evaluator

// The x values of a plot from -5 to 4.99 in steps of 0.01, accumulated as the plotter does.
constexpr double kStart = -5.0, kEnd = 4.995, kBy = 0.01;
constexpr long kPoints = 1000;

const std::vector<double>& PlotXs() {
  static const std::vector<double> xs = [] {
    std::vector<double> v;
    for (double x = kStart; x <= kEnd; x = kBy + x) v.push_back(x);
    return v;
  }();
  return xs;
}

using bench::Function;
using bench::kFunctions;

std::string FormOf(const Function& f) {
  std::string text = f.typed;
  Require(CheckFunction(text) == kFunctionOk, "function");
  std::string form;
  CompileFunction(text, form);
  return form;
}

template <class Block>
void ForEachBlock(const double* x, double* y, Block&& block) {
  for (long i = 0; i < kPoints; i += kPlotBlock) {
    block(x + i, y + i, static_cast<int>(std::min<long>(kPlotBlock, kPoints - i)));
  }
}

// `eval` fills the y values of all points once per iteration; only the results leave the loop.
// y_differ counts the points whose y is not EvaluateFunction's (muparser folds X+...+X into a
// product, so its last bits differ there).
template <class Eval>
void RunEvaluator(benchmark::State& state, const Function& f, Eval&& eval) {
  Require(PlotXs().size() == static_cast<std::size_t>(kPoints), "points");
  // The x and y values at the same places for every row and every run, y half a page after x
  // modulo the page size, so that no load of x waits for a store of y that falls at the same
  // offset in its page.
  struct alignas(4096) Arrays {
    double x[1280];
    double y[kPoints];
  };
  static Arrays arrays;
  static_assert(offsetof(Arrays, y) % 4096 == 2048);
  std::copy(PlotXs().begin(), PlotXs().end(), arrays.x);
  const double* const xs = arrays.x;
  double* const ys = arrays.y;
  for (auto _ : state) {
    eval(xs, ys);
    benchmark::DoNotOptimize(ys);
    benchmark::ClobberMemory();
  }
  const std::string form = FormOf(f);
  long differ = 0;
  for (long i = 0; i < kPoints; ++i) {
    const double want = EvaluateFunction(form, xs[i]);
    differ +=
        std::memcmp(&want, &ys[i], sizeof want) != 0 && !(std::isnan(want) && std::isnan(ys[i]));
  }
  state.counters["per_point"] = benchmark::Counter(
      kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["y_differ"] = static_cast<double>(differ);
}

void BM_EvalNative(benchmark::State& state, const Function& f) {
  RunEvaluator(state, f, [&](const double* x, double* y) { ForEachBlock(x, y, f.native); });
}

void BM_EvalDevodid(benchmark::State& state, const Function& f) {
  const std::string form = FormOf(f);
  RunEvaluator(state, f, [&](const double* x, double* y) {
    FunctionProgram program;
    Require(program.Decode(form), "decode");
    ForEachBlock(x, y, [&](const double* bx, double* by, int n) { program.Evaluate(bx, by, n); });
  });
  // Anything but the very bits of EvaluateFunction makes the figure worthless.
  if (state.counters["y_differ"] != 0) state.SkipWithError("the decoded form differs");
}

#ifdef DEVODID_BENCH_MUPARSER
void BM_EvalMuparser(benchmark::State& state, const Function& f) {
  double xv = 0.0;
  mu::Parser parser;
  parser.DefineVar("X", &xv);
  parser.SetExpr(f.muparser);
  RunEvaluator(state, f, [&](const double* x, double* y) {
    for (long i = 0; i < kPoints; ++i) {
      xv = x[i];
      y[i] = parser.Eval();
    }
  });
}
#endif

// ---- The interpreter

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

// ADD and a taken JL back to a label, among 20 labels.
std::string CountingProgram() {
  std::string p = "MOV R1, 0\n";
  for (int i = 1; i < 20; ++i) p += ":L" + std::to_string(i) + "\n";
  p += ":LOOP\nADD R1, 1\nJL R1, 10000000, LOOP\nHALT\n";
  return p;
}

// The manual's factorial, run from 10,000,000 down.
const char kFactorialProgram[] =
    "MOV R1, 10000000\nMOV R2, 1\n:loop\nJL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n"
    ":DONE\nHALT\n";

void RunInterpreter(benchmark::State& state, const std::string& text, bool counting) {
  SilentIO io;
  ProgTable table;
  Require(ParseProgramText(text, table, io) > 0, "parse");
  const std::atomic<bool> stop{false};
  const RunLimits limits{.stop = &stop};  // as the runner runs a program
  for (auto _ : state) {
    ProgRegisters regs;
    LabelBuffer label;
    Require(RunProgram(table, regs, io, label, &limits) == kRunNormal, "run");
    if (counting) {
      Require(regs.r[1] == kIterations, "count");
    } else {
      Require(regs.r[1] == 1.0 && std::isinf(regs.r[2]), "factorial");
    }
    benchmark::DoNotOptimize(regs.r.data());
  }
  state.SetItemsProcessed(
      static_cast<int64_t>(kIterations * static_cast<double>(state.iterations())));
}

void BM_CountingDevodid(benchmark::State& state) {
  RunInterpreter(state, CountingProgram(), true);
}
void BM_FactorialDevodid(benchmark::State& state) {
  RunInterpreter(state, kFactorialProgram, false);
}

// The native loops keep their variables in registers, as compiled code does; only the results
// leave through DoNotOptimize. The bounds come from volatile variables, so that the compiler
// cannot work the loops out ahead of time.
void BM_CountingNative(benchmark::State& state) {
  volatile double limit = kIterations;
  for (auto _ : state) {
    double r1 = 0;
    const double l = limit;
    do {
      r1 += 1;
    } while (r1 < l);
    benchmark::DoNotOptimize(r1);
    Require(r1 == kIterations, "native count");
  }
  state.SetItemsProcessed(
      static_cast<int64_t>(kIterations * static_cast<double>(state.iterations())));
}

void BM_FactorialNative(benchmark::State& state) {
  volatile double start = kIterations;
  for (auto _ : state) {
    double r1 = start, r2 = 1;
    while (!(r1 < 2)) {
      r2 *= r1;
      r1 -= 1;
    }
    benchmark::DoNotOptimize(r1);
    benchmark::DoNotOptimize(r2);
    Require(r1 == 1.0 && std::isinf(r2), "native factorial");
  }
  state.SetItemsProcessed(
      static_cast<int64_t>(kIterations * static_cast<double>(state.iterations())));
}

#ifdef DEVODID_BENCH_LUA
// Lua keeps its numbers as floats here, as the registers are; the integer form is shown too.
const char kLuaCounting[] = "local i = 0.0 while i < 10000000.0 do i = i + 1.0 end return i";
const char kLuaCountingInteger[] = "local i = 0 while i < 10000000 do i = i + 1 end return i";
const char kLuaFactorial[] =
    "local n, f = 10000000.0, 1.0 while not (n < 2) do f = f * n n = n - 1.0 end return n";

void RunLua(benchmark::State& state, const char* code, double expect) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  Require(luaL_loadstring(L, code) == LUA_OK, "lua load");
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    Require(lua_pcall(L, 0, 1, 0) == LUA_OK, "lua run");
    Require(lua_tonumber(L, -1) == expect, "lua result");
    lua_pop(L, 1);
  }
  lua_close(L);
  state.SetItemsProcessed(
      static_cast<int64_t>(kIterations * static_cast<double>(state.iterations())));
}

void BM_CountingLua(benchmark::State& state) {
  RunLua(state, kLuaCounting, kIterations);
}
void BM_CountingLuaInteger(benchmark::State& state) {
  RunLua(state, kLuaCountingInteger, kIterations);
}
void BM_FactorialLua(benchmark::State& state) {
  RunLua(state, kLuaFactorial, 1.0);
}
#endif

void Register() {
  for (const Function& f : kFunctions) {
    auto add = [&](const char* kind, void (*bm)(benchmark::State&, const Function&)) {
      benchmark::RegisterBenchmark((std::string("Evaluate/") + kind + "/" + f.name).c_str(), bm, f)
          ->UseRealTime();
    };
    add("Native", BM_EvalNative);
    add("DEVOdid", BM_EvalDevodid);
#ifdef DEVODID_BENCH_MUPARSER
    add("muparser", BM_EvalMuparser);
#endif
  }
  auto loop = [](const char* name, void (*bm)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, bm)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  loop("Loop/Native/counting", BM_CountingNative);
  loop("Loop/DEVOdid/counting", BM_CountingDevodid);
  loop("Loop/Native/factorial", BM_FactorialNative);
  loop("Loop/DEVOdid/factorial", BM_FactorialDevodid);
#ifdef DEVODID_BENCH_LUA
  loop("Loop/Lua 5.4/counting", BM_CountingLua);
  loop("Loop/Lua 5.4 integers/counting", BM_CountingLuaInteger);
  loop("Loop/Lua 5.4/factorial", BM_FactorialLua);
#endif
}

void Summary(const bench::Times& t, std::ostream& out) {
  auto find = [&](const std::string& name, double& v) {
    const auto i = t.find(name);
    if (i == t.end()) return false;
    v = i->second;
    return true;
  };
  out << "The evaluator and the interpreter against native C++ (same run):\n";
  out << bench::Format("%-44s %15s %9s %7s  %s\n", "work", "native, inlined", "DEVOdid", "ratio",
                       "peers, same run");
  bool first = true;
  for (const Function& f : kFunctions) {
    double native = 0, devodid = 0, mu = 0;
    const bool hasNative = find(std::string("Evaluate/Native/") + f.name, native);
    const bool hasDevodid = find(std::string("Evaluate/DEVOdid/") + f.name, devodid);
    if (!hasNative && !hasDevodid) continue;
    const std::string work = (first ? "evaluator ns/point: " : "") + std::string(f.name);
    first = false;
    std::string peers;
    if (find(std::string("Evaluate/muparser/") + f.name, mu)) {
      peers = bench::Format("muparser %.2f", mu / kPoints);
    }
    out << bench::Format("%-44s %15s %9s %7s  %s\n", work.c_str(),
                         hasNative ? bench::Format("%.2f", native / kPoints).c_str() : "-",
                         hasDevodid ? bench::Format("%.2f", devodid / kPoints).c_str() : "-",
                         hasNative && hasDevodid ? bench::RatioText(devodid / native).c_str() : "-",
                         peers.c_str());
  }
  // Loop times are in ns per run of 10^7 iterations: M iterations/s = 10^7 / ns * 1000.
  auto speed = [](double ns) { return kIterations / ns * 1e3; };
  const char* const loops[][2] = {{"counting", "interpreter M iterations/s, counting"},
                                  {"factorial", "factorial loop"}};
  for (const auto& l : loops) {
    double native = 0, devodid = 0, peer = 0;
    const bool hasNative = find(std::string("Loop/Native/") + l[0], native);
    const bool hasDevodid = find(std::string("Loop/DEVOdid/") + l[0], devodid);
    if (!hasNative && !hasDevodid) continue;
    std::string peers;
    for (const char* name : {"Lua 5.4", "Lua 5.4 integers"}) {
      if (find(std::string("Loop/") + name + "/" + l[0], peer)) {
        peers += bench::Format("%s%s %.0f", peers.empty() ? "" : ", ", name, speed(peer));
      }
    }
    out << bench::Format("%-44s %15s %9s %7s  %s\n", l[1],
                         hasNative ? bench::Format("%.0f", speed(native)).c_str() : "-",
                         hasDevodid ? bench::Format("%.0f", speed(devodid)).c_str() : "-",
                         hasNative && hasDevodid ? bench::RatioText(native / devodid).c_str() : "-",
                         peers.c_str());
  }
  out << "(evaluator: time against native, the goal at most 2x; interpreter: speed against "
         "native, the goal at least 0.5x)\n";
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  // Medians of 5 runs, the runs of all benchmarks shuffled together, so that a machine whose
  // speed drifts (other work on it, its clock) weighs on every row alike; unless the command line
  // asks for something else.
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  const bool asked = std::any_of(args.begin() + 1, args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  });
  if (!asked) {
    args.insert(args.begin() + 1, interleaving);
    args.insert(args.begin() + 1, aggregates);
    args.insert(args.begin() + 1, repetitions);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return bench::RunWithSummary(count, args.data(), Summary);
}
