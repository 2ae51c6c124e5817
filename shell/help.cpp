/*
 * Keeps the application's single help instance in HelpInstance and reports help failures in
 * message boxes. CreateHelp fills the handle, ShowHelpPanel sends requests to it, and
 * HandleHelpError and DestroyHelp can end it. A handle of 0 stands for no help, so each
 * destruction is followed by clearing it.
 */
#include "shell/help.h"

HWND HelpInstance = 0;

namespace {

void HelpBox(const char* text, const char* caption) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, caption, 1, MB_OK | MB_MOVEABLE);
}

// The help table of the keypad frame (id 100) as a resource id; it is only handed over.
constexpr USHORT kHelpTableId = 100;

}  // namespace

void CreateHelp(HWND hwndKeypadClient) {
  HELPINIT init{};
  init.cb = 32;
  init.ulReturnCode = 0;
  init.pszTutorialName = nullptr;
  // The high word 0xFFFF marks the low word as a resource id instead of a table's address.
  init.phtHelpTable = MAKELONG(kHelpTableId, 0xFFFF);
  init.hmodHelpTableModule = 0;
  init.hmodAccelActionBarModule = 0;
  init.idAccelTable = 0;
  init.idActionBar = 0;
  init.pszHelpWindowTitle = "DEVOdid Help Window";
  init.usShowPanelId = 0;
  init.pszHelpLibraryName = "DEVODID.HLP";

  HelpInstance = WinCreateHelpInstance(WinQueryAnchorBlock(hwndKeypadClient), &init);
  if (HelpInstance == 0) {
    HelpBox("Help Not Available", "Help Creation Error");
  } else if (init.ulReturnCode != 0) {
    HelpBox("Help Terminated Due to Error", "Help Creation Error");
    WinDestroyHelpInstance(HelpInstance);
    // Forget the ended instance, so that no later request reaches a destroyed window.
    HelpInstance = 0;
  }
}

void ShowHelpPanel(USHORT panelId) {
  if (HelpInstance == 0) return;
  // Passed by address; the send returns only after the message is handled, so the local lives long
  // enough.
  USHORT id = panelId;
  WinSendMsg(HelpInstance, HM_DISPLAY_HELP, MPFROMP(&id), MPFROMLONG(HM_RESOURCEID));
}

void HandleHelpError(ULONG errorCode) {
  // Without an instance even HMERR_NO_MEMORY takes the other branch, which only shows a box.
  if (HelpInstance != 0 && errorCode == HMERR_NO_MEMORY) {
    HelpBox("Help Terminated Due to Error", "Help Error");
    WinDestroyHelpInstance(HelpInstance);
    HelpInstance = 0;
  } else {
    HelpBox("Help Error Occurred", "Help Error");
  }
}

void DestroyHelp() {
  if (HelpInstance != 0) WinDestroyHelpInstance(HelpInstance);
  HelpInstance = 0;
}
