// The window system the application is written against: windows, classes, messages and queues,
// painting, controls, dialogs, message boxes, pointers and the help manager. Handles are opaque
// 32-bit values, validated on every call; a call with a stale handle returns 0 or FALSE.
//
// Coordinates are in pels with the origin at the bottom left of the window (or of the screen for
// the desktop), y growing upward. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// Basic types

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using HWND = std::uint32_t;
using HAB = std::uint32_t;
using HMQ = std::uint32_t;
using HPS = std::uint32_t;
using HPOINTER = std::uint32_t;
using HENUM = std::uint32_t;
using HMODULE = std::uint16_t;
inline constexpr std::uint32_t NULLHANDLE = 0;

// A message parameter or result: wide enough for a pointer, or two 16-bit halves.
using MPARAM = std::uintptr_t;
using MRESULT = std::uintptr_t;
inline constexpr MPARAM MPVOID = 0;

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline MPARAM MPFROMP(const void* p) {
  return reinterpret_cast<MPARAM>(p);
}
inline MPARAM MPFROMHWND(HWND h) {
  return static_cast<MPARAM>(h);
}
inline MPARAM MPFROMLONG(ULONG l) {
  return static_cast<MPARAM>(l);
}
inline MPARAM MPFROMSHORT(USHORT s) {
  return static_cast<MPARAM>(s);
}
inline MPARAM MPFROM2SHORT(USHORT s1, USHORT s2) {
  return static_cast<MPARAM>(static_cast<ULONG>(s1) | (static_cast<ULONG>(s2) << 16));
}
inline MPARAM MPFROMSH2CH(USHORT s, UCHAR c1, UCHAR c2) {
  return MPFROM2SHORT(s, static_cast<USHORT>(c1 | (c2 << 8)));
}
inline void* PVOIDFROMMP(MPARAM mp) {
  return reinterpret_cast<void*>(mp);
}
inline HWND HWNDFROMMP(MPARAM mp) {
  return static_cast<HWND>(mp);
}
inline ULONG LONGFROMMP(MPARAM mp) {
  return static_cast<ULONG>(mp);
}
inline USHORT SHORT1FROMMP(MPARAM mp) {
  return static_cast<USHORT>(mp & 0xFFFF);
}
inline USHORT SHORT2FROMMP(MPARAM mp) {
  return static_cast<USHORT>((mp >> 16) & 0xFFFF);
}
inline UCHAR CHAR1FROMMP(MPARAM mp) {
  return static_cast<UCHAR>(mp & 0xFF);
}
inline UCHAR CHAR2FROMMP(MPARAM mp) {
  return static_cast<UCHAR>((mp >> 8) & 0xFF);
}
inline UCHAR CHAR3FROMMP(MPARAM mp) {
  return static_cast<UCHAR>((mp >> 16) & 0xFF);
}
inline UCHAR CHAR4FROMMP(MPARAM mp) {
  return static_cast<UCHAR>((mp >> 24) & 0xFF);
}

inline MRESULT MRFROMP(const void* p) {
  return reinterpret_cast<MRESULT>(p);
}
inline MRESULT MRFROMLONG(ULONG l) {
  return static_cast<MRESULT>(l);
}
inline MRESULT MRFROMSHORT(USHORT s) {
  return static_cast<MRESULT>(s);
}
inline MRESULT MRFROM2SHORT(USHORT s1, USHORT s2) {
  return MPFROM2SHORT(s1, s2);
}
inline void* PVOIDFROMMR(MRESULT mr) {
  return reinterpret_cast<void*>(mr);
}
inline ULONG LONGFROMMR(MRESULT mr) {
  return static_cast<ULONG>(mr);
}
inline USHORT SHORT1FROMMR(MRESULT mr) {
  return static_cast<USHORT>(mr & 0xFFFF);
}
inline USHORT SHORT2FROMMR(MRESULT mr) {
  return static_cast<USHORT>((mr >> 16) & 0xFFFF);
}

inline constexpr ULONG MAKELONG(USHORT lo, USHORT hi) {
  return static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16);
}
inline constexpr USHORT MAKESHORT(UCHAR lo, UCHAR hi) {
  return static_cast<USHORT>(lo | (hi << 8));
}

struct POINTL {
  LONG x;
  LONG y;
};

// Right and top are exclusive.
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};

struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
};

struct SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
};

// Control data of a frame window (WinCreateWindow with WC_FRAME).
struct FRAMECDATA {
  USHORT cb;
  ULONG flCreateFlags;
  USHORT hmodResources;
  USHORT idResources;
};

// Creation record of a help instance.
struct HELPINIT {
  USHORT cb;
  ULONG ulReturnCode;
  const char* pszTutorialName;
  std::uintptr_t phtHelpTable;  // a table address, or resource-id form MAKELONG(id, 0xFFFF)
  USHORT hmodHelpTableModule;
  USHORT hmodAccelActionBarModule;
  USHORT idAccelTable;
  USHORT idActionBar;
  const char* pszHelpWindowTitle;
  USHORT usShowPanelId;
  const char* pszHelpLibraryName;
};

// ---------------------------------------------------------------------------------------------
// Dialog templates: data tables in dialog units (x: a quarter of the dialog font's average
// character width, y: an eighth of its height), positions from the bottom left.

struct DLGTITEM {
  const char* pszClass;  // WC_STATIC, WC_ENTRYFIELD, WC_BUTTON, WC_LISTBOX, WC_MLE
  const char* pszText;   // "~" marks the mnemonic of a button; "~~" is a "~" shown
  ULONG flStyle;         // WS_ | ES_ | BS_ | SS_ | LS_ | MLS_ bits
  USHORT id;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
};

struct DLGTEMPLATE {
  USHORT id;             // the id WinDlgBox asks for
  const char* pszTitle;  // caption
  ULONG flCreateFlags;   // FCF_ bits of the dialog frame
  ULONG flStyle;         // frame style (FS_, WS_ bits)
  SHORT x;               // position relative to the parent, dialog units
  SHORT y;
  SHORT cx;  // outer size, dialog units
  SHORT cy;
  const DLGTITEM* items;  // in template order (tab order, creation order)
  std::size_t cItems;
};

// Makes a template known to WinDlgBox under its id (a later one with the same id replaces it).
// The template and its items must outlive every dialog made from it.
BOOL WinAddDlgTemplate(const DLGTEMPLATE* pTemplate);

// ---------------------------------------------------------------------------------------------
// Constants

// Special window handles.
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// Window classes of the platform.
inline constexpr const char* WC_FRAME = "#1";
inline constexpr const char* WC_BUTTON = "#3";
inline constexpr const char* WC_STATIC = "#5";
inline constexpr const char* WC_ENTRYFIELD = "#6";
inline constexpr const char* WC_LISTBOX = "#7";
inline constexpr const char* WC_MLE = "#10";

// Messages.
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_MINMAXFRAME = 0x0046;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
inline constexpr ULONG WM_CHAR = 0x007A;
// The user asks for a window's context menu: mp1 = MPFROM2SHORT(x, y) in the window, mp2 =
// MPFROM2SHORT(0, fPointer), TRUE by the mouse, FALSE by the keyboard (the menu key).
inline constexpr ULONG WM_CONTEXTMENU = 0x0410;
// The wheel turned over a client: mp1 = MPFROM2SHORT(x, y) in the window, mp2 =
// MPFROM2SHORT(turn, key flags), the turn signed in WHEEL_DELTA parts of a notch, away from the
// user positive. A fine wheel (a touchpad) sends parts of notches.
inline constexpr ULONG WM_MOUSEWHEEL = 0x0420;
inline constexpr SHORT WHEEL_DELTA = 120;
// The pointer has left a client that it moved over (sent; mp1, mp2: 0).
inline constexpr ULONG WM_MOUSELEAVE = 0x0421;
inline constexpr ULONG WM_USER = 0x1000;

// WM_COMMAND sources (low word of mp2).
inline constexpr USHORT CMDSRC_OTHER = 0;
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;

// Dialog results and commands.
inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;
inline constexpr ULONG DID_ERROR = 0xFFFF;

// WM_CHAR: mp1 = MPFROMSH2CH(key flags, repeat count, scan code); mp2 = MPFROM2SHORT(char, vkey).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;

inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_F1 = 0x20;  // VK_F2 to VK_F12 follow
inline constexpr USHORT VK_F2 = 0x21;
inline constexpr USHORT VK_F5 = 0x24;
inline constexpr USHORT VK_F6 = 0x25;
inline constexpr USHORT VK_F8 = 0x27;
inline constexpr USHORT VK_F9 = 0x28;
inline constexpr USHORT VK_F10 = 0x29;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_MINMAX = 0x00000030;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
inline constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;
inline constexpr ULONG FCF_ICON = 0x00004000;

// Frame ids of a frame's parts.
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_MINMAX = 0x8004;
inline constexpr ULONG FID_MENU = 0x8005;
inline constexpr ULONG FID_CLIENT = 0x8008;

// Class styles.
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_HITTEST = 0x00000008;
inline constexpr ULONG CS_PUBLIC = 0x00000010;
inline constexpr ULONG CS_FRAME = 0x00000020;
inline constexpr ULONG CS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG CS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG CS_PARENTCLIP = 0x08000000;
inline constexpr ULONG CS_SAVEBITS = 0x04000000;
inline constexpr ULONG CS_SYNCPAINT = 0x02000000;

// Window styles.
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// Frame styles (dialog templates).
inline constexpr ULONG FS_ICON = 0x00000001;
inline constexpr ULONG FS_TASKLIST = 0x00000008;
inline constexpr ULONG FS_DLGBORDER = 0x00000080;
inline constexpr ULONG FS_BORDER = 0x00000100;
inline constexpr ULONG FS_SIZEBORDER = 0x00000800;

// Entry field styles and messages.
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_AUTOTAB = 0x0010;
inline constexpr ULONG ES_READONLY = 0x0020;
inline constexpr ULONG ES_UNREADABLE = 0x0080;

inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;        // mp1 = MPFROM2SHORT(first, last)
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;  // mp1 = limit in characters
inline constexpr ULONG EM_QUERYREADONLY = 0x014A;
inline constexpr ULONG EM_SETREADONLY = 0x014B;  // mp1 = BOOL

inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// Push button styles.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr USHORT BN_CLICKED = 1;

// Static styles.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_WORDBREAK = 0x4000;

// List box styles, messages, notifications and indexes.
inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_HORZSCROLL = 0x0008;

inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;  // mp1 = index or LIT_END/LIT_SORT*, mp2 = text
inline constexpr ULONG LM_SETTOPINDEX = 0x0162;
inline constexpr ULONG LM_DELETEITEM = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;  // mp1 = index (LIT_NONE: deselect all), mp2 = BOOL
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;  // mp1 = LIT_FIRST; result index or LIT_NONE
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;  // mp1 = MPFROM2SHORT(index, cch), mp2 = buffer
inline constexpr ULONG LM_QUERYTOPINDEX = 0x016D;
inline constexpr ULONG LM_DELETEALL = 0x016E;

inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_ENTER = 5;

inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;

// Multi-line edit styles, messages and formats. Offsets and lengths count UTF-8 bytes, a line
// break counting as one.
inline constexpr ULONG MLS_WORDWRAP = 0x0001;
inline constexpr ULONG MLS_BORDER = 0x0002;
inline constexpr ULONG MLS_VSCROLL = 0x0004;
inline constexpr ULONG MLS_HSCROLL = 0x0008;
inline constexpr ULONG MLS_READONLY = 0x0010;
inline constexpr ULONG MLS_IGNORETAB = 0x0020;
// A margin along the left edge shows the marked lines (MLM_SETLINEMARK); a click in it marks or
// unmarks that line. Marks are no part of the text: they follow their lines as the text is
// edited, and go when the whole text is set anew.
inline constexpr ULONG MLS_LINEMARKS = 0x0040;

inline constexpr ULONG MLM_SETTEXTLIMIT = 0x01B0;
inline constexpr ULONG MLM_QUERYTEXTLIMIT = 0x01B1;
inline constexpr ULONG MLM_SETREADONLY = 0x01B8;
inline constexpr ULONG MLM_QUERYREADONLY = 0x01B9;
inline constexpr ULONG MLM_QUERYCHANGED = 0x01BA;
inline constexpr ULONG MLM_SETCHANGED = 0x01BB;
inline constexpr ULONG MLM_QUERYLINECOUNT = 0x01BC;
inline constexpr ULONG MLM_CHARFROMLINE = 0x01BD;
inline constexpr ULONG MLM_LINEFROMCHAR = 0x01BE;
inline constexpr ULONG MLM_QUERYTEXTLENGTH = 0x01C0;
inline constexpr ULONG MLM_FORMAT = 0x01C1;           // mp1 = MLFIE_ format
inline constexpr ULONG MLM_SETIMPORTEXPORT = 0x01C2;  // mp1 = buffer, mp2 = its size
inline constexpr ULONG MLM_IMPORT = 0x01C3;           // mp1 = &offset (advanced), mp2 = byte count
inline constexpr ULONG MLM_EXPORT = 0x01C4;  // mp1 = &offset (advanced), mp2 = &count (reduced)
inline constexpr ULONG MLM_DELETE = 0x01C6;  // mp1 = offset, mp2 = count
inline constexpr ULONG MLM_QUERYFORMATTEXTLENGTH = 0x01C8;  // mp1 = offset, mp2 = count
inline constexpr ULONG MLM_INSERT = 0x01C9;                 // mp1 = text, replaces the selection
inline constexpr ULONG MLM_SETSEL = 0x01CA;                 // mp1 = anchor, mp2 = cursor
inline constexpr ULONG MLM_QUERYSEL = 0x01CB;
inline constexpr ULONG MLM_SETTEXTCOLOR = 0x01D2;  // mp1 = CLR_ index
inline constexpr ULONG MLM_QUERYTEXTCOLOR = 0x01D3;
inline constexpr ULONG MLM_SETBACKCOLOR = 0x01D4;  // mp1 = CLR_ index
inline constexpr ULONG MLM_QUERYBACKCOLOR = 0x01D5;
inline constexpr ULONG MLM_QUERYFIRSTCHAR = 0x01D6;
inline constexpr ULONG MLM_SETFIRSTCHAR = 0x01D7;  // mp1 = offset to show first
inline constexpr ULONG MLM_CUT = 0x01D8;
inline constexpr ULONG MLM_COPY = 0x01D9;
inline constexpr ULONG MLM_PASTE = 0x01DA;
inline constexpr ULONG MLM_CLEAR = 0x01DB;  // deletes the selection
// Text appended at the end of a multi-line edit shows within a few milliseconds, gathered with
// what follows it; this shows it at once.
inline constexpr ULONG MLM_ENABLEREFRESH = 0x01DC;
// Keeps only the newest lines, as a terminal's scrollback does: mp1 = an MLESCROLLBACK, which
// the control copies. Past either bound the oldest lines go, a tenth of the bound at a time, and
// the first line then says so. A bound of 0 lines keeps everything.
inline constexpr ULONG MLM_SETSCROLLBACK = 0x01DD;
// Line marks (MLS_LINEMARKS): lines are counted from 0. MLM_SETLINEMARK: mp1 = line, mp2 = TRUE
// to mark it, FALSE to unmark it; returns whether it was marked. MLM_QUERYLINEMARK: mp1 = line;
// TRUE when marked. MLM_QUERYLINEMARKS: mp1 = a std::vector<LONG> that receives the marked
// lines in order; returns their count.
inline constexpr ULONG MLM_SETLINEMARK = 0x01DE;
inline constexpr ULONG MLM_QUERYLINEMARK = 0x01DF;
inline constexpr ULONG MLM_QUERYLINEMARKS = 0x01E0;
struct MLESCROLLBACK {
  LONG lines;               // lines kept at most, the first line among them
  LONG chars;               // characters kept at most, line breaks counted
  const char* droppedLine;  // the first line once older ones have gone (UTF-8)
};

inline constexpr ULONG MLFIE_CFTEXT = 0;   // import: CR LF or LF; export: LF
inline constexpr ULONG MLFIE_NOTRANS = 1;  // no translation
inline constexpr ULONG MLFIE_WINFMT = 2;   // export writes CR LF

inline constexpr ULONG MLFQS_MINSEL = 1;
inline constexpr ULONG MLFQS_MAXSEL = 2;
inline constexpr ULONG MLFQS_ANCHORSEL = 3;
inline constexpr ULONG MLFQS_CURSORSEL = 4;

inline constexpr USHORT MLN_CHANGE = 7;
// WM_CONTROL from a multi-line edit to its owner: the user asks for the context menu; mp2 =
// MPFROM2SHORT(x, y) in the edit. An owner that shows its own menu (WinPopupMenuItems over the
// edit) returns TRUE; otherwise the edit shows its editing items alone.
inline constexpr USHORT MLN_CONTEXTMENU = 0x0020;

// Message box styles and results.
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MB_ENTERCANCEL = 0x0008;
inline constexpr ULONG MB_NOICON = 0x0000;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
inline constexpr ULONG MB_WARNING = MB_ICONEXCLAMATION;
inline constexpr ULONG MB_ERROR = MB_ICONHAND;
inline constexpr ULONG MB_DEFBUTTON1 = 0x0000;
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_DEFBUTTON3 = 0x0200;
inline constexpr ULONG MB_APPLMODAL = 0x0000;
inline constexpr ULONG MB_SYSTEMMODAL = 0x1000;
inline constexpr ULONG MB_HELP = 0x2000;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
// With MB_YESNO or MB_YESNOCANCEL: the buttons read "Save" and "Discard" (S and D their
// mnemonics) and still answer MBID_YES and MBID_NO. Escape answers Cancel, never Discard.
inline constexpr ULONG MB_SAVEDISCARD = 0x8000;
// With MB_YESNOCANCEL: "Overwrite" and "Reload" (O and R) answering MBID_YES and MBID_NO.
inline constexpr ULONG MB_OVERWRITERELOAD = 0x10000;
// With MB_OKCANCEL: the OK button reads "Save as UTF-8" (U).
inline constexpr ULONG MB_SAVEASUTF8 = 0x20000;
// With MB_YESNOCANCEL: "Save" and "Run Saved" (S and R) answering MBID_YES and MBID_NO.
inline constexpr ULONG MB_SAVERUNSAVED = 0x40000;

inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_HELP = 8;
inline constexpr ULONG MBID_ENTER = 9;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Help manager.
inline constexpr ULONG HM_DISMISS_WINDOW = 0x0221;
inline constexpr ULONG HM_DISPLAY_HELP =
    0x0222;  // mp1 = &USHORT panel id (or the id), mp2 = HM_RESOURCEID
inline constexpr ULONG HM_QUERY_KEYS_HELP = 0x022C;
inline constexpr ULONG HM_ERROR = 0x022E;  // to the window that created the instance, mp1 = HMERR_
inline constexpr ULONG HM_RESOURCEID = 0;
inline constexpr ULONG HM_PANELNAME = 1;

inline constexpr ULONG HMERR_NO_ERROR = 0;
inline constexpr ULONG HMERR_INDEX_NOT_FOUND = 0x2001;  // no panel with that id
inline constexpr ULONG HMERR_OPEN_LIB_FILE = 0x2003;    // library missing or unreadable
inline constexpr ULONG HMERR_READ_LIB_FILE = 0x2004;
inline constexpr ULONG HMERR_INVALID_LIB_FILE = 0x2006;
inline constexpr ULONG HMERR_NO_MEMORY = 0x2007;

// Colour indexes of the classic palette.
inline constexpr LONG CLR_FALSE = -5;
inline constexpr LONG CLR_TRUE = -4;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

// WinQueryWindow.
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QW_FRAMEOWNER = 8;

// Window-word indexes (byte offsets), and the window's style (WinSetWindowBits).
inline constexpr LONG QWL_USER = 0;
inline constexpr LONG QWL_STYLE = -2;

// System values.
inline constexpr LONG SV_CXBORDER = 4;
inline constexpr LONG SV_CYBORDER = 5;
inline constexpr LONG SV_CXDLGFRAME = 9;
inline constexpr LONG SV_CYDLGFRAME = 10;
inline constexpr LONG SV_CYTITLEBAR = 11;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXPOINTER = 22;
inline constexpr LONG SV_CYPOINTER = 23;
inline constexpr LONG SV_CXICON = 38;
inline constexpr LONG SV_CYICON = 39;
inline constexpr LONG SV_DBLCLKTIME = 1;
// 1 where minimising a frame hides it: the desktop would give no minimised window back to the
// application (Wayland). Such a frame is brought back with SWP_RESTORE only.
inline constexpr LONG SV_MINIMIZEHIDES = 200;

// Presentation parameters (WinSetPresParam).
inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;       // ULONG 0xRRGGBB
inline constexpr ULONG PP_FOREGROUNDCOLORINDEX = 2;  // LONG CLR_ index
inline constexpr ULONG PP_BACKGROUNDCOLOR = 3;
inline constexpr ULONG PP_BACKGROUNDCOLORINDEX = 4;
inline constexpr ULONG PP_FONTNAMESIZE = 15;  // "points.Face", e.g. "8.Helv"

// Window positioning.
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// Graphics.
inline constexpr LONG CHDIRN_DEFAULT = 0;
inline constexpr LONG CHDIRN_LEFTRIGHT = 1;
inline constexpr LONG CHDIRN_TOPBOTTOM = 2;
inline constexpr LONG CHDIRN_RIGHTLEFT = 3;
inline constexpr LONG CHDIRN_BOTTOMTOP = 4;

inline constexpr LONG MARKSYM_DEFAULT = 0;
inline constexpr LONG MARKSYM_CROSS = 1;
inline constexpr LONG MARKSYM_PLUS = 2;
inline constexpr LONG MARKSYM_DIAMOND = 3;
inline constexpr LONG MARKSYM_SQUARE = 4;
inline constexpr LONG MARKSYM_SIXPOINTSTAR = 5;
inline constexpr LONG MARKSYM_EIGHTPOINTSTAR = 6;
inline constexpr LONG MARKSYM_SOLIDDIAMOND = 7;
inline constexpr LONG MARKSYM_SOLIDSQUARE = 8;
inline constexpr LONG MARKSYM_DOT = 9;
inline constexpr LONG MARKSYM_SMALLCIRCLE = 10;
inline constexpr LONG MARKSYM_BLANK = 64;

inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;

inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// System pointers.
inline constexpr LONG SPTR_ARROW = 1;
inline constexpr LONG SPTR_TEXT = 2;
inline constexpr LONG SPTR_WAIT = 3;
inline constexpr LONG SPTR_SIZE = 4;
inline constexpr LONG SPTR_MOVE = 5;
inline constexpr LONG SPTR_ILLEGAL = 18;

// WinPeekMsg.
inline constexpr ULONG PM_REMOVE = 0x0001;
inline constexpr ULONG PM_NOREMOVE = 0x0000;

// ---------------------------------------------------------------------------------------------
// Threads and queues. Every thread that uses windows or a queue calls WinInitialize and
// WinCreateMsgQueue; windows are created and run on the main thread only.

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
// On the main thread it also destroys every window that is left.
BOOL WinDestroyMsgQueue(HMQ hmq);
// FALSE when the message is WM_QUIT. On the main thread it serves the window system meanwhile;
// on a worker thread it waits on that thread's own queue.
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// Every dtTimeout milliseconds the window (of the main thread) gets a posted WM_TIMER with mp1 =
// idTimer; never more than one waits at a time. Starting it again changes its interval.
// WinStopTimer ends it, a WM_TIMER still waiting included; so does the window's end. Returns
// idTimer, or 0 for no such window.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
HMQ WinQueryQueueOfThread();  // the calling thread's queue, or 0

// ---------------------------------------------------------------------------------------------
// Classes and windows

BOOL WinRegisterClass(HAB hab, const char* pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, const char* pszClass, const char* pszName, ULONG flStyle,
                     LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind,
                     ULONG id, const void* pCtlData, const void* pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, const char* pszText);
// Copies at most cchBufferMax - 1 bytes (never a partial character) and a NUL; returns the length.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, char* pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
// The name of the window's class ("#1" for a frame); copied as WinQueryWindowText copies.
LONG WinQueryClassName(HWND hwnd, LONG cchMax, char* pch);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
USHORT WinQueryWindowId(HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, void* p);
void* WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
// Sets the bits of flMask in the window's style (index QWL_STYLE) to those of flData. WS_TABSTOP
// on a client that has controls puts it among them as a stop of its own (Tab, Ctrl+Tab).
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);
HWND WinQueryActiveWindow(HWND hwndDesktop);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
// The part of the screen that windows may cover (the screen less the desktop's panels), in
// desktop coordinates; the whole screen where the desktop says nothing. Asked for a top-level
// frame or dialog (in place of HWND_DESKTOP), it is narrowed by how far the desktop's own title
// bar and borders reach beyond that window's rectangle, as far as shown windows tell: a rectangle
// inside it puts the whole window, decorations included, on the work area. FALSE for any other
// window.
BOOL WinQueryDesktopWorkArea(HWND hwnd, RECTL* prclWorkArea);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, const void* pbParam);
HAB WinQueryAnchorBlock(HWND hwnd);

// Top-level windows (and children of any window) in z-order, topmost first.
HENUM WinBeginEnumWindows(HWND hwndParent);
HWND WinGetNextWindow(HENUM henum);
BOOL WinEndEnumWindows(HENUM henum);
BOOL WinLockWindow(HWND hwnd, BOOL fLock);

// ---------------------------------------------------------------------------------------------
// Messages. A send runs the procedure at once on the window's thread (directly when called
// there, re-entrantly; from another thread the caller blocks until it has been handled). A post
// is queued in order and delivered only if the window still exists then.

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A posted message that is accepted but never delivered (its window went before delivery, or its
// queue was destroyed or ended with the message still waiting) is handed to the handler set for
// its id, on the thread that drops it, so that what the message carries can be freed. A null
// handler removes it. Any thread.
using PFNDROP = void (*)(const QMSG* pqmsg);
BOOL WinSetDropHandler(ULONG msg, PFNDROP pfnDrop);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---------------------------------------------------------------------------------------------
// Mouse and pointers

BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);  // hwnd 0 releases
HWND WinQueryCapture(HWND hwndDesktop);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* prgptl, LONG cwpt);
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fLoad);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
BOOL WinDestroyPointer(HPOINTER hptr);

// ---------------------------------------------------------------------------------------------
// Dialogs and message boxes

// Runs the dialog of template idDlg modally; returns what WinDismissDlg gave, DID_ERROR if the
// template is unknown. WM_INITDLG brings pCreateParams in mp2; returning TRUE from it says the
// procedure has set the focus itself.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                void* pCreateParams);
ULONG WinDlgBoxIndirect(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                        const DLGTEMPLATE* pTemplate, void* pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, char* pchBuffer);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, const char* pszText);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
// Any thread; from a worker the box is shown on the main thread and the worker waits.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, const char* pszText, const char* pszCaption,
                    ULONG idWindow, ULONG flStyle);

// ---------------------------------------------------------------------------------------------
// Painting. A window keeps its image; a presentation space draws onto it from any thread and
// keeps it alive until released, also past the window's end.

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prclDest);
// A client's overlay: marks that follow the pointer (a cross-hair, a readout), shown over the
// window's image and never part of it, so a copy, a saved picture and the image's pels hold none
// of them. Main thread only; it starts and is cleared (GpiErase) see-through, and WinReleasePS
// shows what was drawn. 0 for a window without an image.
HPS WinGetOverlayPS(HWND hwnd);
// Clears what the presentation space draws on: an overlay to see-through, an image to
// CLR_BACKGROUND.
BOOL GpiErase(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);  // prcl 0: all
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeClippedChildren);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);

BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiMove(HPS hps, const POINTL* pptl);
LONG GpiLine(HPS hps, const POINTL* pptlEndPoint);  // from the current position, both ends drawn
BOOL GpiSetMarker(HPS hps, LONG lSymbol);
LONG GpiMarker(HPS hps, const POINTL* pptlPoint);  // centred on the point
LONG GpiSetPel(HPS hps, const POINTL* pptlPoint);
// Sets count pels in the current colour in one call, as count GpiSetPel calls would, for a
// caller with many points (a plot); points outside the image or the paint region are skipped.
LONG GpiSetPels(HPS hps, LONG count, const POINTL* aptlPoints);
LONG GpiQueryPel(HPS hps, const POINTL* pptlPoint);  // 0xRRGGBB, -1 outside
// The RGB value (0xRRGGBB) a colour index paints with; -1 for an unknown space. flOptions: 0.
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColorIndex);
// Draws at the baseline; lCount is in bytes.
LONG GpiCharStringAt(HPS hps, const POINTL* pptlStart, LONG lCount, const char* pchString);
LONG GpiCharString(HPS hps, LONG lCount, const char* pchString);
BOOL GpiSetCharDirection(HPS hps, LONG lDirection);
// The character box: cy is the height of the text that follows, in pels as a FIXED (16.16)
// number; cx is not used (the face keeps its proportions). 0 goes back to the default size.
using FIXED = LONG;
inline constexpr FIXED MAKEFIXED(SHORT whole, USHORT fraction) {
  return static_cast<FIXED>((static_cast<std::uint32_t>(static_cast<USHORT>(whole)) << 16) |
                            fraction);
}
struct SIZEF {
  FIXED cx;
  FIXED cy;
};
BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox);
// Corners relative to the start point (TXTBOX_ order); TXTBOX_BOTTOMRIGHT.x is the width.
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, const char* pchString, LONG lCount2,
                     POINTL* aptlPoints);

// ---------------------------------------------------------------------------------------------
// Clipboard: open, empty, set or query, close, all on the main thread.

inline constexpr ULONG CF_TEXT = 1;
inline constexpr ULONG CF_BITMAP = 2;
inline constexpr ULONG CFI_HANDLE = 0x0200;
inline constexpr ULONG CFI_POINTER = 0x0400;

BOOL WinOpenClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
// CF_TEXT with CFI_POINTER: ulData points to NUL-terminated UTF-8 text, which is copied.
// CF_BITMAP with CFI_HANDLE: ulData is a window handle; the window's image is copied.
BOOL WinSetClipbrdData(HAB hab, std::uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo);
// CF_TEXT: the clipboard's text (UTF-8, NUL-terminated), valid until WinCloseClipbrd; 0 when it
// holds no text.
std::uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt);
BOOL WinCloseClipbrd(HAB hab);

// The window's image as it shows now (a drawing under way as far as it has got), encoded as a
// PNG file's bytes. FALSE when the window has no image.
BOOL WinQueryWindowPng(HWND hwnd, std::string* pngBytes);

// ---------------------------------------------------------------------------------------------
// Pop-up menus and the file dialog

struct MENUITEMDEF {
  USHORT id;
  const char* pszText;  // "~" marks the mnemonic; "~~" is a "~" shown
};
// Shows a pop-up menu at (x, y) of hwndOver and returns at once; the item the user chooses
// reaches hwndOwner as a posted WM_COMMAND (CMDSRC_MENU). Over a multi-line edit its own editing
// items come first, then a separator, then these.
BOOL WinPopupMenuItems(HWND hwndOver, HWND hwndOwner, LONG x, LONG y, const MENUITEMDEF* items,
                       ULONG count);

inline constexpr ULONG FDS_OPEN_DIALOG = 0x0100;
inline constexpr ULONG FDS_SAVEAS_DIALOG = 0x0200;
struct FILEDLG {
  ULONG fl;                // FDS_OPEN_DIALOG or FDS_SAVEAS_DIALOG
  LONG lReturn;            // out: DID_OK or DID_CANCEL
  const char* pszTitle;    // the dialog's caption
  std::string szFullFile;  // in: the file offered; out: the file chosen (UTF-8)
};
// Runs the desktop's file dialog modally; returns a non-zero handle once it has been shown.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild);

// ---------------------------------------------------------------------------------------------
// Screen readers. A window given a name is announced by it; a client window with a name also
// exposes its text (WinSetWindowText) as its value and announces each change of it.

BOOL WinSetAccessibleName(HWND hwnd, const char* pszName);
// A value of its own for a named client, in place of its text while it is set: announced at once
// and on each later call. Null goes back to the text (announced with its next change).
BOOL WinSetAccessibleValue(HWND hwnd, const char* pszValue);
// An entry field's grey hint, shown while the field is empty (empty: none). Screen readers get it
// as the field's description, and hear each change of it.
BOOL WinSetPlaceholderText(HWND hwndEntry, const char* pszText);

// ---------------------------------------------------------------------------------------------
// Help manager. The instance is a window: send it HM_DISPLAY_HELP. The library is a text file
// of panels: lines before the first panel are comments; "@panel <id> <title>" starts a panel
// whose body, up to the next such line, is Markdown.

HWND WinCreateHelpInstance(HAB hab, HELPINIT* phinitHMInitStructure);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
