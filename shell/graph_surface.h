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

  void SetColor(std::int32_t color) override { GpiSetColor(hps_, color); }
  void Move(std::int32_t x, std::int32_t y) override { At(GpiMove, x, y); }
  void Line(std::int32_t x, std::int32_t y) override { At(GpiLine, x, y); }
  void SetMarker(std::int32_t symbol) override { GpiSetMarker(hps_, symbol); }
  void Marker(std::int32_t x, std::int32_t y) override { At(GpiMarker, x, y); }
  void SetPel(std::int32_t x, std::int32_t y) override { At(GpiSetPel, x, y); }

 private:
  template <class Gpi>
  void At(Gpi gpi, std::int32_t x, std::int32_t y) {
    const POINTL point{x, y};
    gpi(hps_, &point);
  }

  HPS hps_;
};

// What every graph drawing does once its background is filled: axes, markers and points of def
// in yellow, scaled by ScaleX and ScaleY. Any thread; def must outlive the call.
void DrawGraph(HPS hps, const GraphSpec& def);
