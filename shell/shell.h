#pragma once
// The small operations every window of the application uses: frames with their clients, scaled
// child controls, the small font, a client painted in one colour, a window's whole text, finding a
// top-level window by title, and the blocks in which records travel between windows and threads.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm.h"
#include "shell/layout.h"

// Frame flags of the application's frames.
inline constexpr ULONG kFlagsKeypad =
    FCF_ICON | FCF_TASKLIST | FCF_DLGBORDER | FCF_MINBUTTON | FCF_SYSMENU | FCF_TITLEBAR;
// The tape and the run window.
inline constexpr ULONG kFlagsSizable = FCF_ICON | FCF_MINBUTTON | FCF_SIZEBORDER | FCF_TITLEBAR;
// The memory registers.
inline constexpr ULONG kFlagsFixed = FCF_ICON | FCF_DLGBORDER | FCF_MINBUTTON | FCF_TITLEBAR;
inline constexpr ULONG kFlagsDialog = kFlagsFixed | FCF_SYSMENU;
inline constexpr ULONG kFlagsEditor =
    FCF_ICON | FCF_MAXBUTTON | FCF_MINBUTTON | FCF_SIZEBORDER | FCF_SYSMENU | FCF_TITLEBAR;
inline constexpr ULONG kFlagsAbout = FCF_DLGBORDER | FCF_TITLEBAR;
inline constexpr ULONG kFlagsThinBorder = FCF_BORDER;

// Entry fields and push buttons of the dialogs' item tables.
inline constexpr ULONG kDialogEntryStyle = WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL;
inline constexpr ULONG kDialogButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Every frame is placed with one WinSetWindowPos: size, move, show and activate.
inline constexpr ULONG kPlaceFlags = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE;

// A window class as its subsystem offers it; start-up registers them all.
struct WindowClass {
  const char* name;
  PFNWP proc;
  ULONG style;
  ULONG windowWords;
};
// Window-word bytes of a class whose word 0 holds the window's record (see shell/record.h).
inline constexpr ULONG kRecordWords = 4;

inline BOOL RegisterWindowClass(HAB hab, const WindowClass& c) {
  return WinRegisterClass(hab, c.name, c.proc, c.style, c.windowWords);
}

// Creates a frame (no text, invisible, at HWND_TOP) and its client of the given class with id
// FID_CLIENT; the client's WM_CREATE receives createData as mp1. Returns the frame.
HWND CreateFrameWithClient(HWND parent, USHORT frameId, ULONG createFlags, USHORT resourceId,
                           const char* className, void* createData);

// Moves a frame of outer size cx x cy with its bottom left corner at (x, y), desktop
// coordinates, just far enough to lie wholly on the desktop's work area. A frame larger than the
// area keeps its top left corner, where its title bar is, on it. Given the frame (a top-level
// one), the desktop's title bar and borders around it are kept on the work area too; any other
// window keeps its place.
void KeepOnWorkArea(HWND frame, LONG& x, LONG& y, LONG cx, LONG cy);
void KeepOnWorkArea(LONG& x, LONG& y, LONG cx, LONG cy);

// Scales the design rectangle, keeps it on the work area and shows the frame on top with
// kPlaceFlags.
void PlaceFrame(HWND frame, const DesignRect& rect);

// A frame the application opens in one place: its id (also its icon's), its title (nullptr for
// none) and its place in design units.
struct FrameSpec {
  USHORT id;
  const char* title;
  DesignRect place;
};

// CreateFrameWithClient with the frame's id as frame and icon id, the title, then PlaceFrame.
HWND OpenFrame(HWND parent, const FrameSpec& frame, ULONG createFlags, const char* className,
               void* createData);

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

// The whole of WM_PAINT for a client that shows only its background: fills it with the colour.
void PaintClientFilled(HWND hwnd, LONG color);

// The whole text of a window or control, however long.
std::string WindowText(HWND hwnd);

// What grows line by line (a run's output, the tape) keeps its newest lines, as a terminal's
// scrollback does: at most this many lines and characters, the oldest dropped in blocks, with
// kLinesDroppedLine first once any have gone.
inline constexpr LONG kScrollbackLines = 100'000;
inline constexpr LONG kScrollbackChars = 4'000'000;
inline constexpr char kLinesDroppedLine[] = "(Earlier lines were dropped.)";
// Gives a multi-line edit that bound.
void KeepScrollback(HWND mle);

// Modes of FindWindowByTitle.
inline constexpr int kTitleExact = 1;
inline constexpr int kTitleContains = 2;

// The first child of parent (in z-order) whose whole title contains text (kTitleContains) or
// equals it (any other mode); 0 when none does.
HWND FindWindowByTitle(HWND parent, std::string_view text, int mode);

// The first top-level frame (in z-order) whose client is of the class and, when `accept` is
// given, for whose client it returns true; 0 when there is none. Windows a user's text names
// (editors, run windows) are found this way, never by a title.
HWND FindFrameByClass(const char* className, const std::function<bool(HWND client)>& accept = {});
// Every top-level frame whose client is of the class, topmost first.
std::vector<HWND> FramesOfClass(const char* className);
// Whether the window is of the class: what a window's record is may be trusted only then.
bool IsOfClass(HWND hwnd, const char* className);

// A block of size bytes (0 asks for 65536) that any thread may use and free; nullptr when memory
// runs out. FreeBlock returns 1, or 0 for a pointer that is not a live block.
void* AllocBlock(USHORT size);
int FreeBlock(void* block);

// A block holding text and a terminating NUL, for a text that travels with a message; nullptr
// when memory runs out. A text longer than a block holds is cut to fit.
char* CopyToBlock(std::string_view text);
