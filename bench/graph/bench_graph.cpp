// Cost per point of a function's whole plot: PlotFunction against EvaluateFunction re-reading the
// form for every point, the same function written in C++ (the limit) and muparser, each run in
// the same plotting loop onto the same surface, which folds every pel into a checksum. Each one's
// pels are compared with those of EvaluateFunction. A summary below the table gives the ratios to
// native C++ and to muparser, from the same run. The evaluator alone, beside native code, is
// bench_cores'.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/functions.h"
#include "bench/graph/pel_surface.h"
#include "bench/summary.h"

#include "graph/evaluator.h"
#include "graph/function.h"
#include "graph/plotter.h"

#ifdef DEVODID_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

class ChecksumSurface : public bench::PelSurface {
 public:
  std::uint64_t sum = 0;
  long pels = 0;
  void SetPel(std::int32_t x, std::int32_t y) override {
    sum = sum * 1000003u + static_cast<std::uint32_t>(x) * 65599u + static_cast<std::uint32_t>(y);
    ++pels;
  }
};

// 1000 x values: -5 to 4.99 in steps of 0.01, accumulated as the plotter does.
constexpr double kStart = -5.0, kEnd = 4.995, kBy = 0.01, kZoom = 10.0;
constexpr long kPoints = 1000;
constexpr GraphScale kScale{1.6f, 1.6f};

using bench::Function;
using bench::kFunctions;

volatile std::uint64_t g_sink;

// PlotFunction draws through a GraphSurface reference; the others do too, rather than calls that
// the compiler could bind to ChecksumSurface.
GraphSurface& Opaque(GraphSurface& surface) {
  GraphSurface* volatile p = &surface;
  return *p;
}

GraphSpec SpecOf(const Function& f) {
  GraphSpec def;
  // The 24-term sum has a form of 70 characters, one more than the dialog keeps: it is compiled
  // here without the field, which holds only 69.
  std::string text = f.typed;
  if (CheckFunction(text) != kFunctionOk) std::abort();
  std::string form;
  CompileFunction(text, form);
  std::memcpy(def.compiledForm.data(), form.data(), std::min(form.size(), kGraphTextSize));
  def.start = kStart;
  def.end = kEnd;
  def.by = kBy;
  def.zoom = kZoom;
  return def;
}

// The plot made with EvaluateFunction for every point: the reference.
template <class Eval>
ChecksumSurface PlotOnce(Eval&& eval) {
  ChecksumSurface surface;
  PlotPoints(surface, kStart, kEnd, kBy, kZoom, kScale, eval);
  return surface;
}

ChecksumSurface Reference(const GraphSpec& def) {
  const std::string_view form(def.compiledForm.data(), def.compiledForm.size());
  return PlotOnce([&](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = EvaluateFunction(form, x[i]);
  });
}

// Checks the pels drawn in all iterations against one plot `once` of the same kind, and gives the
// time per x value; pels_differ says whether `once` drew other pels than the reference.
void Finish(benchmark::State& state, const ChecksumSurface& all, const ChecksumSurface& once,
            const ChecksumSurface& reference) {
  g_sink = all.sum;
  if (once.pels > kPoints || all.pels != once.pels * static_cast<long>(state.iterations())) {
    state.SkipWithError("the plots drew different numbers of pels");
  }
  state.counters["per_point"] = benchmark::Counter(
      kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pels_differ"] = once.sum != reference.sum || once.pels != reference.pels;
}

template <class Eval>
void Run(benchmark::State& state, const GraphSpec& def, Eval&& eval) {
  ChecksumSurface all;
  for (auto _ : state) PlotPoints(Opaque(all), kStart, kEnd, kBy, kZoom, kScale, eval);
  Finish(state, all, PlotOnce(eval), Reference(def));
}

void BM_PlotFunction(benchmark::State& state, const Function& f) {
  const GraphSpec def = SpecOf(f);
  const std::string_view form(def.compiledForm.data(), def.compiledForm.size());
  // The decoded form has to give the evaluator's y values, bit for bit.
  FunctionProgram program;
  if (!program.Decode(form)) std::abort();
  double xs[kPlotBlock], ys[kPlotBlock];
  for (int i = 0; i < kPlotBlock; ++i) xs[i] = kStart + i * (kEnd - kStart) / kPlotBlock;
  program.Evaluate(xs, ys, kPlotBlock);
  for (int i = 0; i < kPlotBlock; ++i) {
    const double y = EvaluateFunction(form, xs[i]);
    if (std::memcmp(&y, &ys[i], sizeof y) != 0) {
      state.SkipWithError("the decoded form differs from EvaluateFunction");
      return;
    }
  }
  ChecksumSurface all;
  if (def.compiledForm.back() == '\0') {
    for (auto _ : state) PlotFunction(all, def, kScale);
    ChecksumSurface once;
    PlotFunction(once, def, kScale);
    Finish(state, all, once, Reference(def));
  } else {
    // No room for the terminator: what PlotFunction does, with the form decoded once per plot.
    for (auto _ : state) {
      FunctionProgram p;
      p.Decode(form);
      PlotPoints(Opaque(all), kStart, kEnd, kBy, kZoom, kScale,
                 [&](const double* x, double* y, int n) { p.Evaluate(x, y, n); });
    }
    Finish(state, all,
           PlotOnce([&](const double* x, double* y, int n) { program.Evaluate(x, y, n); }),
           Reference(def));
  }
}

void BM_EvaluateEachPoint(benchmark::State& state, const Function& f) {
  const GraphSpec def = SpecOf(f);
  const std::string_view form(def.compiledForm.data(), def.compiledForm.size());
  Run(state, def, [&](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = EvaluateFunction(form, x[i]);
  });
}

void BM_Native(benchmark::State& state, const Function& f) {
  Run(state, SpecOf(f), f.native);
}

#ifdef DEVODID_BENCH_MUPARSER
void BM_Muparser(benchmark::State& state, const Function& f) {
  double xv = 0.0;
  mu::Parser parser;
  parser.DefineVar("X", &xv);
  parser.SetExpr(f.muparser);
  Run(state, SpecOf(f), [&](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) {
      xv = x[i];
      y[i] = parser.Eval();
    }
  });
}
#endif

void Register() {
  auto add = [](const char* kind, void (*bm)(benchmark::State&, const Function&),
                const Function& f) {
    benchmark::RegisterBenchmark((std::string(kind) + "/" + f.name).c_str(), bm, f)->UseRealTime();
  };
  for (const Function& f : kFunctions) {
    add("Plot/Native", BM_Native, f);
    add("Plot/PlotFunction", BM_PlotFunction, f);
#ifdef DEVODID_BENCH_MUPARSER
    add("Plot/Muparser", BM_Muparser, f);
#endif
    add("Plot/EvaluateFunction", BM_EvaluateEachPoint, f);
  }
}

// ns per point of each kind, with ratios to native C++ and to muparser. `kinds` are the
// benchmark name prefixes: native, the compiled form, EvaluateFunction, muparser.
void Table(const bench::Times& t, std::ostream& out, const char* title,
           const std::string (&kinds)[4], const char* programColumn) {
  auto ns = [&](const std::string& name) {
    const auto i = t.find(name);
    return i == t.end() ? std::string("-") : bench::Format("%.2f", i->second / kPoints);
  };
  bool header = false;
  for (const Function& f : kFunctions) {
    std::string name[4];
    int found = 0;
    for (int k = 0; k < 4; ++k) {
      name[k] = kinds[k] + "/" + f.name;
      found += t.count(name[k]) > 0;
    }
    if (found == 0) continue;
    if (!header) {
      out << title << ": ns per point, and ratios to native C++ and to muparser (same run)\n";
      out << bench::Format("%-18s %7s | %-25s | %-25s | %-17s\n", "", "native", programColumn,
                           "EvaluateFunction", "muparser");
      out << bench::Format("%-18s %7s | %7s %9s %7s | %7s %9s %7s | %7s %9s\n", "function", "ns",
                           "ns", "x native", "x mu", "ns", "x native", "x mu", "ns", "x native");
      header = true;
    }
    auto ratio = [&](int a, int b) { return bench::RatioText(bench::Ratio(t, name[a], name[b])); };
    out << bench::Format("%-18s %7s | %7s %9s %7s | %7s %9s %7s | %7s %9s\n", f.name,
                         ns(name[0]).c_str(), ns(name[1]).c_str(), ratio(1, 0).c_str(),
                         ratio(1, 3).c_str(), ns(name[2]).c_str(), ratio(2, 0).c_str(),
                         ratio(2, 3).c_str(), ns(name[3]).c_str(), ratio(3, 0).c_str());
  }
  if (header) out << '\n';
}

void Summary(const bench::Times& t, std::ostream& out) {
  static const std::string kPlot[4] = {"Plot/Native", "Plot/PlotFunction", "Plot/EvaluateFunction",
                                       "Plot/Muparser"};
  Table(t, out, "Whole plot", kPlot, "PlotFunction");
}
}  // namespace

int main(int argc, char** argv) {
  Register();
  return bench::RunWithSummary(argc, argv, Summary);
}
