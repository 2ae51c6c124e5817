/*
 * Passes the graph core's drawing calls on to the Gpi calls of one presentation space. DrawGraph
 * wraps a handle in such a surface and runs the axes and then the function through it.
 */
#include "shell/graph_surface.h"

#include <type_traits>

#include "shell/layout.h"

// Symbol numbers reach GpiSetMarker unconverted, so the core's and the platform's must agree.
static_assert(gpi::MARKSYM_SOLIDDIAMOND == MARKSYM_SOLIDDIAMOND);
static_assert(std::is_same_v<WindowHandle, HWND>);

void PsGraphSurface::SetColor(std::int32_t color) {
  GpiSetColor(hps_, color);
}

void PsGraphSurface::Move(std::int32_t x, std::int32_t y) {
  const POINTL at{x, y};
  GpiMove(hps_, &at);
}

void PsGraphSurface::Line(std::int32_t x, std::int32_t y) {
  const POINTL to{x, y};
  GpiLine(hps_, &to);
}

void PsGraphSurface::SetMarker(std::int32_t symbol) {
  GpiSetMarker(hps_, symbol);
}

void PsGraphSurface::Marker(std::int32_t x, std::int32_t y) {
  const POINTL at{x, y};
  GpiMarker(hps_, &at);
}

void PsGraphSurface::SetPel(std::int32_t x, std::int32_t y) {
  const POINTL at{x, y};
  GpiSetPel(hps_, &at);
}

void DrawGraph(HPS hps, const GraphSpec& def) {
  PsGraphSurface surface(hps);
  const GraphScale scale{ScaleX, ScaleY};
  surface.SetColor(CLR_YELLOW);
  DrawGraphAxes(surface, scale);
  PlotFunction(surface, def, scale);
}
