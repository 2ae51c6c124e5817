/*
 * Turns each drawing call into one entry at the end of a public list, in call order, so tests can
 * compare whole drawings.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/plotter.h"

using Point = std::pair<int, int>;

// Remembers what was drawn, as text for the strokes and as points for the pels.
class RecordingSurface : public GraphSurface {
 public:
  // Tests match these strings exactly, as in "color 6" or "move 176,0", so the wording and spacing
  // must stay.
  std::vector<std::string> strokes;
  // Repeated pels are kept; their order relative to the strokes is not recorded.
  std::vector<Point> pels;

  void SetColor(std::int32_t c) override { Add("color", c); }
  void Move(std::int32_t x, std::int32_t y) override { Add("move", x, y); }
  void Line(std::int32_t x, std::int32_t y) override { Add("line", x, y); }
  void SetMarker(std::int32_t s) override { Add("marker symbol", s); }
  void Marker(std::int32_t x, std::int32_t y) override { Add("marker", x, y); }
  void SetPel(std::int32_t x, std::int32_t y) override { pels.emplace_back(x, y); }

 private:
  void Add(const char* what, int a) {
    strokes.push_back(std::string(what) + " " + std::to_string(a));
  }
  void Add(const char* what, int a, int b) {
    strokes.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b));
  }
};
