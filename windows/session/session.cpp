// The saved state: at start-up the tape, the registers, the mode and the display's number come
// back and the graph windows reopen where they were; while the application runs, what they show
// is looked at once a second and, when it changed, handed to the thread that writes the state
// file; once more at the end. Its window is an object window of its own, which only receives its
// timer.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graph/function.h"
#include "library/session.h"
#include "platform/pm.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "shell/subsystem.h"
#include "windows/calc/windows.h"
#include "windows/graph/graph_window.h"

MRESULT WPSESSION(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

namespace {

inline constexpr WindowClass kSessionClass{"calc_session", WPSESSION, 0, kRecordWords};
constexpr ULONG kSaveTimer = 1;
// At most one write a second while things change.
constexpr ULONG kSaveIntervalMs = 1000;

// Start-up's hand-over to the session's window.
struct SessionStart {
  Session shown;
  bool tapeKnown;
  std::uint64_t tapeRevision;
};

struct SessionRecord {
  SessionRecord(const std::string& folder, SessionStart& start)
      : writer(folder),
        last(std::move(start.shown)),
        tapeKnown(start.tapeKnown),
        tapeRevision(start.tapeRevision) {}
  SessionWriter writer;
  // What the windows showed when the writer was last handed a state (or at start-up).
  Session last;
  // Whether last.tape is the tape's text: a tape put back at start-up is read the first time a
  // state is saved, not while the windows open.
  bool tapeKnown;
  std::uint64_t tapeRevision;  // the tape's when last.tape was read
};
using Record = WindowRecord<SessionRecord>;

HWND ClientOfClass(const char* className) {
  return WinWindowFromID(FindFrameByClass(className), FID_CLIENT);
}

// Everything the windows show but the tape's text, which is read only when it changed.
Session ShownButTape() {
  Session s;
  KeypadNumber(ClientOfClass(kKeypadClass.name), s.mode, s.display);
  s.registers = RegisterTexts(ClientOfClass(kMemoryClass.name));
  const std::vector<HWND> frames = FramesOfClass(kGraphClass.name);
  // Bottom-most first: reopened in this order, the topmost ends on top again.
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    GraphWindowContents c;
    SWP swp{};
    if (!GraphWindowContentsOf(WinWindowFromID(*frame, FID_CLIENT), c) ||
        !WinQueryWindowPos(*frame, &swp))
      continue;
    const GraphSpec& def = c.def;
    SessionGraph g{std::string(GetGraphText(def.functionText)),
                   def.start,
                   def.end,
                   def.by,
                   def.zoom,
                   swp.x,
                   swp.y,
                   swp.cx,
                   swp.cy};
    for (const GraphSpec& f : c.added) g.added.emplace_back(GetGraphText(f.functionText));
    g.originX = c.original.originX;
    g.originY = c.original.originY;
    if (!(c.view == c.original)) {
      const GraphView& v = c.view;
      g.view = SessionView{v.zoom, v.originX, v.originY, v.start, v.end, v.by};
    }
    s.graphs.push_back(std::move(g));
  }
  return s;
}

bool SameButTape(const Session& a, const Session& b) {
  return a.mode == b.mode && a.display == b.display && a.registers == b.registers &&
         a.graphs == b.graphs;
}

// Hands the writer what the windows show, if that changed since it was last handed a state.
void SaveIfChanged(SessionRecord& rec) {
  Session now = ShownButTape();
  const HWND tape = ClientOfClass(kTapeClass.name);
  const std::uint64_t revision = TapeRevision(tape);
  const bool tapeChanged = revision != rec.tapeRevision;
  if (!tapeChanged && SameButTape(now, rec.last)) return;
  if (tapeChanged || !rec.tapeKnown) {
    now.tape = TapeText(tape);
    rec.tapeRevision = revision;
    rec.tapeKnown = true;
  } else {
    now.tape = std::move(rec.last.tape);
  }
  rec.last = std::move(now);
  rec.writer.Save(rec.last);
}

// The definition of a graph window of the state file; false for one that would be refused now.
bool DefinitionOf(const SessionGraph& g, GraphSpec& def) {
  def = GraphSpec{};
  if (PrepareGraphFunction(g.function, def) != kFunctionOk) return false;
  if (!std::isfinite(g.start) || !std::isfinite(g.end) || !std::isfinite(g.by) ||
      !std::isfinite(g.zoom) || !(g.start < g.end) || !(g.by > 0.0))
    return false;
  def.start = g.start;
  def.end = g.end;
  def.by = g.by;
  def.zoom = g.zoom;
  return true;
}

// Puts the saved state back into the windows; returns what they show then, but the tape.
Session Restore(Session& saved) {
  RestoreTape(ClientOfClass(kTapeClass.name), std::move(saved.tape));
  RestoreRegisters(ClientOfClass(kMemoryClass.name), saved.registers);
  // Posted, so that the keypad has its display's handle (UM_KEYPAD_HANDLES, posted before).
  Block<KeypadResume>(KeypadResume{saved.mode, saved.display})
      .Post(ClientOfClass(kKeypadClass.name), UM_KEYPAD_RESUME);
  bool reopened = false;
  for (const SessionGraph& g : saved.graphs) {
    GraphWindowContents c;
    if (!DefinitionOf(g, c.def)) continue;
    // What would be refused now is left out; the window checks the views.
    for (const std::string& f : g.added)
      if (GraphSpec added{}; PrepareGraphFunction(f, added) == kFunctionOk)
        c.added.push_back(added);
    c.original = DefinitionView(c.def, g.originX, g.originY);
    c.view = c.original;
    if (const std::optional<SessionView>& v = g.view)
      c.view = GraphView{v->zoom, v->originX, v->originY, v->start, v->end, v->by};
    reopened = ReopenGraphWindow(g.x, g.y, c) != 0 || reopened;
  }
  // The keypad has the keyboard, as at every start.
  if (reopened) WinSetFocus(HWND_DESKTOP, ClientOfClass(kKeypadClass.name));
  Session shown = ShownButTape();
  // The number as the keypad will show it, once it has taken it up.
  shown.mode = saved.mode;
  shown.display = saved.display;
  return shown;
}

// The state file is read while the other rows open their windows.
void PrepareSession() {
  if (!StateFolder().empty()) PrefetchSession(StateFolder());
}

std::vector<HWND> OpenSession() {
  const std::string& folder = StateFolder();
  if (folder.empty()) return {};
  Session saved;
  const SessionLoad load = TakeSession(folder, saved);
  if (!load.note.empty()) std::fprintf(stderr, "%s\n", load.note.c_str());
  SessionStart start{load.restored ? Restore(saved) : ShownButTape(), !load.restored,
                     TapeRevision(ClientOfClass(kTapeClass.name))};
  if (!load.mayWrite) return {};
  const HWND hwnd = WinCreateWindow(HWND_OBJECT, kSessionClass.name, nullptr, 0, 0, 0, 0, 0, 0,
                                    HWND_TOP, 0, &start, nullptr);
  WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kSaveTimer, kSaveIntervalMs);
  return {};
}

void EndSession() {
  HENUM henum = WinBeginEnumWindows(HWND_OBJECT);
  std::vector<HWND> windows;
  while (const HWND hwnd = WinGetNextWindow(henum)) windows.push_back(hwnd);
  WinEndEnumWindows(henum);
  for (const HWND hwnd : windows) {
    if (!IsOfClass(hwnd, kSessionClass.name)) continue;
    if (SessionRecord* rec = Record::Get(hwnd)) {
      SaveIfChanged(*rec);
      rec->writer.Finish();
    }
    WinDestroyWindow(hwnd);
  }
}

const WindowClass kClasses[] = {kSessionClass};

}  // namespace

MRESULT WPSESSION(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      // The creation data, what the windows show, is start-up's: the record takes it over.
      if (auto* start = static_cast<SessionStart*>(PVOIDFROMMP(mp1)))
        Record::Create(hwnd, StateFolder(), *start);
      return 0;
    case WM_TIMER:
      if (LONGFROMMP(mp1) == kSaveTimer)
        if (SessionRecord* rec = Record::Get(hwnd)) SaveIfChanged(*rec);
      return 0;
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

extern const Subsystem kSessionSubsystem{.name = "session",
                                         .classes = kClasses,
                                         .prepare = PrepareSession,
                                         .open = OpenSession,
                                         .end = EndSession};
