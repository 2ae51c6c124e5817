#include "graph/plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/graph/definition.h"
#include "tests/graph/recording_surface.h"

namespace {

TEST(DrawGraphAxes, AxesAndDiamondsScaled) {
  const struct {
    GraphScale scale;
    std::vector<std::string> strokes;
  } cases[] = {
      {{1.0f, 1.0f},
       {"move 100,0", "line 100,157", "move 0,78", "line 200,78", "marker symbol 7",
        "marker 100,149", "marker 193,78", "marker 100,4", "marker 4,78"}},
      {{1.6f, 1024.0f / 480.0f},  // 1024 x 1024
       {"move 160,0", "line 160,334", "move 0,166", "line 320,166", "marker symbol 7",
        "marker 160,317", "marker 308,166", "marker 160,8", "marker 6,166"}},
      // 1280 x 800: 78 times 800/480 as a float lies just below 130, and the product is
      // truncated as it stands, not first rounded to a float
      {{2.0f, 800.0f / 480.0f},
       {"move 200,0", "line 200,261", "move 0,129", "line 400,129", "marker symbol 7",
        "marker 200,248", "marker 386,129", "marker 200,6", "marker 8,129"}},
  };
  for (const auto& c : cases) {
    RecordingSurface surface;
    DrawGraphAxes(surface, c.scale);
    EXPECT_EQ(surface.strokes, c.strokes) << c.scale.x;
    EXPECT_TRUE(surface.pels.empty());
  }
}

std::vector<Point> Plot(const GraphSpec& def, GraphScale scale = {}) {
  RecordingSurface surface;
  PlotFunction(surface, def, scale);
  EXPECT_TRUE(surface.strokes.empty());
  return surface.pels;
}

TEST(PlotFunction, DiagonalOfX) {
  const auto pels = Plot(Definition("X", -100, 100, 1, 1));
  ASSERT_EQ(pels.size(), 201u);
  for (int i = 0; i <= 200; ++i) EXPECT_EQ(pels[i], Point(i, i - 22)) << i;  // through (100, 78)
}

TEST(PlotFunction, ZoomScalesAndMirrors) {
  const struct {
    const char* typed;
    double zoom;
    std::vector<Point> pels;
  } cases[] = {
      {"X", 2, {{96, 74}, {98, 76}, {100, 78}, {102, 80}, {104, 82}}},
      {"X*X", 2, {{96, 86}, {98, 80}, {100, 78}, {102, 80}, {104, 86}}},
      {"X*X", 0, {{100, 78}, {100, 78}, {100, 78}, {100, 78}, {100, 78}}},
      {"X*X", -1, {{102, 74}, {101, 77}, {100, 78}, {99, 77}, {98, 74}}},
      {"X+0.5", -1, {{102, 79}, {101, 78}, {100, 77}, {99, 76}, {98, 75}}},
      // truncation goes toward zero, also below the surface
      {"X-80.5", 1, {{98, -4}, {99, -3}, {100, -2}, {101, -1}, {102, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Plot(Definition(c.typed, -2, 2, 1, c.zoom)), c.pels) << c.typed << " zoom " << c.zoom;
  }
}

TEST(PlotFunction, DesignUnitIsTruncatedBeforeScaling) {
  const struct {
    double start, end, by;
    GraphScale scale;
    std::vector<Point> pels;
  } cases[] = {
      // 0.3 and 0.9 both fall in design unit 100, which is pel 160 at a scale of 1.6.
      {0.3, 0.9, 0.6, {1.6f, 1.6f}, {{160, 124}, {160, 124}}},
      // the product of design unit and factor is truncated whole: 78 * (800 / 480 as a float)
      // is 129.99999...
      {0.0, 0.0, 1.0, {2.0f, 800.0f / 480.0f}, {{200, 129}}},
      // and the design unit is taken whole, also beyond what a float holds exactly
      {16777117.0, 16777117.0, 1.0, {1.0f, 1.0f}, {{16777217, 78}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Plot(Definition("0", c.start, c.end, c.by, 1), c.scale), c.pels) << c.start;
  }
}

TEST(PlotFunction, PointsWithoutCoordinatesAreLeftOut) {
  const struct {
    const char* typed;
    double start, end, by;
    std::vector<Point> pels;
  } cases[] = {
      // the largest double (a pole of the power) has no 32-bit coordinate
      {"0^X", -2, 2, 1, {{100, 79}, {101, 78}, {102, 78}}},
      // infinity at 1 and 2, NaN at 1
      {"10^(300*X)*10^(300*X)", 0, 2, 1, {{100, 79}}},
      {"10^(300*X)*10^(300*X)-10^(300*X)*10^(300*X)", 0, 1, 1, {{100, 78}}},
      // x beyond 32 bits, then back within them
      {"1", -1e10, 2e10, 1e10, {{100, 79}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Plot(Definition(c.typed, c.start, c.end, c.by, 1)), c.pels) << c.typed;
}

TEST(PlotFunction, StepAndDomainEdges) {
  // x accumulates: 0.1 added ten times stays below 1.0, so the eleventh point is drawn as well.
  EXPECT_EQ(Plot(Definition("X", 0, 1, 0.1, 10)).size(), 11u);
  // a step that no longer moves x gives one point, not an endless loop
  EXPECT_EQ(Plot(Definition("X", 1, 2, 1e-20, 1)).size(), 1u);
  // a step that moves x too little to reach the end stops at the bound
  EXPECT_EQ(static_cast<long>(Plot(Definition("X", 0, 1, 1e-300, 1)).size()), kMaxPlotPoints);
  // no point when the domain is empty or not a number
  EXPECT_TRUE(Plot(Definition("X", 1, 0, 1, 1)).empty());
  EXPECT_TRUE(Plot(Definition("X", std::nan(""), 1, 1, 1)).empty());
  // an empty form plots y = 0
  EXPECT_EQ(Plot(Definition("", 0, 1, 1, 1)), (std::vector<Point>{{100, 78}, {101, 78}}));
}

// Counts the pels a plot draws. With zoom 0 every point lands on the origin, so each x the loop
// takes is drawn.
class CountingSurface : public GraphSurface {
 public:
  long long pels = 0;
  void SetColor(std::int32_t) override {}
  void Move(std::int32_t, std::int32_t) override {}
  void Line(std::int32_t, std::int32_t) override {}
  void SetMarker(std::int32_t) override {}
  void Marker(std::int32_t, std::int32_t) override {}
  void SetPel(std::int32_t, std::int32_t) override { ++pels; }
};

long long Drawn(double start, double end, double by) {
  CountingSurface surface;
  PlotFunction(surface, Definition("1", start, end, by, 0), {});
  return surface.pels;
}

constexpr long long kCountLimit = 1'000'000'000;

TEST(CountPlotPoints, CountsWhatThePlotDraws) {
  const struct {
    double start, end, by;
  } cases[] = {
      {0, 1, 0.1},  // 11: the sum stays below 1.0
      {-10, 10, 1.0 / 3},
      {-3, 5, 0.37},
      {1, 2, 1e-20},                // the step no longer moves x: one point
      {-1e300, 1e300, 1},           // likewise
      {-5, -1, 1e-5},               // negative x only
      {-1e-3, 1e-3, 3e-9},          // across zero, through ever finer spacings and out again
      {0.5, 1e6, 1.7},              // across many spacings
      {0x1p52, 0x1p52 + 1e5, 0.5},  // a step of half a spacing
      {0x1p52, 0x1p52 + 4e5, 1.5},  // one and a half: rounded to even
      {-0x1p53, -0x1p53 + 3e5, 1.5},
      {-1e-308, 1e-308, 1e-313},  // the tiniest doubles
      {5, 5, 1},                  // one point
      {5, 4, 1},                  // none
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountPlotPoints(c.start, c.end, c.by, kCountLimit), Drawn(c.start, c.end, c.by))
        << c.start << " " << c.end << " " << c.by;
  // Domains and steps of every size, some of them halfway between spacings.
  std::mt19937_64 random(22);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    const double start = std::ldexp(uniform(random) - 0.5, static_cast<int>(uniform(random) * 12));
    const double length = std::exp(uniform(random) * 12 - 8);
    double by = length / std::exp(uniform(random) * 10);
    if (i % 3 == 0) by = std::ldexp(std::round(std::ldexp(by, 24)) + 0.5, -24);
    EXPECT_EQ(CountPlotPoints(start, start + length, by, kCountLimit),
              Drawn(start, start + length, by))
        << std::hexfloat << start << " " << start + length << " " << by;
  }
}

TEST(CountPlotPoints, LargeCountsAtOnceAndMoreThanTheLimit) {
  const struct {
    double start, end, by;
    long long points;
  } cases[] = {
      // Rounding loses one of the nominal 20,000,001.
      {-100, 100, 0.00001, 20'000'000},   {0, 20'000'000, 1, 20'000'001},
      {-1, 1, 1e-7, 20'000'001},          {0, 1, 1e-300, kCountLimit + 1},
      {-1e6, 1e6, 1e-4, kCountLimit + 1}, {0, 1e308, 1e-308, kCountLimit + 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountPlotPoints(c.start, c.end, c.by, kCountLimit), c.points)
        << c.start << " " << c.end << " " << c.by;
  // The loop itself, for the largest of them.
  long long n = 0;
  for (double x = -100; x <= 100; x = 0.00001 + x) ++n;
  EXPECT_EQ(n, 20'000'000);
  EXPECT_EQ(CountPlotPoints(0, 20'000'000, 1, 1'000'000), 1'000'001);
}

}  // namespace
