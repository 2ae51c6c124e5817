#pragma once
// The graph core's surface on a presentation space: the one on which the display's mini-graph
// and the graph windows are drawn. It holds nothing but the handle, and the platform's drawing
// calls are safe from any thread, so the drawing thread may draw through it into a presentation
// space that a window handed over.

#include "graph/function.h"
#include "graph/plotter.h"
#include "platform/pm.h"

class PsGraphSurface final : public GraphSurface {
 public:
  explicit PsGraphSurface(HPS hps) : hps_(hps) {}

  void SetColor(std::int32_t color) override;
  void Move(std::int32_t x, std::int32_t y) override;
  void Line(std::int32_t x, std::int32_t y) override;
  void SetMarker(std::int32_t symbol) override;
  void Marker(std::int32_t x, std::int32_t y) override;
  void SetPel(std::int32_t x, std::int32_t y) override;

 private:
  HPS hps_;
};

// What every graph drawing does once its background is filled: axes, markers and points of def
// in yellow, scaled by ScaleX and ScaleY. Any thread; def must outlive the call.
void DrawGraph(HPS hps, const GraphSpec& def);
