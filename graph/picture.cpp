#include "graph/picture.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

// Records the drawing in SVG. Surface coordinates count pels from the bottom left; the pel (x, y)
// is the unit square whose top left corner is (x, height - 1 - y) in SVG's downward units, and
// lines and markers run through pel centres as the window's do.
class SvgSurface final : public GraphSurface {
 public:
  explicit SvgSurface(const PictureStyle& style) : style_(style) {}

  void SetColor(std::int32_t color) override { color_ = color; }
  void Move(std::int32_t x, std::int32_t y) override {
    x_ = x;
    y_ = y;
  }
  void Line(std::int32_t x, std::int32_t y) override {
    ShapeColour();
    shapes_ += "<line x1=\"" + Centre(x_) + "\" y1=\"" + Centre(Down(y_)) + "\" x2=\"" + Centre(x) +
               "\" y2=\"" + Centre(Down(y)) + "\"/>\n";
    Move(x, y);
  }
  void SetMarker(std::int32_t symbol) override { marker_ = symbol; }
  void Marker(std::int32_t x, std::int32_t y) override {
    if (marker_ != gpi::MARKSYM_SOLIDDIAMOND) return;
    ShapeColour();
    const double cx = x + 0.5, cy = Down(y) + 0.5, r = style_.markerRadius;
    shapes_ += "<polygon points=\"" + Number(cx) + "," + Number(cy - r) + " " + Number(cx + r) +
               "," + Number(cy) + " " + Number(cx) + "," + Number(cy + r) + " " + Number(cx - r) +
               "," + Number(cy) + "\"/>\n";
  }
  void SetPel(std::int32_t x, std::int32_t y) override {
    if (x < 0 || y < 0 || x >= style_.width || y >= style_.height) return;  // clipped, as there
    if (points_.empty() || points_.back().first != color_) points_.emplace_back(color_, Pels());
    points_.back().second.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(Down(y)))
                                        << 32 |
                                    static_cast<std::uint32_t>(x));
  }

  std::string Document() {
    std::size_t count = 0;
    for (auto& [color, pels] : points_) {
      // Many points of a plot fall on one pel: each pel is written once in each colour.
      std::sort(pels.begin(), pels.end());
      pels.erase(std::unique(pels.begin(), pels.end()), pels.end());
      count += pels.size();
    }
    const std::string w = std::to_string(style_.width), h = std::to_string(style_.height);
    const std::string shapeInk = Colour(Rgb(shapeColor_));
    std::string out;
    out.reserve(shapes_.size() + count * 40 + 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w +
           "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + Colour(style_.background) +
           "\"/>\n";
    out += "<g stroke=\"" + shapeInk + "\" stroke-width=\"1\" fill=\"" + shapeInk +
           "\" stroke-linecap=\"square\">\n";
    out += shapes_;
    out += "</g>\n";
    // Each function's points over those drawn before them, as in the window.
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const std::string id = i == 0 ? "points" : "points-" + std::to_string(i + 1);
      out += "<g id=\"" + id + "\" fill=\"" + Colour(Rgb(points_[i].first)) + "\">\n";
      for (const std::uint64_t p : points_[i].second) {
        out += "<rect x=\"" + std::to_string(p & 0xffffffffu) + "\" y=\"" +
               std::to_string(p >> 32) + "\" width=\"1\" height=\"1\"/>\n";
      }
      out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
  }

 private:
  std::int32_t Down(std::int32_t y) const { return style_.height - 1 - y; }
  static std::string Centre(std::int32_t v) { return Number(v + 0.5); }
  static std::string Number(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  }
  static std::string Colour(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
    return buf;
  }

  using Pels = std::vector<std::uint64_t>;

  // The axes and their diamonds are drawn in one colour, the first they are drawn in.
  void ShapeColour() {
    if (shapes_.empty()) shapeColor_ = color_;
  }
  std::uint32_t Rgb(std::int32_t color) const {
    for (const auto& [index, rgb] : style_.inks)
      if (index == color) return rgb;
    return style_.ink;
  }

  PictureStyle style_;
  std::int32_t x_ = 0, y_ = 0;
  std::int32_t marker_ = 0;
  std::int32_t color_ = 0, shapeColor_ = 0;
  std::string shapes_;
  std::vector<std::pair<std::int32_t, Pels>> points_;  // in the order they were drawn
};

}  // namespace

std::string GraphSvg(const GraphSpec& def, GraphScale scale, const PictureStyle& style) {
  SvgSurface surface(style);
  DrawGraphAxes(surface, scale);
  PlotFunction(surface, def, scale);
  return surface.Document();
}

std::string GraphPictureSvg(const GraphPicture& picture, GraphScale scale,
                            const PictureStyle& style) {
  SvgSurface surface(style);
  DrawGraphPicture(surface, picture, GraphArea{style.width, style.height, scale});
  return surface.Document();
}
