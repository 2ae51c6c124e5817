// The grapher's row of start-up.
#include "shell/subsystem.h"
#include "graph/function.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "windows/graph/graph_dialog.h"
#include "windows/graph/graph_window.h"

namespace {

const WindowClass kClasses[] = {kGraphClass};
const DLGTEMPLATE* const kDialogs[] = {&kGraphDialogTemplate};
// Both messages carry a GraphSpec block, so the same handler template serves them; only the
// message tells a new definition from an added function.
const DropHandler kDrops[] = {{UM_GRAPH_SET, DropBlock<GraphSpec>},
                              {UM_GRAPH_ADD, DropBlock<GraphSpec>}};

// Creates no window, so the list it returns is empty; the drawing thread is started here for the
// graph windows to come.
std::vector<HWND> StartDrawing() {
  StartGraphThread();
  return {};
}

}  // namespace

const Subsystem kGraphSubsystem{.name = "graph",
                                .classes = kClasses,
                                .dialogs = kDialogs,
                                .drops = kDrops,
                                .open = StartDrawing};
