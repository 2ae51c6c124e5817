#include "graph/view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "graph/evaluator.h"

namespace {

using plot_detail::ScaleDesign;
using plot_detail::Truncate32;

// A view's step may not fall below this share of its x values: deeper in, neighbouring points
// would differ in fewer digits than the readout shows, and soon not at all.
constexpr double kFinestStep = 1e-13;

bool Usable(const GraphArea& area) {
  return area.cx > 0 && area.cy > 0 && area.scale.x > 0.0f && area.scale.y > 0.0f;
}

// The least of 1, 2, 2.5 and 5 times a power of ten that is not below v: a step the dialog shows
// as a short number.
double RoundStep(double v) {
  const double ten = std::pow(10.0, std::floor(std::log10(v)));
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * ten >= v * (1 - 1e-12)) return m * ten;
  return 10.0 * ten;
}

// The view of zoom and origin over the window's whole width, its x values on the original's grid.
// Origins are whole design units, as the points are: the axes then go through x = 0 and y = 0
// exactly, and a drag moves every point alike.
bool Reframe(const GraphView& original, double zoom, double originX, double originY,
             const GraphArea& area, GraphView& out) {
  if (!Usable(area) || !std::isfinite(zoom) || zoom == 0.0 || !std::isfinite(originX) ||
      !std::isfinite(originY) || !std::isfinite(original.start)) {
    return false;
  }
  const double sx = area.scale.x;
  const double left = (0.0 - originX) / zoom;
  const double right = (area.cx / sx - originX) / zoom;
  const double lo = std::min(left, right), hi = std::max(left, right);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) return false;
  const double column = 1.0 / (sx * std::fabs(zoom));
  double by = original.by * std::fabs(original.zoom / zoom);
  if (!(by >= column)) by = RoundStep(column);  // also for an original without a usable step
  if ((hi - lo) / by >= static_cast<double>(kMaxPlotPoints))
    by = (hi - lo) / static_cast<double>(kMaxPlotPoints - 1);
  if (!std::isfinite(by) || !(by > std::max(std::fabs(lo), std::fabs(hi)) * kFinestStep))
    return false;
  const double start = original.start + std::ceil((lo - original.start) / by) * by;
  const double end = start + std::floor((hi - start) / by) * by;
  if (!std::isfinite(start) || !std::isfinite(end) || !(start <= end)) return false;
  out = GraphView{zoom, originX, originY, start, end, by};
  return true;
}

std::int32_t Scaled(std::int32_t design, float scale) {
  std::int32_t pel = 0;
  ScaleDesign(design, scale, pel);
  return pel;
}

bool PlotLayer(GraphSurface& surface, const GraphLayer& layer, const GraphView& view,
               GraphScale scale, const std::atomic<bool>* cancelled) {
  const std::string_view form = GetGraphText(layer.form);
  const auto stop = [cancelled] {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
  };
  FunctionProgram program;
  if (program.Decode(form)) {
    return PlotPointsAt(
        surface, view.start, view.end, view.by, view.zoom, view.originX, view.originY, scale,
        [&](const double* x, double* y, int n) { program.Evaluate(x, y, n); }, stop);
  }
  return PlotPointsAt(
      surface, view.start, view.end, view.by, view.zoom, view.originX, view.originY, scale,
      [&](const double* x, double* y, int n) {
        for (int i = 0; i < n; ++i) y[i] = EvaluateFunction(form, x[i]);
      },
      stop);
}

}  // namespace

bool SoundView(const GraphView& v) {
  for (const double n : {v.zoom, v.originX, v.originY, v.start, v.end, v.by})
    if (!std::isfinite(n)) return false;
  return v.zoom != 0.0 && v.by > 0.0 && v.start <= v.end && v.start + v.by != v.start &&
         (v.end - v.start) / v.by < static_cast<double>(kMaxPlotPoints);
}

GraphView DefinitionView(const GraphSpec& def, double originX, double originY) {
  return GraphView{def.zoom, originX, originY, def.start, def.end, def.by};
}

bool ZoomView(const GraphView& original, const GraphView& view, double factor, std::int32_t px,
              std::int32_t py, const GraphArea& area, GraphView& out) {
  if (!Usable(area) || !std::isfinite(factor) || !(factor > 0.0)) return false;
  // The middle of the pel, in design units, keeps its place, to within the whole design unit the
  // origin is rounded to.
  const double dx = (px + 0.5) / area.scale.x, dy = (py + 0.5) / area.scale.y;
  return Reframe(original, view.zoom * factor, std::round(dx + factor * (view.originX - dx)),
                 std::round(dy + factor * (view.originY - dy)), area, out);
}

bool PanView(const GraphView& original, const GraphView& view, double dx, double dy,
             const GraphArea& area, GraphView& out) {
  if (!Usable(area)) return false;
  return Reframe(original, view.zoom, view.originX + std::round(dx / area.scale.x),
                 view.originY + std::round(dy / area.scale.y), area, out);
}

bool ViewShowingX(const GraphView& original, const GraphView& view, double x, const GraphArea& area,
                  GraphView& out) {
  if (!Usable(area) || !std::isfinite(x)) return false;
  const double design = view.zoom * x + view.originX;
  std::int32_t unit = 0, pel = 0;
  if (Truncate32(design, unit) && ScaleDesign(unit, area.scale.x, pel) && pel >= 0 &&
      pel < area.cx) {
    out = view;
    return true;
  }
  // The last whole design unit that still has a pel inside the width.
  double last = std::floor((area.cx - 1) / static_cast<double>(area.scale.x));
  while (last > 0 && last * static_cast<double>(area.scale.x) >= area.cx) last -= 1.0;
  const double shift = design < 0 ? std::ceil(-design) : last - std::floor(design);
  return Reframe(original, view.zoom, view.originX + shift, view.originY, area, out);
}

double RoundTo15Digits(double x) {
  char digits[32];
  const auto r =
      std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific, 14);
  double decimal = x;
  std::from_chars(digits, r.ptr, decimal);
  return decimal;
}

bool ViewXAtColumn(const GraphView& view, std::int32_t px, GraphScale scale, double& x) {
  if (!std::isfinite(view.zoom) || view.zoom == 0.0 || !(view.by > 0.0) || !(scale.x > 0.0f))
    return false;
  // The first whole design unit whose pels begin at or right of px: the column's own.
  double unit = std::ceil(px / static_cast<double>(scale.x));
  if ((unit - 1.0) * static_cast<double>(scale.x) >= px) unit -= 1.0;
  if (unit * static_cast<double>(scale.x) < px) unit += 1.0;
  const double at = (unit - view.originX) / view.zoom;
  const double value = view.start + std::round((at - view.start) / view.by) * view.by;
  if (!std::isfinite(value)) return false;
  x = RoundTo15Digits(value);
  return true;
}

bool ViewPel(const GraphView& view, double x, double y, GraphScale scale, std::int32_t& px,
             std::int32_t& py) {
  return plot_detail::PlotCoordinate(view.zoom, x, view.originX, scale.x, px) &&
         plot_detail::PlotCoordinate(view.zoom, y, view.originY, scale.y, py);
}

void DrawViewAxes(GraphSurface& surface, const GraphView& view, const GraphArea& area) {
  const GraphScale s = area.scale;
  std::int32_t ux = 0, uy = 0, px = 0, py = 0;
  const bool vertical =
      Truncate32(view.originX, ux) && ScaleDesign(ux, s.x, px) && px >= 0 && px < area.cx;
  const bool horizontal =
      Truncate32(view.originY, uy) && ScaleDesign(uy, s.y, py) && py >= 0 && py < area.cy;
  if (vertical) {
    surface.Move(px, Scaled(0, s.y));
    surface.Line(px, Scaled(157, s.y));
  }
  if (horizontal) {
    surface.Move(Scaled(0, s.x), py);
    surface.Line(Scaled(200, s.x), py);
  }
  if (!vertical && !horizontal) return;
  surface.SetMarker(gpi::MARKSYM_SOLIDDIAMOND);
  if (vertical) surface.Marker(px, Scaled(149, s.y));
  if (horizontal) surface.Marker(Scaled(193, s.x), py);
  if (vertical) surface.Marker(px, Scaled(4, s.y));
  if (horizontal) surface.Marker(Scaled(4, s.x), py);
}

bool DrawGraphPicture(GraphSurface& surface, const GraphPicture& picture, const GraphArea& area,
                      const std::atomic<bool>* cancelled) {
  surface.SetColor(picture.axesColor);
  DrawViewAxes(surface, picture.view, area);
  const int count = std::clamp(picture.count, 0, kMaxGraphLayers);
  for (int i = 0; i < count; ++i) {
    const GraphLayer& layer = picture.layers[static_cast<std::size_t>(i)];
    surface.SetColor(layer.color);
    if (!PlotLayer(surface, layer, picture.view, area.scale, cancelled)) return false;
  }
  return true;
}
