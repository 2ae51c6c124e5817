#pragma once
// A graph window's readout: x and each function's value there, in a small box in a corner, with
// a cross-hair on each curve. It is drawn on the window's overlay (WinGetOverlayPS), over the
// picture and never part of it.

#include <string>
#include <vector>

#include "graph/function.h"
#include "graph/view.h"
#include "platform/pm.h"

struct ReadoutFunction {
  GraphText text;  // as typed
  GraphText form;  // compiled
  LONG color;
};

struct ReadoutText {
  std::vector<std::string> lines;  // "x = 10.", then "ƒ(x) = 100." for each function
  std::string spoken;              // "x = 10., X^2 = 100.": what screen readers are told
};

// The values at x: the evaluator's, in the number format with 16 digits, "undefined" where the
// function has no finite value.
ReadoutText ReadoutAt(double x, const std::vector<ReadoutFunction>& functions);

// Draws the readout on the client's overlay in place of what was there: a cross-hair where each
// value lands in the view, and the box in the top left corner, or in the top right one while the
// pointer or a cross-hair would be under it.
void DrawReadout(HWND client, const GraphView& view, double x,
                 const std::vector<ReadoutFunction>& functions, const ReadoutText& text,
                 const POINTL* pointer);
// Takes it away.
void ClearReadout(HWND client);
