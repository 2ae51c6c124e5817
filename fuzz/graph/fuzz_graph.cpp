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

namespace {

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

constexpr double kXs[] = {0.0,  -0.0, 1.0,   -1.0,   0.5,    -0.5, 2.0,   3.25,
                          -7.0, 1e-3, 1e300, -1e300, 1e-310, 1e19, -1e19, 100.0};
constexpr int kCount = sizeof kXs / sizeof kXs[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 99) return 0;
  const std::string typed(reinterpret_cast<const char*>(data), size);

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
      if (std::memcmp(&want, &y[i], sizeof want) != 0) std::abort();
    }
  } else {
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
  }
  return 0;
}
