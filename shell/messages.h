#pragma once
// The application's own messages: the one table of what its windows and worker threads say to
// each other. Windows and threads never call into each other's code for their state.
//
// Delivery kinds:
//   sent          WinSendMsg: the sender waits until the receiver's procedure has returned, also
//                 from another thread.
//   posted        WinPostMsg: queued for the window's thread; the sender does not wait.
//   queue-posted  WinPostQueueMsg to a worker thread's queue, which has no window.
//
// Ownership:
//   - A block (AllocBlock) handed over with a posted message, or marked "passes" below, belongs to
//     the receiver once the message is delivered: the receiver frees it (FreeBlock) or keeps it as
//     its own state, and the sender never touches it again.
//   - A text handed over with a sent message and not marked "passes" stays the sender's: the
//     receiver copies what it needs before it returns.
//   - A value block is a block holding one double. Texts are NUL-terminated UTF-8.
//   - A posted block whose window goes before the message is delivered is freed by the drop
//     handler that start-up sets for its message (WinSetDropHandler, DropBlock): UM_KEYPAD_HANDLES
//     and UM_GRAPH_SET.
//
// Order the windows rely on:
//   1. UM_KEYPAD_HANDLES is posted after all four start-up windows exist, so the keypad handles
//      it after its own WM_CREATE, from the main message loop.
//   2. A sent message is handled to its end before the sender goes on; the engine reuses its
//      entry buffer right after UM_DISPLAY_TEXT, UM_TAPE_APPEND and WM_COMMAND 71, the runner its
//      buffers after UM_RUNWRITE, UM_RUNCLEAR and UM_RUNREADFETCH.
//   3. The posted UM_DISPLAY_TEXT of the DEC and HEX keys points into the engine's entry buffer,
//      which the engine leaves unchanged until the display has handled the message.
//   4. A worker thread never touches a window's state: everything it shows goes through a message
//      to the window's thread, except drawing into a presentation space handed over with
//      UM_GRAPH_DRAW. The main thread never sends to a worker.

#include <string>

#include "platform/pm.h"

// start-up -> keypad client (WPCALC), posted.
// mp1: PeerHandles block (tape client, display window, memory client); passes. mp2: 0.
// The keypad stores the three handles and frees the block.
inline constexpr ULONG UM_KEYPAD_HANDLES = WM_USER + 0x01;
struct PeerHandles {
  HWND tapeClient;
  HWND displayFrame;
  HWND memoryClient;
};

// calculator engine -> display (WPDISP), sent; posted by the DEC and HEX keys.
// mp1: the text to show, stays the engine's. mp2: 0.
// Leaves graph mode, clears the bottom strip and shows the text right-aligned.
inline constexpr ULONG UM_DISPLAY_TEXT = WM_USER + 0x02;

// calculator engine ("C") -> display, sent. mp1: the text "0". mp2: 0.
// Leaves graph mode, clears the whole display, shows the text.
inline constexpr ULONG UM_DISPLAY_CLEAR = WM_USER + 0x03;

// graph dialog (DPGRAPH) -> the GraphSpec's target: the display or a graph window client
// (WPGRAPH), posted. mp1: a new GraphSpec block; passes. mp2: 0.
// Display: copies the definition, frees the block, enters graph mode, draws the preview.
// Graph window: takes the new definition in place of its old functions and view, frees the
// block, retitles its frame "ƒ(x) = " + the function text and asks for its redraw. The new graph
// keeps where the window's view put the origin while Start, End and Zoom are those its dialog
// showed; otherwise its origin is in the middle.
// The dialog's own creation data (WinDlgBox) is a GraphDialogOpening: the opener's GraphSpec,
// which stays the opener's (the keypad's new one aimed at the display and the tape, or a graph
// window's copy of its own definition, with its view's numbers, aimed at itself, tape 0), and
// whether the dialog offers Add.
inline constexpr ULONG UM_GRAPH_SET = WM_USER + 0x04;

// calculator engine, graph dialog -> ticker-tape client (WPTAPE), sent.
// mp1: one line of text without line end, stays the sender's. mp2: 0.
// Appends the line and a line end.
inline constexpr ULONG UM_TAPE_APPEND = WM_USER + 0x05;

// calculator engine ("TC") -> ticker-tape client, posted. mp1, mp2: 0. Empties the tape.
inline constexpr ULONG UM_TAPE_CLEAR = WM_USER + 0x06;

// calculator engine ("MIn") -> memory registers client (WPMEM), sent.
// mp1: value block; passes. mp2: 0.
// Keeps the value until the next register button press, which writes it into that register.
inline constexpr ULONG UM_MEM_STORE = WM_USER + 0x07;

// Two directions, one number:
// calculator engine ("MOut") -> memory registers client, sent. mp1: the keypad client's handle.
//   Arms recall: every later register button press sends that register's value back, until the
//   next UM_MEM_STORE.
// memory registers client -> keypad client, sent. mp1: value block with the register's value;
//   passes. The value becomes the entry, "<MemIn>" goes to the tape, the block is freed.
inline constexpr ULONG UM_MEM_RECALL = WM_USER + 0x08;

// calculator engine ("MC") -> memory registers client, posted. mp1, mp2: 0.
// Sets all ten registers to a single blank.
inline constexpr ULONG UM_MEM_CLEAR = WM_USER + 0x09;

// 0x100a is not assigned.

// StartProgramRun (main thread) -> runner thread's queue, queue-posted.
// mp1: the ProgRef copy; passes. mp2: 0. The runner loads and executes the program.
inline constexpr ULONG UM_RUNSTART = WM_USER + 0x0b;

// runner (WD) -> run window client (WPRUN), sent. mp1: text block; passes. mp2: 0.
// Appends the text as one line of output, frees the block; result 0.
inline constexpr ULONG UM_RUNWRITE = WM_USER + 0x0c;

// runner (RD) -> run window client, posted. mp1, mp2: 0. Marks the window as waiting for input.
inline constexpr ULONG UM_RUNREADREQUEST = WM_USER + 0x0d;

// runner (RD) -> run window client, sent. mp1, mp2: 0.
// Result: a new 31-byte block with the input field's text (at most 29 characters), owned by the
// runner. Clears the waiting mark and the field.
inline constexpr ULONG UM_RUNREADFETCH = WM_USER + 0x0e;

// 0x100f is not assigned.

// runner -> run window client; sent at a normal end, posted after a parse or run-time error.
// mp1, mp2: 0. Replaces the input field by the Done button and focuses it.
inline constexpr ULONG UM_RUNDONE = WM_USER + 0x10;

// runner (CLRS) -> run window client, sent. mp1, mp2: 0.
// Empties the output area and starts output at its top again.
inline constexpr ULONG UM_RUNCLEAR = WM_USER + 0x11;

// graph window client -> drawing thread's queue (GraphThreadQueue), queue-posted.
// mp1: a drawing request in a block (a copy of the window's picture: its view and its functions'
// forms and colours, the window's size, and the request's ticket, whose cancel flag the window
// and the thread share); passes (the thread frees it). mp2: a presentation space of the window;
// passes. The thread draws axes and curves into it, unless or until the window sets the flag
// (a newer view, a close), then releases it. Nothing the thread uses belongs to the window any
// more, so the window may be closed or redefined while its drawing is queued or under way; the
// platform keeps the space's image alive until the release. A refused post: the window draws and
// releases it itself.
inline constexpr ULONG UM_GRAPH_DRAW = WM_USER + 0x12;

// 0x1013 is not assigned.

// graph window client -> itself, posted from its paint handling (WM_PAINT only validates) and
// when its view changes, once until it is handled, however often it was asked for meanwhile.
// mp1, mp2: 0. Clears the window to dark green and queue-posts UM_GRAPH_DRAW.
inline constexpr ULONG UM_GRAPH_REDRAW = WM_USER + 0x14;

// runner -> run window client, sent after a parse or run-time error at a line of the program's
// file. mp1: the line, from 1. mp2: 0. Writes "Line <n>." as the last line of the output and has
// the program's editor show that line.
inline constexpr ULONG UM_RUNERRORLINE = WM_USER + 0x15;

// saved state (start-up) -> keypad client, posted after UM_KEYPAD_HANDLES.
// mp1: KeypadResume block; passes. mp2: 0.
// The keypad takes up the mode and the number an earlier run showed (CalcResume), shows the
// number and paints its mode indicator, and frees the block.
inline constexpr ULONG UM_KEYPAD_RESUME = WM_USER + 0x16;
struct KeypadResume {
  USHORT mode;        // MODE_DEC or MODE_HEX
  std::string shown;  // the display's text then
};

// runner -> run window client, sent when a run has paused before an instruction (a step, a
// marked line, or a pause the user asked for). mp1: RunPause block (windows/prog/run.h); passes.
// mp2: 0. Shows the registers and the line about to run; result kRunTextTaken once it has the
// block. The runner then waits in its gate.
inline constexpr ULONG UM_RUNPAUSED = WM_USER + 0x17;

// graph dialog opened from a graph window ("Add") -> that window's client, posted.
// mp1: a new GraphSpec block; passes. mp2: 0.
// The window draws the function over those it shows, in the next colour, with the dialog's
// numbers for all of them, frees the block and retitles its frame with every function.
inline constexpr ULONG UM_GRAPH_ADD = WM_USER + 0x18;

// Platform messages the application sends or posts to its own windows as commands:
//   WM_COMMAND 71       engine -> keypad client, sent: the "=" key, completing the pending
//                       operation before an operator, "√X" or "X²" goes on.
//   WM_COMMAND 11014    program directory -> an open editor's frame, sent: the editor's Rename.
//   WM_BUTTON1DBLCLK    graph window client -> itself, posted on Enter: opens the graph dialog.
//   WM_CLOSE            run window client -> itself, posted by its Done button.
