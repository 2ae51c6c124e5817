#pragma once
// On-line help: one help instance for the whole application, made when the keypad window is
// created, showing panels of the help library "DEVODID.HLP" in "DEVOdid Help Window". It is tied
// to no window, so help appears only on explicit request.

#include "platform/pm.h"

// The application's help instance; 0 when the help manager refused it or after it was ended.
extern HWND HelpInstance;

// Help panels.
inline constexpr USHORT kHelpKeypad = 2000;
inline constexpr USHORT kHelpEditor = 2001;
inline constexpr USHORT kHelpGraph = 2002;
inline constexpr USHORT kHelpAscii = 2003;
inline constexpr USHORT kHelpDirectory = 2004;

// Called at the end of the keypad client's WM_CREATE. A refused or failing instance is reported
// with a "Help Creation Error" box; the calculator then works without help.
void CreateHelp(HWND hwndKeypadClient);

// Shows a panel; does nothing without a help instance.
void ShowHelpPanel(USHORT panelId);

// The keypad's handling of HM_ERROR (mp1 is the error code). Out of memory ends help for the
// rest of the run; any other error is reported and help stays.
void HandleHelpError(ULONG errorCode);

// Called from the keypad client's WM_DESTROY.
void DestroyHelp();
