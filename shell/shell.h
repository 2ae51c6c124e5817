#pragma once
// The small operations every window of the application uses: frames with their clients, scaled
// child controls, the small font, finding a top-level window by title, and the blocks in which
// records travel between windows and threads.

#include <cstdint>
#include <string_view>

#include "platform/pm.h"
#include "shell/layout.h"

// Frame flags of the application's frames.
inline constexpr ULONG kFlagsKeypad =
    0x4913;  // icon, task list, dialog border, min, sysmenu, title
inline constexpr ULONG kFlagsSizable =
    0x4019;                                    // icon, min, sizing border, title (tape, run window)
inline constexpr ULONG kFlagsFixed = 0x4111;   // icon, dialog border, min, title (memory registers)
inline constexpr ULONG kFlagsDialog = 0x4113;  // as kFlagsFixed with a system menu
inline constexpr ULONG kFlagsEditor = 0x403b;  // icon, max, min, sizing border, sysmenu, title
inline constexpr ULONG kFlagsAbout = 0x0101;   // dialog border, title
inline constexpr ULONG kFlagsThinBorder = 0x0200;

// Every frame is placed with one WinSetWindowPos: size, move, show and activate.
inline constexpr ULONG kPlaceFlags = 0x8b;

// Creates a frame (no text, invisible, at HWND_TOP) and its client of the given class with id
// FID_CLIENT; the client's WM_CREATE receives createData as mp1. Returns the frame.
HWND CreateFrameWithClient(HWND parent, USHORT frameId, ULONG createFlags, USHORT resourceId,
                           const char* className, void* createData);

// Scales the design rectangle and shows the frame on top with kPlaceFlags.
void PlaceFrame(HWND frame, const DesignRect& rect);

// Child controls at design coordinates, scaled; the parent is also the owner; inserted at
// HWND_BOTTOM; WS_VISIBLE is added to the style (and ES_MARGIN | ES_AUTOSCROLL for entry fields).
HWND CreateEntryField(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                      USHORT id, ULONG style);
HWND CreateListBox(HWND parent, USHORT x, USHORT y, USHORT cx, USHORT cy, USHORT id, ULONG style);
HWND CreateMultiLineEdit(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                         USHORT id, ULONG style);
HWND CreatePushButton(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                      USHORT id, ULONG style);

// On a screen 640 pixels wide or less, gives the control the small font "8.Helv".
void ApplySmallFont(HWND control);

// Modes of FindWindowByTitle.
inline constexpr int kTitleExact = 1;
inline constexpr int kTitleContains = 2;

// The first child of parent (in z-order) whose whole title contains text (kTitleContains) or
// equals it (any other mode); 0 when none does.
HWND FindWindowByTitle(HWND parent, std::string_view text, int mode);

// A block of size bytes (0 asks for 65536) that any thread may use and free; nullptr when memory
// runs out. FreeBlock returns 1, or 0 for a pointer that is not a live block.
void* AllocBlock(USHORT size);
int FreeBlock(void* block);
