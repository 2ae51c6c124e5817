#pragma once
// One row per window subsystem: everything start-up needs of it. Each windows/<subsystem>/
// exports its row as k<Subsystem>Subsystem (windows/calc/ exports kCalcSubsystem), and
// windows/CMakeLists.txt lists the subsystems in the order start-up walks their rows: it
// registers every row's classes, dialog templates and drop handlers, then opens what each row
// opens, then runs the message loop; at the end it asks each row whether the application may
// quit, and ends the rows in reverse order.
//
// Adding a window subsystem: its folder under windows/ (a CMakeLists.txt that makes
// devodid_<name>_windows, and the window code with its row), and its name in that list; its
// messages, if it has any, go to shell/messages.h. Define the row as
//   extern const Subsystem kNameSubsystem{.name = "name", .classes = kClasses, ...};
// (or declare it in a header the definition includes): a namespace-scope const is otherwise
// private to its file, and the table of rows could not reach it.

#include <span>
#include <vector>

#include "platform/pm.h"
#include "shell/shell.h"

// A posted message whose mp1 carries a block: when the message never reaches its window
// (closed meanwhile), `drop` frees the block instead (WinSetDropHandler).
struct DropHandler {
  ULONG msg;
  PFNDROP drop;
};

struct Subsystem {
  const char* name = "";
  // Registered in this order, on the main thread's anchor block.
  std::span<const WindowClass> classes = {};
  // Dialog templates, made known with WinAddDlgTemplate.
  std::span<const DLGTEMPLATE* const> dialogs = {};
  std::span<const DropHandler> drops = {};
  // Before the window system starts: work its `open` will need that can go on meanwhile on a
  // thread of its own (reading a file). nullptr: nothing.
  void (*prepare)() = nullptr;
  // What the subsystem shows or starts from the beginning, after every row is registered;
  // returns the frames it opened, in the order it created them. nullptr: nothing.
  std::vector<HWND> (*open)() = nullptr;
  // Asked when the main loop has ended (WM_QUIT): false keeps the application going (an editor
  // with unsaved changes may ask the user). nullptr: it may.
  bool (*mayQuit)() = nullptr;
  // At shut-down, before the windows go, in reverse row order. nullptr: nothing to do.
  void (*end)() = nullptr;
};

// What one row opened at start-up.
struct OpenedRow {
  const Subsystem* row;
  std::vector<HWND> frames;
};

// The kit's own row, walked before every subsystem's: the About window's class. Start-up shows
// About last, over everything the rows opened.
extern const Subsystem kKitSubsystem;
