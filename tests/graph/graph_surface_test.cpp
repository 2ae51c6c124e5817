// A graph drawn through the graph surface into a real window's presentation space, from a thread
// other than the window's, as the drawing thread draws, and read back pel by pel.

#include "windows/graph/graph_surface.h"

#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/function.h"
#include "graph/plotter.h"
#include "platform/pm.h"
#include "platform/testing/testing.h"
#include "shell/layout.h"
#include "shell/shell.h"

namespace {

MRESULT GreenProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL rcl{};
    const HPS hps = WinBeginPaint(hwnd, 0, &rcl);
    WinQueryWindowRect(hwnd, &rcl);
    WinFillRect(hps, &rcl, CLR_DARKGREEN);
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The points the plotter sets, as a recorder sees them.
class PelRecorder final : public GraphSurface {
 public:
  std::vector<std::pair<LONG, LONG>> pels;
  void SetColor(std::int32_t) override {}
  void Move(std::int32_t, std::int32_t) override {}
  void Line(std::int32_t, std::int32_t) override {}
  void SetMarker(std::int32_t) override {}
  void Marker(std::int32_t, std::int32_t) override {}
  void SetPel(std::int32_t x, std::int32_t y) override { pels.emplace_back(x, y); }
};

TEST(GraphSurface, DrawsAxesAndPointsInYellowFromAnotherThread) {
  TestSetScreenSize(1280, 1024);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, "graph_surface_test", GreenProc, 0, 0);
  SetScaleFactors(1280, 1024);
  const HWND frame =
      CreateFrameWithClient(HWND_DESKTOP, 0, kFlagsAbout, 0, "graph_surface_test", nullptr);
  PlaceFrame(frame, DesignRect{10, 10, 206, 200});
  const HWND client = WinWindowFromID(frame, FID_CLIENT);
  TestProcessEvents();

  GraphSpec def{};
  ASSERT_EQ(PrepareGraphFunction("X*X/40-20", def), kFunctionOk);
  def.start = -40;
  def.end = 40;
  def.by = 0.5;
  def.zoom = 1;
  const HPS hps = WinGetPS(client);
  std::thread drawer([hps, &def] {
    DrawGraph(hps, def);
    WinReleasePS(hps);
  });
  drawer.join();
  TestProcessEvents();

  const LONG yellow = TestColorRGB(CLR_YELLOW);
  const LONG green = TestColorRGB(CLR_DARKGREEN);
  PelRecorder expected;
  PlotFunction(expected, def, GraphScale{ScaleX, ScaleY});
  ASSERT_EQ(expected.pels.size(), 161u);
  for (const auto& [x, y] : expected.pels)
    EXPECT_EQ(TestPixel(client, x, y), yellow) << x << "," << y;
  // Both axes through the design origin (100, 78) with their diamonds, and nothing off them.
  struct Pel {
    double x, y;
    LONG rgb;
  };
  for (const Pel p : {Pel{100, 2, yellow}, Pel{100, 120, yellow}, Pel{20, 78, yellow},
                      Pel{180, 78, yellow}, Pel{193, 78, yellow}, Pel{100, 149, yellow},
                      Pel{150, 60, green}, Pel{50, 30, green}, Pel{30, 150, green}})
    EXPECT_EQ(TestPixel(client, ScaleToX(p.x), ScaleToY(p.y)), p.rgb) << p.x << "," << p.y;

  WinDestroyWindow(frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  TestSetScreenSize(0, 0);
}

}  // namespace
