// Starts DEVOdid, closes the About window, and graphs "3.5*SIN(2*X)" as a user would: with
// "dialog" it leaves the graph dialog open, filled in; with "windows" it graphs the function into
// the display and drags two graph windows out of it; with "corners" it drags five, released at
// the screen's four corners and near its right edge. With "explore" it drags one out, zooms in
// two notches, pans it and leaves the pointer over it; with "overlay" it adds two functions over
// the first one, pointer over it too; with "add" it leaves that window's dialog open, Add among
// its buttons. Then it runs as usual, for a screenshot.

#include <string>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/screenshot_driver.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"

namespace {

void Fill(HWND dlg) {
  WinSetDlgItemText(dlg, kGraphFunctionField, "3.5*SIN(2*X)");
  WinSetDlgItemText(dlg, kGraphStartField, "-10");
  WinSetDlgItemText(dlg, kGraphEndField, "10");
  WinSetDlgItemText(dlg, kGraphByField, "0.01");
  WinSetDlgItemText(dlg, kGraphZoomField, "8");
}

// A drag out of the display, released at a desktop point.
void Drag(HWND display, LONG x, LONG y) {
  POINTL origin{0, 0};
  WinMapWindowPoints(display, HWND_DESKTOP, &origin, 1);
  TestMouse(display, WM_BUTTON1DOWN, 20, 20);
  TestMouse(display, WM_MOUSEMOVE, x - origin.x, y - origin.y);
  TestMouse(display, WM_BUTTON1UP, x - origin.x, y - origin.y);
  TestProcessEvents();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "windows";
  TestScriptMessageBoxes(true);  // a missing help library's box
  ShellWindows shell;
  if (!StartWithoutAbout(shell)) return 1;
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell).keypad, FID_CLIENT);
  const HWND display = WinWindowFromID(CalcFramesOf(shell).display, FID_CLIENT);
  if (mode == "dialog") {
    // The dialog stays open: the message loop runs inside it until the picture is taken.
    TestOnNextDialog(Fill);
  } else {
    TestOnNextDialog([](HWND dlg) {
      Fill(dlg);
      TestPressButton(WinWindowFromID(dlg, kGraphItButton));
    });
  }
  TestPressButton(WinWindowFromID(keypad, CMD_GRAPH));
  TestProcessEvents();
  const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  if (mode == "corners") {
    for (const POINTL p : {POINTL{0, 0}, POINTL{cx - 1, 0}, POINTL{0, cy - 1},
                           POINTL{cx - 1, cy - 1}, POINTL{cx * 7 / 8, cy / 2}})
      Drag(display, p.x, p.y);
  } else if (mode == "explore" || mode == "overlay" || mode == "add") {
    Drag(display, cx * 66 / 100, cy * 50 / 100);
    const std::vector<HWND> frames = FramesOfClass(kGraphClass.name);
    if (frames.empty()) return 1;
    const HWND graph = WinWindowFromID(frames.front(), FID_CLIENT);
    RECTL rcl{};
    WinQueryWindowRect(graph, &rcl);
    if (mode == "explore") {
      TestWheel(graph, rcl.xRight * 55 / 100, rcl.yTop / 2, 2 * WHEEL_DELTA);
      TestMouse(graph, WM_BUTTON1DOWN, rcl.xRight / 2, rcl.yTop / 2);
      TestMouse(graph, WM_MOUSEMOVE, rcl.xRight * 40 / 100, rcl.yTop * 60 / 100);
      TestMouse(graph, WM_BUTTON1UP, rcl.xRight * 40 / 100, rcl.yTop * 60 / 100);
    } else {
      for (const char* added : {"X^2/4", "~3.5*COS(2*X)"}) {
        TestOnNextDialog([added](HWND dlg) {
          WinSetDlgItemText(dlg, kGraphFunctionField, added);
          TestPressButton(WinWindowFromID(dlg, kGraphAddButton));
        });
        TestDoubleClick(graph, 10, 10);
        TestProcessEvents();
      }
      // The dialog stays open, as in "dialog".
      if (mode == "add") TestDoubleClick(graph, 10, 10);
    }
    TestMouse(graph, WM_MOUSEMOVE, rcl.xRight * 62 / 100, rcl.yTop * 45 / 100);
  } else {
    // Over the right of the keypad, one above the other, as a user would lay them out.
    Drag(display, cx * 66 / 100, cy * 68 / 100);
    Drag(display, cx * 61 / 100, cy * 30 / 100);
  }
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
