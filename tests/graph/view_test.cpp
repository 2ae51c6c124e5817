// Views of a graph: the definition's own view draws what the plotter draws, the wheel zooms about
// the pointer, a drag moves the origin, and every moved view keeps its points on the original's
// grid, one at most per pel column.
#include "graph/view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "graph/evaluator.h"
#include "tests/graph/definition.h"
#include "tests/graph/recording_surface.h"

namespace {

constexpr std::int32_t kYellow = 6;
// A graph window's client at 1024 x 768.
const GraphArea kArea{320, 251, {1.6f, 1.6f}};

GraphPicture PictureOf(const GraphSpec& def, const GraphView& view) {
  GraphPicture picture;
  picture.view = view;
  picture.axesColor = kYellow;
  picture.layers[0] = GraphLayer{def.compiledForm, kYellow};
  picture.count = 1;
  return picture;
}

RecordingSurface Drawn(const GraphPicture& picture, const GraphArea& area = kArea) {
  RecordingSurface surface;
  EXPECT_TRUE(DrawGraphPicture(surface, picture, area));
  return surface;
}

// x under the middle of pel column px, as the zoom keeps it.
double XUnder(const GraphView& v, double px, float scale) {
  return ((px + 0.5) / scale - v.originX) / v.zoom;
}

TEST(GraphView, TheDefinitionsOwnViewIsThePlottersPicture) {
  const struct {
    GraphSpec def;
    GraphArea area;
  } cases[] = {
      {Definition("X^2", -10, 10, 0.5, 1), kArea},
      {Definition("3.5*SIN(2*X)", -100, 100, 0.01, 2), {400, 300, {2.0f, 2.25f}}},
      {Definition("X+0.5", -2, 2, 1, -1), {200, 157, {1.0f, 1.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GetGraphText(c.def.functionText));
    RecordingSurface expected;
    expected.SetColor(kYellow);
    DrawGraphAxes(expected, c.area.scale);
    expected.SetColor(kYellow);
    PlotFunction(expected, c.def, c.area.scale);
    const RecordingSurface drawn = Drawn(PictureOf(c.def, DefinitionView(c.def)), c.area);
    EXPECT_EQ(drawn.strokes, expected.strokes);
    EXPECT_EQ(drawn.pels, expected.pels);
  }
}

TEST(GraphView, TheWheelZoomsAboutThePointerAndScalesTheStep) {
  const GraphSpec def = Definition("X^2", -10, 10, 2, 1);
  const GraphView original = DefinitionView(def);
  GraphView in;
  ASSERT_TRUE(ZoomView(original, original, kWheelZoomStep, 200, 100, kArea, in));
  EXPECT_DOUBLE_EQ(in.zoom, 1.25);
  // The point under the pointer stays, to within the whole design unit of the origin.
  const double sx = kArea.scale.x;
  EXPECT_NEAR(XUnder(in, 200, kArea.scale.x), XUnder(original, 200, kArea.scale.x), 0.5 / 1.25);
  EXPECT_NEAR((100.5 / sx - in.originY) / in.zoom, (100.5 / sx - 78.0), 0.5 / 1.25);
  // By times the view's scale; the whole width, its first point on the original's grid.
  EXPECT_DOUBLE_EQ(in.by, 1.6);
  const double left = -in.originX / in.zoom, right = (320 / sx - in.originX) / in.zoom;
  EXPECT_GE(in.start, left);
  EXPECT_LT(in.start - in.by, left);
  EXPECT_NEAR(std::remainder(in.start - def.start, in.by), 0.0, 1e-9);
  EXPECT_LE(in.end, right);
  EXPECT_GT(in.end + in.by, right);
  EXPECT_NEAR(std::remainder(in.end - def.start, in.by), 0.0, 1e-9);

  // Out again at the same pel: the original's zoom, origin and step.
  GraphView back;
  ASSERT_TRUE(ZoomView(original, in, 1 / kWheelZoomStep, 200, 100, kArea, back));
  EXPECT_NEAR(back.zoom, 1.0, 1e-15);
  EXPECT_EQ(back.originX, 100.0);
  EXPECT_EQ(back.originY, 78.0);
  EXPECT_NEAR(back.by, 2.0, 1e-12);
}

TEST(GraphView, AMovedViewHasAtMostOnePointAColumn) {
  // A million points in the original; each view has no more points than the window has columns.
  const GraphSpec def = Definition("X", -100, 100, 0.0002, 1);
  const GraphView original = DefinitionView(def);
  GraphView v = original;
  for (int notch = 0; notch < 12; ++notch) {
    ASSERT_TRUE(
        ZoomView(original, v, notch < 6 ? kWheelZoomStep : 1 / kWheelZoomStep, 50, 50, kArea, v));
    EXPECT_GE(v.by * kArea.scale.x * std::fabs(v.zoom), 1.0 - 1e-12) << notch;
    // A short number for the dialog: 1, 2, 2.5 or 5 times a power of ten.
    const double mantissa = v.by / std::pow(10.0, std::floor(std::log10(v.by)));
    EXPECT_TRUE(std::set<double>({1.0, 2.0, 2.5, 5.0}).count(std::round(mantissa * 10) / 10))
        << v.by;
    EXPECT_LE(Drawn(PictureOf(def, v)).pels.size(), static_cast<std::size_t>(kArea.cx) + 1);
  }
}

TEST(GraphView, ADragMovesTheOriginAndTheAxesWithIt) {
  const GraphSpec def = Definition("X", -10, 10, 1, 1);
  const GraphView original = DefinitionView(def);
  GraphView moved;
  // 16 and -8 pels at a scale of 1.6: ten design units right, five down (a float's 1.6 is a
  // little more, so a pel count divided by it is a little less than the design units).
  ASSERT_TRUE(PanView(original, original, 16, -8, kArea, moved));
  EXPECT_DOUBLE_EQ(moved.originX, 110.0);
  EXPECT_DOUBLE_EQ(moved.originY, 73.0);
  EXPECT_DOUBLE_EQ(moved.zoom, 1.0);
  EXPECT_DOUBLE_EQ(moved.start, -110.0);  // the window's left edge, on the grid of step 1
  EXPECT_EQ(
      Drawn(PictureOf(def, moved)).strokes,
      (std::vector<std::string>{"color 6", "move 176,0", "line 176,251", "move 0,116",
                                "line 320,116", "marker symbol 7", "marker 176,238",
                                "marker 308,116", "marker 176,6", "marker 6,116", "color 6"}));
  // Each point of the original lands ten design units right and five down.
  for (double x = -10; x <= 10; x += 1) {
    std::int32_t px0, py0, px1, py1;
    ASSERT_TRUE(ViewPel(original, x, x, kArea.scale, px0, py0));
    ASSERT_TRUE(ViewPel(moved, x, x, kArea.scale, px1, py1));
    EXPECT_EQ(px1 - px0, 16) << x;
    EXPECT_EQ(py1 - py0, -8) << x;
  }

  // Out of view, an axis is left out; with both out, no stroke at all.
  const struct {
    double dx, dy;
    std::vector<std::string> strokes;
  } cases[] = {
      {-170,
       0,
       {"color 6", "move 0,124", "line 320,124", "marker symbol 7", "marker 308,124",
        "marker 6,124", "color 6"}},
      {0,
       130,
       {"color 6", "move 160,0", "line 160,251", "marker symbol 7", "marker 160,238",
        "marker 160,6", "color 6"}},
      {400, -400, {"color 6", "color 6"}},
  };
  for (const auto& c : cases) {
    GraphView v;
    ASSERT_TRUE(PanView(original, original, c.dx, c.dy, kArea, v));
    EXPECT_EQ(Drawn(PictureOf(def, v)).strokes, c.strokes) << c.dx << " " << c.dy;
  }
}

TEST(GraphView, ViewsThatCanNotBeDrawnAreRefused) {
  GraphView out;
  const GraphView flat = DefinitionView(Definition("X", -10, 10, 1, 0));
  EXPECT_FALSE(ZoomView(flat, flat, kWheelZoomStep, 10, 10, kArea, out));
  EXPECT_FALSE(PanView(flat, flat, 10, 10, kArea, out));
  // Deep in, the wheel stops while neighbouring points still differ in the readout's digits;
  // far out, before the numbers overflow.
  const GraphView original = DefinitionView(Definition("X", 0.5, 10, 1, 1));
  for (const double factor : {kWheelZoomStep, 1 / kWheelZoomStep}) {
    GraphView v = original;
    int notches = 0;
    while (ZoomView(original, v, factor, 170, 125, kArea, v)) ASSERT_LT(++notches, 5000);
    EXPECT_GT(notches, 50);
    EXPECT_TRUE(std::isfinite(v.start) && std::isfinite(v.end) && std::isfinite(v.by));
    EXPECT_GT(v.by, std::fabs(v.end) * 1e-13);
    EXPECT_GT(v.start + v.by, v.start);
  }
}

TEST(GraphView, ThePointerColumnsXIsOnTheGrid) {
  const struct {
    GraphView view;
    std::int32_t px;
    double x;
  } cases[] = {
      // at 1.6 pels a design unit: column 176 is unit 110, 177 is 111, 178 belongs to none and
      // takes the next
      {DefinitionView(Definition("X", -10, 10, 0.5, 1)), 176, 10.0},
      {DefinitionView(Definition("X", -10, 10, 0.5, 1)), 177, 11.0},
      {DefinitionView(Definition("X", -10, 10, 0.5, 1)), 178, 12.0},
      {DefinitionView(Definition("X", -10, 10, 0.5, 1)), 0, -100.0},
      // a coarse step: the nearest x it plots
      {DefinitionView(Definition("X", -10, 10, 3, 1)), 176, 11.0},
      {DefinitionView(Definition("X", -10, 10, 0.5, 4)), 176, 2.5},
      {DefinitionView(Definition("X", -10, 10, 0.5, -1)), 176, -10.0},
      // -10 + 114 * 0.1 is 1.4000000000000004 in binary: the grid's point is 1.4
      {DefinitionView(Definition("X", -10, 10, 0.1, 10)), 181, 1.4},
      {DefinitionView(Definition("X", -10.1, 10, 0.3, 1)), 177, 10.9},
  };
  for (const auto& c : cases) {
    double x = 0;
    ASSERT_TRUE(ViewXAtColumn(c.view, c.px, kArea.scale, x)) << c.px;
    EXPECT_DOUBLE_EQ(x, c.x) << c.px;
  }
  double x = 0;
  EXPECT_FALSE(ViewXAtColumn(DefinitionView(Definition("X", -10, 10, 1, 0)), 10, kArea.scale, x));
  EXPECT_EQ(RoundTo15Digits(0.1 + 0.2), 0.3);
  EXPECT_EQ(RoundTo15Digits(-1e-300 / 3), -3.33333333333333e-301);
}

TEST(GraphView, ACursorPastAnEdgeMovesTheViewJustEnough) {
  const GraphView original = DefinitionView(Definition("X", -10, 10, 1, 1));
  GraphView v;
  ASSERT_TRUE(ViewShowingX(original, original, 50, kArea, v));
  EXPECT_EQ(v, original);  // in view already
  ASSERT_TRUE(ViewShowingX(original, original, 150, kArea, v));
  std::int32_t px, py;
  ASSERT_TRUE(ViewPel(v, 150, 0, kArea.scale, px, py));
  EXPECT_EQ(px, kArea.cx - 2);  // the last whole design unit of the width
  ASSERT_TRUE(ViewShowingX(original, original, -150, kArea, v));
  ASSERT_TRUE(ViewPel(v, -150, 0, kArea.scale, px, py));
  EXPECT_EQ(px, 0);
}

TEST(GraphView, ACancelledDrawingStopsAtOnce) {
  const GraphSpec def = Definition("X", -100, 100, 0.0002, 1);
  std::atomic<bool> cancelled{true};
  RecordingSurface surface;
  EXPECT_FALSE(DrawGraphPicture(surface, PictureOf(def, DefinitionView(def)), kArea, &cancelled));
  EXPECT_TRUE(surface.pels.empty());
  cancelled = false;
  EXPECT_TRUE(DrawGraphPicture(surface, PictureOf(def, DefinitionView(def)), kArea, &cancelled));
  EXPECT_EQ(static_cast<long>(surface.pels.size()), kMaxPlotPoints);
}

}  // namespace
