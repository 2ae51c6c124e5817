#pragma once

// What DEVOdid keeps from one run to the next: the tape, the ten registers as typed, the number
// mode, the number in the display and the graph windows. They live in one state file,
// $XDG_STATE_HOME/devodid/session, which a thread of its own replaces in one step (temporary,
// flush, rename) whenever it is handed a newer state, so the window that hands it over never
// waits for the disk.
//
// The file is text, one item a line after its first line "DEVOdid state <version>":
//   mode DEC | HEX
//   display "<text>"
//   register <0-9> "<text>"
//   graph "<function>" <start> <end> <by> <zoom> <x> <y> <cx> <cy>
//   added "<function>"     (version 2) a function drawn over the graph above, one a line
//   origin <x> <y>         (version 2) where its original view puts the origin, in design units
//   view <zoom> <origin x> <origin y> <start> <end> <by>   (version 2) the view it shows
//   tape <bytes>           then that many bytes of the tape's text and a line end
//   end
// Texts are quoted with backslash escapes (\\, \", \n, \r, \t, \xHH); numbers are written so
// that they read back exactly. A later version may add lines; each line it adds after a graph
// line belongs to that window, as the added, origin and view lines of version 2 do: without them
// (version 1) a window shows its one function in its definition's own view. A file of a newer
// version than this one is never read nor written over.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr int kSessionVersion = 2;
// A state file larger than this is not read: no state this program writes comes near it.
inline constexpr std::size_t kSessionFileMax = 64u << 20;
inline constexpr std::size_t kSessionRegisters = 10;

// A graph window's view: the origin's design point, the zoom and the x values plotted.
struct SessionView {
  double zoom = 0.0, originX = 0.0, originY = 0.0, start = 0.0, end = 0.0, by = 0.0;
  bool operator==(const SessionView&) const = default;
};

struct SessionGraph {
  std::string function;  // as typed, upper-cased
  double start = 0.0, end = 0.0, by = 0.0, zoom = 0.0;
  // The frame on the desktop: bottom left corner (origin at the screen's bottom left) and size.
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  std::vector<std::string> added = {};  // functions drawn over it, in order
  // Where the original view (the numbers above) puts the origin.
  double originX = 100.0, originY = 78.0;
  std::optional<SessionView> view = {};  // none: the original view
  bool operator==(const SessionGraph&) const = default;
};

struct Session {
  std::string tape;  // lines ending in "\n"
  std::array<std::string, kSessionRegisters> registers;
  std::uint16_t mode = 1;            // 1 decimal, 2 hexadecimal, as the keys' ids
  std::string display;               // the number shown, in reading order
  std::vector<SessionGraph> graphs;  // bottom-most window first
  bool operator==(const Session&) const = default;
};

// The state file's text.
std::string FormatSession(const Session& session);

enum class SessionParse { kOk, kBad, kNewer };
// Reads a state file's text into `session`. kBad (with why in `why`) for anything this program
// would not have written: empty, cut short, binary, malformed; kNewer for a file of a later
// version, which is not read further.
SessionParse ParseSession(std::string_view text, Session& session, std::string& why);

// The folder of the state file: $XDG_STATE_HOME/devodid (an empty or relative XDG_STATE_HOME
// counts as unset), else $HOME/.local/state/devodid; empty when neither is set.
std::string ChooseStateFolder(const char* xdgStateHome, const char* home);

// The folder this run keeps its state in, set once by start-up before the windows open. Empty,
// as it is unless set (and with `devodid --fresh`): the run neither reads nor writes a state.
void SetStateFolder(std::string folder);
const std::string& StateFolder();

std::string SessionFile(const std::string& folder);     // folder + "/session"
std::string SessionBadFile(const std::string& folder);  // folder + "/session.bad"

struct SessionLoad {
  bool restored = false;  // `session` holds the saved state
  bool mayWrite = true;   // false: the file is left alone for this run
  std::string note;       // one line for stderr, without its line end; empty: nothing to say
};
// Reads the state file of `folder`. A missing file is a first start (nothing restored, nothing
// said). A file that can not be used (empty, cut short, binary, over kSessionFileMax, not a
// file) is moved aside as session.bad, replacing an older one, and said so; one of a newer
// version is left as it is and not written over.
SessionLoad LoadSession(const std::string& folder, Session& session);

// Starts LoadSession of `folder` on a thread of its own, so that start-up can open its windows
// meanwhile. TakeSession then gives its result (waiting for it) when it was started for that
// folder, else loads now. Main thread only.
void PrefetchSession(const std::string& folder);
SessionLoad TakeSession(const std::string& folder, Session& session);

// The thread that writes the state file. Save hands it a state and returns at once; the thread
// writes the newest state it has been handed as soon as it is free, so a state that waits is
// replaced by a newer one rather than queued behind it. A failed write says so on stderr in one
// line (once, until a write succeeds again). The folder is made when the first state is written.
class SessionWriter {
 public:
  explicit SessionWriter(std::string folder);
  ~SessionWriter();  // Finish()
  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;

  void Save(Session session);
  // Writes what waits and ends the thread; Save does nothing afterwards.
  void Finish();
  // Writes completed without a failure so far, failed ones; for tests and benchmarks.
  std::uint64_t Written() const;
  std::uint64_t Failed() const;

 private:
  void Run();

  const std::string folder_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<const Session> waiting_;
  bool finishing_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t failed_ = 0;
  std::thread thread_;
};
