// Starts DEVOdid, closes the About window, and graphs "3.5*SIN(2*X)" as a user would: with
// "dialog" it leaves the graph dialog open, filled in; with "windows" it graphs the function into
// the display and drags two graph windows out of it; with "corners" it drags five, released at
// the screen's four corners and near its right edge. Then it runs as usual, for a screenshot.

#include <string>

#include "app/startup.h"
#include "calc/engine.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/screenshot_driver.h"
#include "windows/graph/graph_dialog.h"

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
  } else {
    // Over the right of the keypad, one above the other, as a user would lay them out.
    Drag(display, cx * 66 / 100, cy * 68 / 100);
    Drag(display, cx * 61 / 100, cy * 30 / 100);
  }
  RunMessageLoop(shell.hab);
  EndShell(shell);
  return 0;
}
