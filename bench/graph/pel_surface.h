#pragma once

// The graph benchmarks' surfaces: the plotter's pels are what they measure, so lines and markers
// go nowhere.

#include <cstdint>

#include "graph/plotter.h"

namespace bench {

class PelSurface : public GraphSurface {
 public:
  void SetColor(std::int32_t) override {}
  void Move(std::int32_t, std::int32_t) override {}
  void Line(std::int32_t, std::int32_t) override {}
  void SetMarker(std::int32_t) override {}
  void Marker(std::int32_t, std::int32_t) override {}
};

}  // namespace bench
