#pragma once
// The graph dialog (template 1000, DPGRAPH): the function of X, its domain and the zoom. Opened
// modally by the keypad's Graph key on a new definition aimed at the display and the tape, and by
// a graph window on its own definition aimed at itself:
//
//   GraphSpec def = ...;  // targetWindow, tapeWindow (0 for none), and for a graph window the
//                         // definition to show
//   ShowGraphDialog(owner, def);  // WinDlgBox on DPGRAPH, unless a graph dialog is open
//
// The dialog reads its creation data while it starts and never frees it: the opener's
// definition stays the opener's. Graph It sends the tape its line and posts UM_GRAPH_SET with a
// new definition to the target; Add, in the dialog a graph window opens, posts UM_GRAPH_ADD.

#include "graph/function.h"
#include "platform/pm.h"

inline constexpr USHORT kGraphDialogId = 1000;

// Control ids.
inline constexpr USHORT kGraphFunctionField = 8020;
inline constexpr USHORT kGraphStartField = 8021;
inline constexpr USHORT kGraphEndField = 8022;
inline constexpr USHORT kGraphByField = 8023;
inline constexpr USHORT kGraphZoomField = 8028;
inline constexpr USHORT kGraphItButton = 11021;
inline constexpr USHORT kGraphHelpButton = 11013;
inline constexpr USHORT kGraphCancelButton = 11020;
inline constexpr USHORT kGraphAddButton = 11022;

// The template, in dialog units; start-up registers it (WinAddDlgTemplate).
extern const DLGTEMPLATE kGraphDialogTemplate;

// Whether the dialog offers Add, which posts the new definition with UM_GRAPH_ADD: a graph
// window's does (kFull: greyed, the window shows as many functions as it can), the keypad's not.
enum class GraphDialogAdd { kNone, kOffered, kFull };
// What DPGRAPH gets as its creation data.
struct GraphDialogOpening {
  const GraphSpec* def;
  GraphDialogAdd add;
};

// Opens the dialog modally on the opener's definition, owned by `owner`, and returns once it is
// closed. Only one is open at a time: while one is, it is brought forward instead, with the
// definition and target it has, and this returns at once.
void ShowGraphDialog(HWND owner, GraphSpec& opener, GraphDialogAdd add = GraphDialogAdd::kNone);

MRESULT DPGRAPH(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
