#pragma once
// The About window: shown at every start and again by the keypad's "About" key; at most one.

#include "platform/pm.h"
#include "shell/shell.h"

// Its frame: no id and no icon.
inline constexpr FrameSpec kAboutFrame{0, "About DEVOdid", {100, 100, 300, 200}};

// The id of the About window's OK button.
inline constexpr USHORT kAboutOkId = 11020;

// Opens the About window, or gives the open one the focus.
void ShowAbout();

MRESULT WPABOUT(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Word 0 holds the window that had the focus when About opened.
inline constexpr WindowClass kAboutClass{"calc_about", WPABOUT, CS_SIZEREDRAW, 4};

// Draws text centred across rect at height (design units above its bottom, scaled by ScaleY).
// A text wider than the rectangle starts left of it, its middle still at the middle.
void DrawCenteredLine(HPS hps, const RECTL& rect, double height, const char* text);
