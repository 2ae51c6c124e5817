#pragma once
// Graph windows ("calc_graph", WPGRAPH) and the one drawing thread that draws them. A window
// clears itself and queues a drawing request; the thread draws axes and points into the
// presentation space that came with the request and releases it.
//
// A window shows up to kMaxGraphFunctions functions (its definition's and those Add drew over
// it), each in its colour of kGraphColors, in a view the user moves: the wheel zooms about the
// pointer, a drag with button 1 pans, Home goes back to the original view (the dialog's domain
// and zoom). Under the pointer, or at the cursor that Left and Right move by one step, a readout
// in a corner gives x and each function's value, with a cross-hair on each curve; it is drawn on
// the window's overlay, so no copy or saved picture holds it.
//
// Lifetime: a request carries its own copy of the window's picture, in a block that passes to
// the thread, and a presentation space that the platform keeps drawable (its image alive) until
// the thread releases it. The window may be closed or redefined at any moment: the thread never
// reads the window's own state. The request's ticket is shared, counted, between the window and
// the thread: a newer view, a new definition or the window's end sets its flag, and the thread,
// which looks at it before it starts and before each block of points, gives the drawing up.

#include <atomic>
#include <cstdint>
#include <string>

#include <vector>

#include "graph/function.h"
#include "graph/view.h"
#include "platform/pm.h"
#include "shell/shell.h"
#include "shell/subsystem.h"

MRESULT WPGRAPH(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
inline constexpr WindowClass kGraphClass{"calc_graph", WPGRAPH, 0, kRecordWords};

inline constexpr USHORT kGraphFrameId = 400;
// A graph window is placed at its drop point, unscaled, with this size in design units.
inline constexpr double kGraphWidth = 206;
inline constexpr double kGraphHeight = 181;
inline constexpr ULONG kFlagsGraph = kFlagsDialog;  // title bar, system menu, minimise, icon

// The drawing thread's queue; 0 until the thread has made it. Written once by the thread.
extern std::atomic<HMQ> GraphThreadQueue;

// The colours of a window's functions, in order: each readable on the dark green.
inline constexpr int kMaxGraphFunctions = kMaxGraphLayers;
inline constexpr LONG kGraphColors[kMaxGraphFunctions] = {CLR_YELLOW, CLR_WHITE, CLR_CYAN,
                                                          CLR_BLACK};

// Drawings the thread has taken from its queue since the process started: drawn to their end,
// and given up (before they began or part way) because a newer view was asked for first.
struct GraphDrawingCounts {
  std::uint64_t finished = 0;
  std::uint64_t cancelled = 0;
};
GraphDrawingCounts GraphDrawings();

// Starts the drawing thread and waits (briefly) until its queue exists, so that the first graph
// window finds it. The thread lives as long as the process: a second call, after an end and a new
// start of the window system in the same process, finds it running and does nothing.
void StartGraphThread();

// A new graph window showing a copy of source's text, form and four numbers, its frame's
// bottom-left corner at desktop point (x - 100, y - 80) unless that would leave it out of reach
// (then it is moved just far enough in). Returns the frame.
HWND CreateGraphWindow(LONG x, LONG y, const GraphSpec& source);

// A graph window of an earlier run, its frame's bottom-left corner at desktop point (x, y) and
// kept wholly on the work area, shown on top as a dragged-out one is. Returns the frame.
HWND ReopenGraphWindow(LONG x, LONG y, const GraphSpec& source);

// The definition a graph window's client shows; false for a window that is no graph window.
bool GraphWindowDefinition(HWND client, GraphSpec& def);

// All that a graph window shows, as a later run reopens it.
struct GraphWindowContents {
  GraphSpec def;                 // the first function, and the numbers of Graph It or Add
  std::vector<GraphSpec> added;  // the functions drawn over it, in order: text and form
  GraphView original;            // def's own view, where Home goes back to
  GraphView view;                // the view it shows now
};
bool GraphWindowContentsOf(HWND client, GraphWindowContents& contents);
// As ReopenGraphWindow; the functions beyond the colours, and a view that could not be drawn,
// are left out.
HWND ReopenGraphWindow(LONG x, LONG y, const GraphWindowContents& contents);

// The readout as the window shows it now, a line each ("x = 10." then "ƒ(x) = 100." for each
// function); empty while none is shown.
std::string GraphReadoutText(HWND client);

// The title of a graph window of that definition: "ƒ(x) = " and the function text; with
// functions drawn over it, theirs follow, each after "; ".
std::string GraphTitle(const GraphSpec& def, const std::vector<GraphSpec>& added = {});

// Puts what the window shows now onto the clipboard as a picture (a drawing still under way as
// far as it has got). FALSE when the clipboard could not be had.
BOOL CopyGraphPicture(HWND hwnd);

// The grapher's row of start-up: the graph window's class, the graph dialog's template, the drop
// handlers of UM_GRAPH_SET and UM_GRAPH_ADD, and the drawing thread, started once every row is
// registered.
extern const Subsystem kGraphSubsystem;
