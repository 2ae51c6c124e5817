#include "graph/plotter.h"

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
