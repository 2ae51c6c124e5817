#pragma once
// The one layout rule: every position and size is written in design units of a 640 x 480 screen
// and multiplied by the screen's scale factors when a window is created. x and widths follow
// ScaleX, y and heights ScaleY, the fraction dropped; y counts upward from the parent's bottom.

#include <cstdint>

// Screen width / 640 and screen height / 480, kept as 32-bit floats. Written once by start-up
// before any other thread exists, read-only afterwards.
extern float ScaleX;
extern float ScaleY;

// Computes the two factors from the screen size in pixels (the quotient is taken in float, as
// the factors are stored).
void SetScaleFactors(std::int32_t cxScreen, std::int32_t cyScreen);

// A design value times the factor in extended precision, truncated toward zero.
std::int32_t ScaleToX(double design);
std::int32_t ScaleToY(double design);

struct DesignRect {
  double x, y, cx, cy;
};

struct PixelRect {
  std::int32_t x, y, cx, cy;
  bool operator==(const PixelRect&) const = default;
};

PixelRect ScaleRect(const DesignRect& r);
