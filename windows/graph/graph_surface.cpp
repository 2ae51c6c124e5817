/*
 * Draws one definition's axes and points through the graph core.
 */
#include "windows/graph/graph_surface.h"

#include <type_traits>

#include "shell/layout.h"

// The graph core names these without the platform.
static_assert(gpi::MARKSYM_SOLIDDIAMOND == MARKSYM_SOLIDDIAMOND);
static_assert(std::is_same_v<WindowHandle, HWND>);

void DrawGraph(HPS hps, const GraphSpec& def) {
  // Its destructor sends the pels still waiting, so hps must stay valid until then.
  PsGraphSurface surface(hps);
  const GraphScale scale{ScaleX, ScaleY};
  surface.SetColor(CLR_YELLOW);
  DrawGraphAxes(surface, scale);
  PlotFunction(surface, def, scale);
}
