#pragma once
// Graph windows ("calc_graph", WPGRAPH) and the one drawing thread that draws them. A window
// clears itself and queues a drawing request; the thread draws axes and points into the
// presentation space that came with the request and releases it.
//
// Lifetime: a request carries its own copy of the window's definition, in a block that passes to
// the thread, and a presentation space that the platform keeps drawable (its image alive) until
// the thread releases it. The window may be closed or redefined at any moment: the thread never
// reads the window's own state.

#include <atomic>
#include <cstdint>
#include <string>

#include "graph/function.h"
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

// The title of a graph window of that definition: "ƒ(x) = " and the function text.
std::string GraphTitle(const GraphSpec& def);

// Puts what the window shows now onto the clipboard as a picture (a drawing still under way as
// far as it has got). FALSE when the clipboard could not be had.
BOOL CopyGraphPicture(HWND hwnd);

// The grapher's row of start-up: the graph window's class, the graph dialog's template, the drop
// handler of UM_GRAPH_SET, and the drawing thread, started once every row is registered.
extern const Subsystem kGraphSubsystem;
