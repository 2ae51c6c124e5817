// Instructions per second of the interpreter on two loops, beside a native loop (the limit) and
// Lua 5.4 running the same loops. Each benchmark reports the loop iterations per second
// ("items_per_second") so that the rows compare directly; the interpreter's rows also give the
// program instructions per second. A summary below the table gives each one's time against the
// native loop, from the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/summary.h"
#include "prog/program.h"

#if DEVODID_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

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

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "wrong result: %s\n", what);
    std::abort();
  }
}

// ADD and a taken JL back to a label, among 20 labels.
std::string CountingProgram() {
  std::string p = "MOV R1, 0\n";
  for (int i = 1; i < 20; ++i) p += ":L" + std::to_string(i) + "\n";
  p += ":LOOP\nADD R1, 1\nJL R1, 10000000, LOOP\nHALT\n";
  return p;
}

const char kFactorialProgram[] =
    "MOV R1, 10000000\nMOV R2, 1\n:loop\nJL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n"
    ":DONE\nHALT\n";

void RunInterpreter(benchmark::State& state, const std::string& text, int per_iteration,
                    bool counting) {
  SilentIO io;
  ProgTable table;
  Check(ParseProgramText(text, table, io) > 0, "parse");
  volatile double sink = 0;
  for (auto _ : state) {
    ProgRegisters regs;
    LabelBuffer label;
    Check(RunProgram(table, regs, io, label) == kRunNormal, "run");
    if (counting) {
      Check(regs.r[1] == kIterations, "count");
    } else {
      Check(regs.r[1] == 1.0 && std::isinf(regs.r[2]), "factorial");
    }
    sink = sink + regs.r[1];
  }
  const double loops = kIterations * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(loops));
  state.counters["instr/s"] =
      benchmark::Counter(loops * per_iteration, benchmark::Counter::kIsRate);
}

void BM_Counting_Devodid(benchmark::State& state) {
  RunInterpreter(state, CountingProgram(), 2, true);
}
void BM_Factorial_Devodid(benchmark::State& state) {
  RunInterpreter(state, kFactorialProgram, 4, false);
}

// The native loops keep their variables in registers, as compiled code would; only the results
// leave through DoNotOptimize. The bounds come from volatile variables, so the compiler cannot
// work the loops out ahead of time.
void BM_Counting_Native(benchmark::State& state) {
  volatile double limit = kIterations;
  for (auto _ : state) {
    double r1 = 0;
    const double l = limit;
    do {
      r1 += 1;
    } while (r1 < l);
    benchmark::DoNotOptimize(r1);
    Check(r1 == kIterations, "native count");
  }
  state.SetItemsProcessed(static_cast<int64_t>(kIterations * state.iterations()));
}

void BM_Factorial_Native(benchmark::State& state) {
  volatile double start = kIterations;
  for (auto _ : state) {
    double r1 = start, r2 = 1;
    while (!(r1 < 2)) {
      r2 *= r1;
      r1 -= 1;
    }
    benchmark::DoNotOptimize(r1);
    benchmark::DoNotOptimize(r2);
    Check(r1 == 1.0 && std::isinf(r2), "native factorial");
  }
  state.SetItemsProcessed(static_cast<int64_t>(kIterations * state.iterations()));
}

#if DEVODID_BENCH_LUA
// Lua keeps its numbers as floats here, as the registers are; the integer form is shown too.
const char kLuaCountingFloat[] = "local i = 0.0 while i < 10000000.0 do i = i + 1.0 end return i";
const char kLuaCountingInteger[] = "local i = 0 while i < 10000000 do i = i + 1 end return i";
const char kLuaFactorial[] =
    "local n, f = 10000000.0, 1.0 while not (n < 2) do f = f * n n = n - 1.0 end return n";

void RunLua(benchmark::State& state, const char* code, double expect) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  Check(luaL_loadstring(L, code) == LUA_OK, "lua load");
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    Check(lua_pcall(L, 0, 1, 0) == LUA_OK, "lua run");
    Check(lua_tonumber(L, -1) == expect, "lua result");
    lua_pop(L, 1);
  }
  lua_close(L);
  state.SetItemsProcessed(static_cast<int64_t>(kIterations * state.iterations()));
}

void BM_Counting_LuaFloat(benchmark::State& state) {
  RunLua(state, kLuaCountingFloat, kIterations);
}
void BM_Counting_LuaInteger(benchmark::State& state) {
  RunLua(state, kLuaCountingInteger, kIterations);
}
void BM_Factorial_Lua(benchmark::State& state) {
  RunLua(state, kLuaFactorial, 1.0);
}
BENCHMARK(BM_Counting_LuaFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counting_LuaInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Factorial_Lua)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Counting_Devodid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counting_Native)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Factorial_Devodid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Factorial_Native)->Unit(benchmark::kMillisecond);

void Summary(const bench::Times& t, std::ostream& out) {
  struct Row {
    const char* loop;
    const char* kind;
    const char* name;
    const char* native;
  };
  static const Row kRows[] = {
      {"counting", "native", "BM_Counting_Native", "BM_Counting_Native"},
      {"counting", "DEVOdid", "BM_Counting_Devodid", "BM_Counting_Native"},
      {"counting", "Lua float", "BM_Counting_LuaFloat", "BM_Counting_Native"},
      {"counting", "Lua integer", "BM_Counting_LuaInteger", "BM_Counting_Native"},
      {"factorial", "native", "BM_Factorial_Native", "BM_Factorial_Native"},
      {"factorial", "DEVOdid", "BM_Factorial_Devodid", "BM_Factorial_Native"},
      {"factorial", "Lua", "BM_Factorial_Lua", "BM_Factorial_Native"},
  };
  out << "Loop iterations per second, and time against the native loop (same run):\n";
  out << bench::Format("%-10s %-12s %10s %10s\n", "loop", "run by", "M/s", "x native");
  for (const Row& row : kRows) {
    const auto ns = t.find(row.name);
    if (ns == t.end()) continue;
    out << bench::Format("%-10s %-12s %10.1f %10s\n", row.loop, row.kind,
                         kIterations / ns->second * 1e3,
                         bench::RatioText(bench::Ratio(t, row.name, row.native)).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, Summary);
}
