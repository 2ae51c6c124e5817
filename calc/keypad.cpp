#include "calc/windows.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/shell.h"

// Until the keypad's keys exist: its help instance, the peer handles it is sent, and its
// background.
MRESULT WPCALC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      CreateHelp(hwnd);
      return 0;
    case UM_KEYPAD_HANDLES:
      FreeBlock(PVOIDFROMMP(mp1));
      return 0;
    case HM_ERROR:
      HandleHelpError(LONGFROMMP(mp1));
      return 0;
    case WM_PAINT: {
      RECTL rcl;
      HPS hps = WinBeginPaint(hwnd, 0, &rcl);
      WinQueryWindowRect(hwnd, &rcl);
      WinFillRect(hps, &rcl, CLR_PALEGRAY);
      WinEndPaint(hps);
      return 0;
    }
    case WM_DESTROY:
      DestroyHelp();
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
