/*
 * Turns design units into pixels with two factors that SetScaleFactors must set first; until then
 * both are 1.
 */
#include "shell/layout.h"

float ScaleX = 1.0f;
float ScaleY = 1.0f;

void SetScaleFactors(std::int32_t cxScreen, std::int32_t cyScreen) {
  ScaleX = static_cast<float>(cxScreen) / 640.0f;
  ScaleY = static_cast<float>(cyScreen) / 480.0f;
}

namespace {
// The cast drops the fraction: 85 at a factor of 1.25 is 106.25 and gives 106.
std::int32_t Scale(double design, float factor) {
  return static_cast<std::int32_t>(static_cast<long double>(design) *
                                   static_cast<long double>(factor));
}
}  // namespace

std::int32_t ScaleToX(double design) {
  return Scale(design, ScaleX);
}
std::int32_t ScaleToY(double design) {
  return Scale(design, ScaleY);
}

PixelRect ScaleRect(const DesignRect& r) {
  return {ScaleToX(r.x), ScaleToY(r.y), ScaleToX(r.cx), ScaleToY(r.cy)};
}
