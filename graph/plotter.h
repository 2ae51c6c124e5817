#pragma once

#include <cstdint>

#include "graph/function.h"

// The platform's marker symbol of the axes' diamonds (the surface on a presentation space ties it
// to the platform's value).
namespace gpi {
inline constexpr std::int32_t MARKSYM_SOLIDDIAMOND = 7;
}  // namespace gpi

// Where a graph is drawn: pels, origin bottom left, y upwards; colours and markers are the
// platform's indexes. A presentation space implements it (windows/graph/graph_surface.h); points
// outside the surface are clipped there.
class GraphSurface {
 public:
  virtual ~GraphSurface() = default;
  virtual void SetColor(std::int32_t color) = 0;
  virtual void Move(std::int32_t x, std::int32_t y) = 0;  // current position
  virtual void Line(std::int32_t x, std::int32_t y) = 0;  // from the current position
  virtual void SetMarker(std::int32_t symbol) = 0;
  virtual void Marker(std::int32_t x, std::int32_t y) = 0;  // centred on the point
  virtual void SetPel(std::int32_t x, std::int32_t y) = 0;  // in the current colour
};

// Screen width / 640 and height / 480: design units to pels.
struct GraphScale {
  float x = 1.0f;
  float y = 1.0f;
};

// A drawing stops after this many points, so that a step too small for its domain cannot hold the
// window (or the drawing thread) for good.
inline constexpr long kMaxPlotPoints = 1'000'000;

// How many points PlotFunction draws for a domain, kMaxPlotPoints aside: the x values from start
// while x <= end, x growing by `by` with the same rounding as the plot, the last one where a step
// no longer moves x. More than `limit` gives limit + 1. Quick for any count: runs of steps that
// round alike are counted at once.
long long CountPlotPoints(double start, double end, double by, long long limit);

// The axes through the function's origin at design point (100, 78) and their four diamonds, in the
// surface's current colour.
void DrawGraphAxes(GraphSurface& surface, GraphScale scale);

// One pel per x value from def.start while x <= def.end, x growing by def.by each time. A point
// whose x or y has no 32-bit coordinate (not a finite number, or too far out) is not drawn; the
// drawing goes on with the next one.
void PlotFunction(GraphSurface& surface, const GraphSpec& def, GraphScale scale);

// The loop of PlotFunction with the function given as `eval(x, y, n)`, which fills y[0..n) from
// x[0..n) for n <= kPlotBlock.
inline constexpr int kPlotBlock = 64;

namespace plot_detail {
// v truncated toward zero, if it fits 32 bits.
inline bool Truncate32(double v, std::int32_t& out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}
// A design coordinate in pels: its exact product with the factor, truncated toward zero, if that
// fits 32 bits. A double holds the product exactly while the design value has at most 29 bits.
inline bool ScaleDesign(std::int32_t design, float scale, std::int32_t& out) {
  if (design > -(1 << 29) && design < (1 << 29)) {
    return Truncate32(static_cast<double>(design) * static_cast<double>(scale), out);
  }
  const long double pel = static_cast<long double>(design) * static_cast<long double>(scale);
  if (!(pel > -2147483649.0L && pel < 2147483648.0L)) return false;
  out = static_cast<std::int32_t>(pel);
  return true;
}
// truncate(truncate(zoom * v + origin) * scale): whole design units, then pels.
inline bool PlotCoordinate(double zoom, double v, double origin, float scale, std::int32_t& out) {
  std::int32_t design;
  return Truncate32(zoom * v + origin, design) && ScaleDesign(design, scale, out);
}
}  // namespace plot_detail

// The same loop with the function's origin at design point (originX, originY) instead of
// (100, 78), asking `stop()` before each block of points: true ends the plot there, and the call
// returns false.
template <class Eval, class Stop>
bool PlotPointsAt(GraphSurface& surface, double start, double end, double by, double zoom,
                  double originX, double originY, GraphScale scale, Eval&& eval, Stop&& stop) {
  double xs[kPlotBlock];
  double ys[kPlotBlock];
  double x = start;
  long points = 0;
  bool more = true;
  while (more) {
    if (stop()) return false;
    int n = 0;
    while (n < kPlotBlock && x <= end && points < kMaxPlotPoints) {
      xs[n++] = x;
      ++points;
      const double next = by + x;
      if (next == x) {  // the step no longer moves x: every further point is this one
        points = kMaxPlotPoints;
      }
      x = next;
    }
    more = n == kPlotBlock;
    if (n == 0) break;
    eval(static_cast<const double*>(xs), static_cast<double*>(ys), n);
    for (int i = 0; i < n; ++i) {
      std::int32_t px, py;
      if (plot_detail::PlotCoordinate(zoom, xs[i], originX, scale.x, px) &&
          plot_detail::PlotCoordinate(zoom, ys[i], originY, scale.y, py)) {
        surface.SetPel(px, py);
      }
    }
  }
  return true;
}

template <class Eval>
void PlotPoints(GraphSurface& surface, double start, double end, double by, double zoom,
                GraphScale scale, Eval&& eval) {
  PlotPointsAt(surface, start, end, by, zoom, 100.0, 78.0, scale, eval, [] { return false; });
}
