// Arbitrary function texts through the checker, the compiler and both evaluations; the decoded
// evaluation has to give the very bits of the step-by-step one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph/evaluator.h"
#include "graph/function.h"
#include "graph/plotter.h"
#include "graph/view.h"

namespace {

// Accepts the plotter's drawing calls without drawing, so the plotting code runs with no window
// behind it.
class CountingSurface : public GraphSurface {
 public:
  long pels = 0;
  void SetColor(std::int32_t) override {}
  void Move(std::int32_t, std::int32_t) override {}
  void Line(std::int32_t, std::int32_t) override {}
  void SetMarker(std::int32_t) override {}
  void Marker(std::int32_t, std::int32_t) override {}
  void SetPel(std::int32_t, std::int32_t) override { ++pels; }
};

// Both signed zeros are here because they compare equal yet differ in bits; 1e300 overflows to
// infinity once squared, 1e-310 is subnormal, and 1e19 lies beyond a signed 64-bit integer.
constexpr double kXs[] = {0.0,  -0.0, 1.0,   -1.0,   0.5,    -0.5, 2.0,   3.25,
                          -7.0, 1e-3, 1e300, -1e300, 1e-310, 1e19, -1e19, 100.0};
constexpr int kCount = sizeof kXs / sizeof kXs[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 99) return 0;
  const std::string typed(reinterpret_cast<const char*>(data), size);

  // A working copy: PrepareGraphFunction below has to start again from the text as typed.
  std::string text = typed;
  const std::uint16_t code = CheckFunction(text);
  if (code != kFunctionOk) {
    if (FunctionErrorText(code).empty()) std::abort();
    return 0;
  }
  std::string form;
  CompileFunction(text, form);

  FunctionProgram program;
  if (program.Decode(form)) {
    double y[kCount];
    program.Evaluate(kXs, y, kCount);
    for (int i = 0; i < kCount; ++i) {
      const double want = EvaluateFunction(form, kXs[i]);
      // Bits are compared because == would fail on equal NaNs and let 0.0 pass for -0.0.
      if (std::memcmp(&want, &y[i], sizeof want) != 0) std::abort();
    }
  } else {
    // With no decoded program there is nothing to compare, so the step-by-step evaluation only has
    // to survive each x.
    for (double x : kXs) (void)EvaluateFunction(form, x);
  }

  GraphSpec def;
  if (PrepareGraphFunction(typed, def) == kFunctionOk) {
    def.start = -3.0;
    def.end = 3.0;
    def.by = 0.25;
    def.zoom = 7.0;
    CountingSurface surface;
    PlotFunction(surface, def, GraphScale{1.6f, 2.0f});
    // And as a graph window explores it: zoomed about a pel, dragged, the readout's x values.
    const GraphArea area{330, 257, GraphScale{1.6f, 2.0f}};
    const GraphView original = DefinitionView(def);
    GraphView view = original;
    // The input's length picks the zoom: 10 bytes give a factor of 1.25 * (1 + 3) = 5 about pel
    // (130, 70). The remainders keep that pel inside the 330 by 257 area.
    ZoomView(original, view, 1.25 * (1 + size % 7), static_cast<std::int32_t>(size * 13 % 330),
             static_cast<std::int32_t>(size * 7 % 257), area, view);
    PanView(original, view, static_cast<double>(size) - 50, 30.0 - static_cast<double>(size), area,
            view);
    GraphPicture picture;
    picture.view = view;
    picture.layers[0].form = def.compiledForm;
    picture.count = 1;
    DrawGraphPicture(surface, picture, area);
    double x = 0;
    // x is used only when the column yields a value.
    if (ViewXAtColumn(view, static_cast<std::int32_t>(size % 330), area.scale, x)) {
      std::int32_t px, py;
      ViewPel(view, x, EvaluateFunction(form, x), area.scale, px, py);
    }
  }
  return 0;
}
