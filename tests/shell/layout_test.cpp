/*
 * Checks the scale factors, taken against a 640 by 480 design, and the truncation of scaled
 * coordinates to whole pels. Each case sets the factors first, because the scaling functions read
 * them as shared state.
 */
#include "shell/layout.h"

#include <gtest/gtest.h>

namespace {

class Layout : public testing::Test {
 protected:
  // The factors outlive a test, so the design size is put back for whatever runs next.
  void TearDown() override { SetScaleFactors(640, 480); }
};

TEST_F(Layout, FactorsAreFloatQuotientsOfTheScreenSize) {
  SetScaleFactors(640, 480);
  EXPECT_EQ(ScaleX, 1.0f);
  EXPECT_EQ(ScaleY, 1.0f);
  SetScaleFactors(1280, 1024);
  EXPECT_EQ(ScaleX, 2.0f);
  EXPECT_EQ(ScaleY, 1024.0f / 480.0f);
}

TEST_F(Layout, ScalingDropsTheFraction) {
  struct Case {
    int cx, cy;
    double design;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {800, 600, 170, 212, 212},  // 212.5
      {800, 600, 15, 18, 18},     // 18.75
      {800, 600, 297, 371, 371},  // 371.25
      {800, 600, 450, 562, 562},  // 562.5
      // The float nearest 1024 / 480 lies just above it: 450 gives 960, not 959.
      {1280, 1024, 450, 900, 960},
      {1280, 1024, 15, 30, 32},
      {1024, 768, 257, 411, 411},  // 411.2
  };
  // At 800x600 both factors are 1.25: 170 becomes 212.5 and is cut to 212, where rounding would
  // give 213.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " " << c.design);
    SetScaleFactors(c.cx, c.cy);
    EXPECT_EQ(ScaleToX(c.design), c.x);
    EXPECT_EQ(ScaleToY(c.design), c.y);
  }
}

}  // namespace
