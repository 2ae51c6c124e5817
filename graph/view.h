#pragma once

// What a graph window shows while the user explores it: a view of the function's plane (where its
// origin lies, the zoom, the x values plotted), the views the wheel, a drag and the cursor keys
// lead to, and the picture of up to kMaxGraphLayers functions drawn in it. The mapping is the
// plotter's: whole design units first (zoom times the value, plus the origin), then pels.

#include <array>
#include <atomic>
#include <cstdint>

#include "graph/function.h"
#include "graph/plotter.h"

struct GraphView {
  double zoom = 1.0;       // design units per unit of x and of y
  double originX = 100.0;  // the design point of x = 0, y = 0
  double originY = 78.0;
  double start = 0.0;  // the x values plotted: start, start + by, ... while <= end
  double end = 0.0;
  double by = 0.0;
  bool operator==(const GraphView&) const = default;
};

// Where a definition's graph lies with its origin at design point (originX, originY): its zoom
// and its own domain. At (100, 78) it is the picture PlotFunction draws, pel for pel.
GraphView DefinitionView(const GraphSpec& def, double originX = 100.0, double originY = 78.0);

// A view that can be drawn: finite numbers, a zoom other than 0, a domain with at least one x
// and a step that moves x, at most kMaxPlotPoints points. What a state file brings back is
// checked with it.
bool SoundView(const GraphView& view);

// The pels a view is shown in.
struct GraphArea {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  GraphScale scale;
};

// Each notch of the wheel zooms by this much, in and out.
inline constexpr double kWheelZoomStep = 1.25;

// A view moved away from `original` (the window's definition) shows the x values of its whole
// width: from the first one at or right of its left edge to the last one left of its right edge,
// each the original's start plus a whole number of steps, so that the points stay put while the
// view is dragged. Its step is the original's By times the view's scale (the original's zoom over
// the view's), but never less than one pel column, so never more points than columns: then the
// least of 1, 2, 2.5 and 5 times a power of ten above a column's width. Each returns false, and
// leaves `out` alone, where the new view could not be drawn: a zoom of 0 or one so deep that a
// pel no longer moves x, or so far out that its numbers overflow.
//
// The view zoomed by `factor` about the pel (px, py): the point under it stays there.
bool ZoomView(const GraphView& original, const GraphView& view, double factor, std::int32_t px,
              std::int32_t py, const GraphArea& area, GraphView& out);
// The view dragged by (dx, dy) pels, y upwards.
bool PanView(const GraphView& original, const GraphView& view, double dx, double dy,
             const GraphArea& area, GraphView& out);
// The view moved sideways just far enough to show x (a cursor stepped past an edge).
bool ViewShowingX(const GraphView& original, const GraphView& view, double x, const GraphArea& area,
                  GraphView& out);

// The x value of the pel column px that the view plots, or would plot there (the nearest on its
// grid start + k * by, to 15 digits); false where a column has no x (a zoom of 0).
bool ViewXAtColumn(const GraphView& view, std::int32_t px, GraphScale scale, double& x);
// x to 15 significant digits. The grid is Start plus whole steps of By, both typed as decimals:
// its points are the decimals they add up to, not the binary sums a unit in the sixteenth digit
// off (0.1 + 0.2 is 0.3 here), and deeper than 15 digits no view goes.
double RoundTo15Digits(double x);

// The pel where the point (x, y) lands, as the plot puts it; false where it has no pel.
bool ViewPel(const GraphView& view, double x, double y, GraphScale scale, std::int32_t& px,
             std::int32_t& py);

// The axes through the view's origin, each with its two diamonds, in the surface's current
// colour; an axis that lies outside the area is left out. For the origin at (100, 78) this is
// DrawGraphAxes.
void DrawViewAxes(GraphSurface& surface, const GraphView& view, const GraphArea& area);

// One function of a picture: its compiled form and its colour (a platform colour index).
struct GraphLayer {
  GraphText form = {};
  std::int32_t color = 0;
};
inline constexpr int kMaxGraphLayers = 4;

struct GraphPicture {
  GraphView view;
  std::array<GraphLayer, kMaxGraphLayers> layers = {};
  int count = 0;
  std::int32_t axesColor = 0;
};

// The axes, then each layer's points over those before it. A set `cancelled` (looked at before
// each block of points) ends the drawing where it is; the result is then false.
bool DrawGraphPicture(GraphSurface& surface, const GraphPicture& picture, const GraphArea& area,
                      const std::atomic<bool>* cancelled = nullptr);
