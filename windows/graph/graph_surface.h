#pragma once
// The graph core's surface on a presentation space: the one on which the display's mini-graph
// and the graph windows are drawn. The platform's drawing calls are safe from any thread, so the
// drawing thread may draw through it into a presentation space that a window handed over.

#include <cstddef>

#include "graph/function.h"
#include "graph/plotter.h"
#include "platform/pm.h"

class PsGraphSurface final : public GraphSurface {
 public:
  explicit PsGraphSurface(HPS hps) : hps_(hps) {}
  PsGraphSurface(const PsGraphSurface&) = delete;
  PsGraphSurface& operator=(const PsGraphSurface&) = delete;
  ~PsGraphSurface() override { Flush(); }

  void SetColor(std::int32_t color) override {
    Flush();
    GpiSetColor(hps_, color);
  }
  void Move(std::int32_t x, std::int32_t y) override { At(GpiMove, x, y); }
  void Line(std::int32_t x, std::int32_t y) override { At(GpiLine, x, y); }
  void SetMarker(std::int32_t symbol) override {
    Flush();
    GpiSetMarker(hps_, symbol);
  }
  void Marker(std::int32_t x, std::int32_t y) override { At(GpiMarker, x, y); }
  // Pels wait here and go to the presentation space a batch at a time: one call of the platform
  // for many pels, so that a plot costs little more than its evaluation.
  void SetPel(std::int32_t x, std::int32_t y) override {
    pels_[count_++] = POINTL{x, y};
    if (count_ == kBatch) Flush();
  }

  // Draws the pels that wait; every other call and the end of the surface do it too.
  void Flush() {
    if (count_ > 0) GpiSetPels(hps_, static_cast<LONG>(count_), pels_);
    count_ = 0;
  }

 private:
  static constexpr std::size_t kBatch = 256;

  template <class Gpi>
  void At(Gpi gpi, std::int32_t x, std::int32_t y) {
    Flush();
    const POINTL point{x, y};
    gpi(hps_, &point);
  }

  HPS hps_;
  std::size_t count_ = 0;
  POINTL pels_[kBatch];
};

// What every graph drawing does once its background is filled: axes, markers and points of def
// in yellow, scaled by ScaleX and ScaleY. Any thread; def must outlive the call.
void DrawGraph(HPS hps, const GraphSpec& def);
