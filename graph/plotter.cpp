#include "graph/plotter.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "graph/evaluator.h"

namespace {

// A design coordinate in pels. Scale factors come from the screen size, so the product always fits;
// should it not, the coordinate is 0 rather than undefined.
std::int32_t Scaled(int design, float scale) {
  std::int32_t pel = 0;
  plot_detail::ScaleDesign(design, scale, pel);
  return pel;
}
std::int32_t ScaledX(int design, GraphScale scale) {
  return Scaled(design, scale.x);
}
std::int32_t ScaledY(int design, GraphScale scale) {
  return Scaled(design, scale.y);
}

}  // namespace

namespace {

// The doubles near v that share its spacing: 2^exp apart, v's magnitude in [2^52, 2^53) spacings
// (of one sign), or every double below 2^-1021 in magnitude, 2^-1074 apart, for tiny.
struct SpacingRun {
  int exp = 0;
  bool tiny = false;
  bool negative = false;
  bool operator==(const SpacingRun&) const = default;
};

SpacingRun RunOf(double v) {
  int e = 0;
  std::frexp(v, &e);  // |v| in [2^(e-1), 2^e)
  if (v == 0.0 || e <= -1021) return {-1074, true, false};
  return {e - 53, false, v < 0.0};
}

// The points of the loop itself, for what CountPlotPoints does not count in runs.
long long CountOneByOne(double start, double end, double by, long long limit) {
  long long n = 0;
  for (double x = start; x <= end;) {
    if (++n > limit) return limit + 1;
    const double next = by + x;
    if (next == x) break;
    x = next;
  }
  return n;
}

}  // namespace

long long CountPlotPoints(double start, double end, double by, long long limit) {
  if (!(by > 0.0) || !std::isfinite(by) || !std::isfinite(start))
    return CountOneByOne(start, end, by, limit);
  if (!(start <= end)) return 0;
  long long n = 1;
  double x = start;
  double older = std::nan(""), old = std::nan("");
  for (;;) {
    if (n > limit) return limit + 1;
    const double next = by + x;
    if (next == x || !(next <= end)) return n;
    older = old;
    old = x;
    x = next;
    ++n;
    // Where three points in a row share one spacing g, both steps between them rounded the exact
    // sum to a multiple of g, and every later step whose exact sum stays in the run adds the
    // same: x + by rounds as by alone does, after the first step has made x's parity even should
    // by lie half way between multiples of g. Those steps are counted at once.
    if (std::isnan(older)) continue;
    const SpacingRun run = RunOf(x);
    if (!(RunOf(old) == run) || !(RunOf(older) == run)) continue;
    // In whole spacings, all below 2^62: x, the step and by rounded up (by may not be whole).
    const auto a = static_cast<long long>(std::ldexp(x, -run.exp));
    const auto d = static_cast<long long>(std::ldexp(x - old, -run.exp));
    const double b = std::ldexp(by, -run.exp);
    if (!(b < 0x1p53)) continue;
    const auto bUp = static_cast<long long>(std::ceil(b));
    // Step i goes from a + i d; its exact sum a + i d + b must stay below the run's top. (At the
    // top of a negative run, where the last step may have rounded in the finer run above, no room
    // is left.)
    const long long top = run.negative ? -(1LL << 52) : (1LL << 53);
    const long long room = top - 1 - a - bUp;
    if (room < 0) continue;
    const double last = std::ldexp(end, -run.exp);
    const long long lastWhole =
        last < 0x1p62 ? static_cast<long long>(std::floor(last)) : (1LL << 62);
    const long long steps = std::min(room / d + 1, (lastWhole - a) / d);
    if (steps <= 0) continue;
    x = std::ldexp(static_cast<double>(a + steps * d), run.exp);
    n += steps;
    old = older = std::nan("");
  }
}

void DrawGraphAxes(GraphSurface& surface, GraphScale scale) {
  surface.Move(ScaledX(100, scale), ScaledY(0, scale));
  surface.Line(ScaledX(100, scale), ScaledY(157, scale));
  surface.Move(ScaledX(0, scale), ScaledY(78, scale));
  surface.Line(ScaledX(200, scale), ScaledY(78, scale));
  surface.SetMarker(gpi::MARKSYM_SOLIDDIAMOND);
  static constexpr int kMarkers[][2] = {{100, 149}, {193, 78}, {100, 4}, {4, 78}};
  for (const auto& m : kMarkers) surface.Marker(ScaledX(m[0], scale), ScaledY(m[1], scale));
}

void PlotFunction(GraphSurface& surface, const GraphSpec& def, GraphScale scale) {
  const std::string_view form = GetGraphText(def.compiledForm);
  FunctionProgram program;
  if (program.Decode(form)) {
    PlotPoints(surface, def.start, def.end, def.by, def.zoom, scale,
               [&](const double* x, double* y, int n) { program.Evaluate(x, y, n); });
  } else {
    PlotPoints(surface, def.start, def.end, def.by, def.zoom, scale,
               [&](const double* x, double* y, int n) {
                 for (int i = 0; i < n; ++i) y[i] = EvaluateFunction(form, x[i]);
               });
  }
}
