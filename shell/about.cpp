/*
 * Shows the About window and handles it until it closes. ShowAbout either focuses an open one or
 * builds the frame and stores the earlier focus window in word 0 of the client. The client's
 * procedure paints its lines through DrawCenteredLine. The button, Enter and Escape all go through
 * WM_COMMAND to a posted WM_CLOSE, which destroys the frame and gives the stored window the focus
 * again.
 */
#include "shell/about.h"

#include <cstring>

#include "shell/shell.h"
#include "shell/subsystem.h"

namespace {

struct AboutLine {
  double height;
  const char* text;
};

constexpr AboutLine kAboutLines[] = {
    {140, "DEVOdid"},
    {125, "Version 1.3 - May.13.90"},
    {100, "The Programmable graphing calculator"},
    {85, "DEVOdid for Linux"},
    {55, "Calculate - Graph - Program"},
};

}  // namespace

void ShowAbout() {
  HWND open = FindFrameByClass(kAboutClass.name);
  if (open != 0) {
    WinSetFocus(HWND_DESKTOP, open);
    return;
  }
  // Closed, About gives the focus back to where it was.
  const HWND before = WinQueryFocus(HWND_DESKTOP);
  HWND frame = CreateFrameWithClient(HWND_DESKTOP, kAboutFrame.id, kFlagsAbout, kAboutFrame.id,
                                     kAboutClass.name, nullptr);
  // Stored once the client exists, so the client's WM_CREATE cannot read it yet.
  WinSetWindowULong(WinWindowFromID(frame, FID_CLIENT), QWL_USER, before);
  WinSetWindowText(frame, kAboutFrame.title);
  PlaceFrame(frame, kAboutFrame.place);
}

// The text box gives the width in the current font: a text 120 wide in a rectangle 300 wide starts
// at (300 - 120) / 2 = 90. The formula takes xLeft as 0, which holds for a window's own rectangle.
void DrawCenteredLine(HPS hps, const RECTL& rect, double height, const char* text) {
  const LONG count = static_cast<LONG>(std::strlen(text));
  POINTL box[TXTBOX_COUNT] = {};
  GpiQueryTextBox(hps, count, text, TXTBOX_COUNT, box);
  const LONG width = box[TXTBOX_BOTTOMRIGHT].x;
  POINTL at{(rect.xRight - width) / 2, ScaleToY(height)};
  GpiCharStringAt(hps, &at, count, text);
}

MRESULT WPABOUT(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      CreatePushButton(hwnd, "OK", 125, 10, 40, 20, kAboutOkId, 0);
      return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kAboutOkId) WinPostMsg(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CHAR: {
      // Enter and Escape press OK, as in any box with one button.
      const USHORT ch = SHORT1FROMMP(mp2);
      const USHORT vk = SHORT2FROMMP(mp2);
      if ((SHORT1FROMMP(mp1) & KC_KEYUP) == 0 &&
          (ch == 13 || ch == 27 || vk == VK_ENTER || vk == VK_NEWLINE || vk == VK_ESC)) {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(kAboutOkId), MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE: {
      // Read first, because the word goes away with the client when its frame is destroyed.
      const HWND before = WinQueryWindowULong(hwnd, QWL_USER);
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
      // The stored window may have been closed while About was open.
      if (before != 0 && WinIsWindow(WinQueryAnchorBlock(before), before))
        WinSetFocus(HWND_DESKTOP, before);
      return 0;
    }
    case WM_PAINT: {
      RECTL rcl;
      HPS hps = WinBeginPaint(hwnd, 0, &rcl);
      // Replaces the update rectangle with the whole window, since centring needs the full width.
      WinQueryWindowRect(hwnd, &rcl);
      WinFillRect(hps, &rcl, CLR_BLACK);
      GpiSetColor(hps, CLR_DARKPINK);
      for (const AboutLine& line : kAboutLines) DrawCenteredLine(hps, rcl, line.height, line.text);
      WinEndPaint(hps);
      return 0;
    }
    case WM_DESTROY:
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

namespace {
const WindowClass kKitClasses[] = {kAboutClass};
}  // namespace

const Subsystem kKitSubsystem{.name = "kit", .classes = kKitClasses};
