#include "windows/graph/graph_readout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "calc/format.h"
#include "graph/evaluator.h"
#include "shell/layout.h"

namespace {

// The readout's numbers: as many digits as a double holds.
constexpr int kReadoutDigits = 16;

std::string Value(double v) {
  return std::isfinite(v) ? FormatGeneral(v, kReadoutDigits) : "undefined";
}

double ValueAt(const ReadoutFunction& f, double x) {
  return EvaluateFunction(GetGraphText(f.form), x);
}

struct Cross {
  POINTL at;
  LONG color;
};

// The left and bottom edges belong to the rectangle, the right and top ones do not: in an area 200
// wide, x = 199 is inside and 200 is outside.
bool Inside(const RECTL& r, const POINTL& p) {
  return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

void Segment(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1) {
  const POINTL from{x0, y0}, to{x1, y1};
  GpiMove(hps, &from);
  GpiLine(hps, &to);
}

// Four arms around the point, the point itself left free so that the curve shows through.
void DrawCross(HPS hps, const Cross& c) {
  const LONG inner = std::max<LONG>(2, ScaleToY(2)), outer = std::max<LONG>(5, ScaleToY(6));
  const LONG x = c.at.x, y = c.at.y;
  GpiSetColor(hps, c.color);
  Segment(hps, x - outer, y, x - inner, y);
  Segment(hps, x + inner, y, x + outer, y);
  Segment(hps, x, y - outer, x, y - inner);
  Segment(hps, x, y + inner, x, y + outer);
}

}  // namespace

ReadoutText ReadoutAt(double x, const std::vector<ReadoutFunction>& functions) {
  ReadoutText t;
  t.lines.push_back("x = " + Value(x));
  t.spoken = t.lines.front();
  for (const ReadoutFunction& f : functions) {
    const std::string v = Value(ValueAt(f, x));
    t.lines.push_back("ƒ(x) = " + v);
    // The spoken form names the function as typed, because the shown lines are told apart by
    // colour alone.
    t.spoken += ", " + std::string(GetGraphText(f.text)) + " = " + v;
  }
  return t;
}

void DrawReadout(HWND client, const GraphView& view, double x,
                 const std::vector<ReadoutFunction>& functions, const ReadoutText& text,
                 const POINTL* pointer) {
  const HPS hps = WinGetOverlayPS(client);
  if (hps == 0) return;
  GpiErase(hps);
  // Smaller than the windows' text: the box is to cover little of the graph.
  const SIZEF size{0, MAKEFIXED(static_cast<SHORT>(std::max<LONG>(9, ScaleToY(7.5))), 0)};
  GpiSetCharBox(hps, &size);
  RECTL area{};
  WinQueryWindowRect(client, &area);

  // Gathered before the box is laid out, because their positions help to decide its corner.
  std::vector<Cross> crosses;
  for (const ReadoutFunction& f : functions) {
    std::int32_t px = 0, py = 0;
    // The order matters: a NaN or infinite value stops here before ViewPel is asked for a pel, and
    // px and py are used once ViewPel has succeeded.
    if (const double y = ValueAt(f, x); std::isfinite(y) &&
                                        ViewPel(view, x, y, GraphScale{ScaleX, ScaleY}, px, py) &&
                                        Inside(area, POINTL{px, py})) {
      crosses.push_back({POINTL{px, py}, f.color});
    }
  }
  for (const Cross& c : crosses) DrawCross(hps, c);

  // The box: a line each, as wide as the widest.
  LONG width = 0, ascent = 0, descent = 0;
  for (const std::string& line : text.lines) {
    POINTL corners[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hps, static_cast<LONG>(line.size()), line.c_str(), TXTBOX_COUNT, corners);
    width = std::max(width, corners[TXTBOX_BOTTOMRIGHT].x);
    ascent = std::max(ascent, corners[TXTBOX_TOPLEFT].y);
    // The bottom corner lies below the baseline, so its y is negative: -3 gives a descent of 3.
    descent = std::max(descent, -corners[TXTBOX_BOTTOMLEFT].y);
  }
  const LONG pad = std::max<LONG>(2, ScaleToX(2)), margin = std::max<LONG>(2, ScaleToX(2));
  const LONG lineHeight = ascent + descent;
  const LONG cx = width + 2 * pad, cy = static_cast<LONG>(text.lines.size()) * lineHeight + 2 * pad;
  RECTL box{margin, area.yTop - margin - cy, margin + cx, area.yTop - margin};
  // Widened by the margin, so a point just beside the box also moves it.
  const RECTL near{box.xLeft - margin, box.yBottom - margin, box.xRight + margin, area.yTop};
  bool covers = pointer != nullptr && Inside(near, *pointer);
  for (const Cross& c : crosses) covers = covers || Inside(near, c.at);
  if (covers) {
    box.xRight = area.xRight - margin;
    box.xLeft = box.xRight - cx;
  }
  WinFillRect(hps, &box, CLR_DARKGREEN);
  GpiSetColor(hps, CLR_PALEGRAY);
  // The fill leaves out the right and top edges, hence the - 1 that keeps the frame on filled
  // pels.
  Segment(hps, box.xLeft, box.yBottom, box.xRight - 1, box.yBottom);
  Segment(hps, box.xRight - 1, box.yBottom, box.xRight - 1, box.yTop - 1);
  Segment(hps, box.xRight - 1, box.yTop - 1, box.xLeft, box.yTop - 1);
  Segment(hps, box.xLeft, box.yTop - 1, box.xLeft, box.yBottom);
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    // x in the frame's grey, each value in its function's colour.
    GpiSetColor(hps, i == 0 ? CLR_PALEGRAY : functions[i - 1].color);
    // Baselines count down from the top: with yTop 198, pad 2, ascent 9 and descent 3 they lie at
    // 187, 175 and 163.
    const POINTL at{box.xLeft + pad, box.yTop - pad - ascent - static_cast<LONG>(i) * lineHeight};
    GpiCharStringAt(hps, &at, static_cast<LONG>(text.lines[i].size()), text.lines[i].c_str());
  }
  WinReleasePS(hps);
}

void ClearReadout(HWND client) {
  if (const HPS hps = WinGetOverlayPS(client)) {
    GpiErase(hps);
    WinReleasePS(hps);
  }
}
