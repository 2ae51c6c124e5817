#pragma once

// A graph as a scalable picture: the axes, markers and points that a graph window draws, written
// as SVG with one unit to the pel, so that the picture looks as the window does at its own size
// and stays sharp at any other.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/function.h"
#include "graph/plotter.h"
#include "graph/view.h"

struct PictureStyle {
  std::int32_t width = 0, height = 0;  // the window's drawing area in pels
  std::uint32_t background = 0;        // 0xRRGGBB
  std::uint32_t ink = 0;               // axes, markers and points
  std::int32_t markerRadius = 2;       // pels from a diamond's centre to its corners
  // The 0xRRGGBB of each colour index the drawing sets; one not listed draws in ink.
  std::vector<std::pair<std::int32_t, std::uint32_t>> inks;
};

// The SVG document of def's graph, drawn with the same calls and points as the window.
std::string GraphSvg(const GraphSpec& def, GraphScale scale, const PictureStyle& style);
// The same of a window's picture: its view, each function in its colour over those before it.
std::string GraphPictureSvg(const GraphPicture& picture, GraphScale scale,
                            const PictureStyle& style);
