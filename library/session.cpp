/*
 * Turns a calculator state into a text file of keyed lines and back, and does the loading and
 * saving around it. FormatSession and ParseSession mirror each other, so a key, or the order of
 * numbers on a line, has to change in both. PrefetchSession runs LoadSession on a thread and
 * leaves the result in g_prefetched, from which TakeSession hands it out after a join; both belong
 * to one calling thread. SessionWriter has a thread of its own that takes the newest state given
 * to Save and replaces the file with it, sharing the waiting state, the finishing flag and the
 * counts under one mutex.
 */
#include "library/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "library/characters.h"
#include "library/files.h"
#include "platform/os/dos.h"

namespace {

constexpr std::string_view kHeader = "DEVOdid state ";

// Writes `text` so that it stays on one line and Line::Quoted gets the same bytes back. A raw line
// feed would end the line for ParseSession and a raw NUL would fail PlainText, so control
// characters are escaped; bytes from 0x80 up pass unchanged, which keeps UTF-8 readable.
void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte is negative and would pass for a control character in the
    // test against 0x20.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          // Two digits, high half first: 0x1B gives 1 and 11, so \x1B.
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double, whatever the locale.
void AppendNumber(std::string& out, double v) {
  // The shortest form of a double takes at most 24 characters, so to_chars can not run out of room
  // here.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <typename Int>
void AppendInt(std::string& out, Int v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Reads the words of one line, from the left.
class Line {
 public:
  explicit Line(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return at_ == text_.size();
  }
  // The next run of characters up to a space, or nothing at the end of the line. Only the space
  // separates words, a tab does not. The result points into the line's text and lives no longer
  // than that.
  std::optional<std::string_view> Word() {
    SkipBlanks();
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] != ' ') ++at_;
    if (from == at_) return std::nullopt;
    return text_.substr(from, at_ - from);
  }
  template <typename T>
  std::optional<T> Number() {
    const auto w = Word();
    if (!w) return std::nullopt;
    T v{};
    const auto r = std::from_chars(w->data(), w->data() + w->size(), v);
    // The number has to fill its word: "12x" stops before the x and is refused, as is a value too
    // large for T or a minus sign when T is unsigned.
    if (r.ec != std::errc() || r.ptr != w->data() + w->size()) return std::nullopt;
    return v;
  }
  // Undoes AppendQuoted. Gives nothing when the opening or closing quote is missing or an escape
  // is unknown; the position may then be in the middle of the string, so the caller has to give
  // the line up.
  std::optional<std::string> Quoted() {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    std::string out;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at_ >= text_.size()) return std::nullopt;
      switch (text_[at_]) {
        case '"':
        case '\\':
          out += text_[at_];
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          // `at_` is on the x, so the x and two digits make three characters that must still be
          // there.
          if (text_.size() - at_ < 3) return std::nullopt;
          unsigned v = 0;
          const auto r = std::from_chars(text_.data() + at_ + 1, text_.data() + at_ + 3, v, 16);
          // Both digits must be used: \x4G stops after the 4 and is refused.
          if (r.ec != std::errc() || r.ptr != text_.data() + at_ + 3) return std::nullopt;
          out += static_cast<char>(v);
          // Moves to the second digit; the loop's own step then passes it.
          at_ += 2;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Makes the folders of `path` that are missing, private to the user as the XDG folders are.
int MakeFolders(const std::string& path) {
  std::filesystem::path at;
  for (const auto& part : std::filesystem::path(path)) {
    at /= part;
    // EEXIST is also the answer when a plain file has the name, so the stat below decides whether
    // the whole path really is a folder. An empty path makes nothing and fails there with ENOENT.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Text as this program writes it: UTF-8 without a NUL. Most of a state is ASCII, which is
// looked at in one quick pass.
bool PlainText(std::string_view text) {
  unsigned other = 0;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Collected without a branch for each byte. When nothing turns up, each byte is ASCII other
    // than NUL and the slower UTF-8 check is skipped.
    other |= (u >= 0x80) | (u == 0);
  }
  if (other == 0) return true;
  return text.find('\0') == std::string_view::npos && IsValidUtf8(text);
}

// Reads the file whole, into a string made as large as the file was said to be.
int ReadState(const std::string& file, std::size_t size, std::string& bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string out(size, '\0');
  std::size_t got = 0;
  for (;;) {
    // There must be room for at least one byte: a read of length 0 returns 0, which would look
    // like the end of the file. A file of just `size` bytes comes through here too, before the
    // read that finds its end.
    if (got == out.size()) out.resize(out.size() + 65536);  // it grew meanwhile
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before the close, which may set errno itself.
      const int e = errno;
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // `size` was taken before the file was opened, so the limit is tested again on what really
    // arrives; a file that keeps growing can not fill the memory.
    if (got > kSessionFileMax) break;
  }
  ::close(fd);
  // Drops the unused zero bytes, which ParseSession would take for something after the end.
  out.resize(got);
  bytes = std::move(out);
  return 0;
}

SessionParse Bad(std::string& why, std::string text) {
  why = std::move(text);
  return SessionParse::kBad;
}

}  // namespace

// One line for each item, then the tape as raw text behind its byte count, then "end". The tape is
// not escaped, so it has to be valid UTF-8 without a NUL, or ParseSession refuses the whole file.
std::string FormatSession(const Session& s) {
  std::string out;
  out.reserve(s.tape.size() + 1024);
  out += kHeader;
  AppendInt(out, kSessionVersion);
  out += "\nmode ";
  out += s.mode == 2 ? "HEX" : "DEC";
  out += "\ndisplay ";
  AppendQuoted(out, s.display);
  for (std::size_t i = 0; i < s.registers.size(); ++i) {
    out += "\nregister ";
    AppendInt(out, i);
    out += ' ';
    AppendQuoted(out, s.registers[i]);
  }
  for (const SessionGraph& g : s.graphs) {
    out += "\ngraph ";
    AppendQuoted(out, g.function);
    for (const double v : {g.start, g.end, g.by, g.zoom}) {
      out += ' ';
      AppendNumber(out, v);
    }
    for (const std::int32_t v : {g.x, g.y, g.cx, g.cy}) {
      out += ' ';
      AppendInt(out, v);
    }
    for (const std::string& f : g.added) {
      out += "\nadded ";
      AppendQuoted(out, f);
    }
    // The line is left out at 100 and 78; a graph read without it keeps the origin a new
    // SessionGraph has.
    if (g.originX != 100.0 || g.originY != 78.0) {
      out += "\norigin";
      for (const double v : {g.originX, g.originY}) {
        out += ' ';
        AppendNumber(out, v);
      }
    }
    if (const std::optional<SessionView>& v = g.view) {
      out += "\nview";
      for (const double n : {v->zoom, v->originX, v->originY, v->start, v->end, v->by}) {
        out += ' ';
        AppendNumber(out, n);
      }
    }
  }
  out += "\ntape ";
  // The count is in bytes, not characters or lines, and leaves out the line feed added after the
  // tape. Line feeds inside the tape, or a tape line that reads "end", therefore can not confuse
  // the reader.
  AppendInt(out, s.tape.size());
  out += '\n';
  out += s.tape;
  out += "\nend\n";
  return out;
}

SessionParse ParseSession(std::string_view text, Session& session, std::string& why) {
  if (text.empty()) return Bad(why, "it is empty");
  if (text.substr(0, kHeader.size()) != kHeader) return Bad(why, "it is not a DEVOdid state file");
  // Filled apart from `session`, which is replaced only when the whole text was good.
  Session s;
  std::size_t at = 0;
  bool first = true;
  bool ended = false;
  while (at < text.size() && !ended) {
    const std::size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) return Bad(why, "it is cut short");
    const std::string_view raw = text.substr(at, eol - at);
    at = eol + 1;
    if (!PlainText(raw)) return Bad(why, "it holds binary data");
    Line line(raw);
    if (first) {
      first = false;
      line.Word();
      line.Word();  // "DEVOdid state"
      const auto version = line.Number<int>();
      if (!version || *version < 1 || !line.AtEnd()) return Bad(why, "its version is unreadable");
      // Decided before any other line is looked at: a newer version may use keys unknown here, and
      // kBad would make LoadSession move the file away.
      if (*version > kSessionVersion) return SessionParse::kNewer;
      continue;
    }
    const auto key = line.Word();
    // A line of blanks has no key. It is also at its end, so the test after the chain passes
    // without looking into the empty `key`.
    bool ok = key.has_value();
    if (!ok) {
      // An empty line says nothing.
      ok = true;
    } else if (*key == "mode") {
      const auto m = line.Word();
      ok = m && (*m == "DEC" || *m == "HEX");
      if (ok) s.mode = *m == "HEX" ? 2 : 1;
    } else if (*key == "display") {
      const auto d = line.Quoted();
      ok = d.has_value();
      if (ok) s.display = *d;
    } else if (*key == "register") {
      const auto i = line.Number<unsigned>();
      const auto v = line.Quoted();
      ok = i && v && *i < s.registers.size();
      if (ok) s.registers[*i] = *v;
    } else if (*key == "graph") {
      SessionGraph g;
      const auto f = line.Quoted();
      ok = f.has_value();
      if (ok) g.function = *f;
      for (double* v : {&g.start, &g.end, &g.by, &g.zoom}) {
        // Read even after a failure, but nothing more is stored once `ok` is false; the line is
        // refused below.
        const auto n = line.Number<double>();
        ok = ok && n.has_value();
        if (ok) *v = *n;
      }
      for (std::int32_t* v : {&g.x, &g.y, &g.cx, &g.cy}) {
        const auto n = line.Number<std::int32_t>();
        ok = ok && n.has_value();
        if (ok) *v = *n;
      }
      if (ok) s.graphs.push_back(std::move(g));
    } else if (*key == "added" || *key == "origin" || *key == "view") {
      // Each belongs to the graph line before it.
      ok = !s.graphs.empty();
      SessionGraph* g = ok ? &s.graphs.back() : nullptr;
      if (ok && *key == "added") {
        const auto f = line.Quoted();
        ok = f.has_value();
        if (ok) g->added.push_back(*f);
      } else if (ok) {
        SessionView v;
        std::vector<double*> numbers = {&g->originX, &g->originY};
        if (*key == "view") numbers = {&v.zoom, &v.originX, &v.originY, &v.start, &v.end, &v.by};
        for (double* n : numbers) {
          const auto read = line.Number<double>();
          ok = ok && read.has_value();
          if (ok) *n = *read;
        }
        // The view is set only when all six numbers were read.
        if (ok && *key == "view") g->view = v;
      }
    } else if (*key == "tape") {
      const auto n = line.Number<std::size_t>();
      ok = n && line.AtEnd();
      if (!ok) return Bad(why, "its tape is unreadable");
      // The tape and its closing line feed must both be there: "tape 5" needs 6 more bytes.
      if (text.size() - at < *n + 1) return Bad(why, "it is cut short");
      if (!PlainText(text.substr(at, *n))) return Bad(why, "it holds binary data");
      s.tape.assign(text.substr(at, *n));
      at += *n;
      // Catches a wrong count: with "tape 2" before "abc", this byte is the c.
      if (text[at] != '\n') return Bad(why, "its tape is unreadable");
      ++at;
      continue;
    } else if (*key == "end") {
      ended = true;
    } else {
      return Bad(why, "it holds an unknown line");
    }
    if (!ok || !line.AtEnd())
      return Bad(why, "it holds a malformed " + std::string(*key) + " line");
  }
  if (first) return Bad(why, "it is cut short");
  // A file cut off exactly between two lines parses well up to here; only the missing "end" line
  // gives it away.
  if (!ended) return Bad(why, "it is cut short");
  if (text.find_first_not_of('\n', at) != std::string_view::npos)
    return Bad(why, "it holds something after its end");
  session = std::move(s);
  return SessionParse::kOk;
}

// A relative or empty XDG_STATE_HOME counts as unset. "/x" gives "/x/devodid", a home of "/h"
// gives "/h/.local/state/devodid", and with neither the result is empty.
std::string ChooseStateFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
    return std::string(xdgStateHome) + "/devodid";
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/devodid";
  return "";
}

namespace {
// Not guarded by a lock, and StateFolder returns a reference to it, so it has to be set before
// another thread uses it.
std::string g_stateFolder;
}  // namespace

void SetStateFolder(std::string folder) {
  g_stateFolder = std::move(folder);
}

const std::string& StateFolder() {
  return g_stateFolder;
}

std::string SessionFile(const std::string& folder) {
  return folder + "/session";
}

std::string SessionBadFile(const std::string& folder) {
  return folder + "/session.bad";
}

// Fills `session` only when `restored` is set. A file that can not be read stays where it is; one
// whose content is unusable is moved to session.bad, so that a later save does not replace it; one
// from a newer version is left alone with `mayWrite` false.
SessionLoad LoadSession(const std::string& folder, Session& session) {
  SessionLoad load;
  const std::string file = SessionFile(folder);
  const std::string prefix = "DEVOdid: the saved state " + file;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    // No state yet: the first start, or one after --fresh runs only.
    if (errno != ENOENT && errno != ENOTDIR)
      load.note = prefix + " can not be read (" + ErrorText(errno) + "); DEVOdid starts afresh.";
    return load;
  }
  std::string why;
  std::string bytes;
  // Tested before the open, which could wait without end on a named pipe.
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kSessionFileMax) {
    why = "it is larger than any state DEVOdid writes";
  } else if (const int e = ReadState(file, static_cast<std::size_t>(st.st_size), bytes); e != 0) {
    load.note = prefix + " can not be read (" + ErrorText(e) + "); DEVOdid starts afresh.";
    return load;
  } else {
    switch (ParseSession(bytes, session, why)) {
      case SessionParse::kOk:
        load.restored = true;
        return load;
      case SessionParse::kNewer:
        load.mayWrite = false;
        load.note = prefix +
                    " was written by a newer DEVOdid; it is left as it is, and this run starts "
                    "afresh and saves nothing.";
        return load;
      case SessionParse::kBad:
        break;
    }
  }
  const std::string bad = SessionBadFile(folder);
  std::error_code ec;
  // A rename replaces a file by a file only: a folder on either side goes first.
  if (S_ISDIR(st.st_mode) || std::filesystem::is_directory(bad, ec))
    std::filesystem::remove_all(bad, ec);
  if (::rename(file.c_str(), bad.c_str()) == 0) {
    load.note = prefix + " can not be used (" + why + "); it is kept as " + bad +
                " and DEVOdid starts afresh.";
  } else {
    load.note = prefix + " can not be used (" + why + ") nor moved aside (" + ErrorText(errno) +
                "); DEVOdid starts afresh and saves nothing.";
    // The unusable file is still in place, and a save would replace the only copy.
    load.mayWrite = false;
  }
  return load;
}

namespace {

// The one read ahead of start-up. The thread only writes `load` and `session`; the main thread
// reads them after joining it.
struct Prefetched {
  // Destroying a thread that was not joined ends the program. Joining here also means `load` and
  // `session` are still alive while the thread writes them.
  ~Prefetched() { Join(); }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  std::string folder;
  SessionLoad load;
  Session session;
  // A read was started and its result not yet taken; it does not say that the thread is done.
  bool ready = false;
  std::thread thread;
};
Prefetched g_prefetched;

}  // namespace

// The earlier thread is joined first, because it uses the same fields and because assigning over a
// running std::thread ends the program. All fields are set before the new thread starts.
void PrefetchSession(const std::string& folder) {
  g_prefetched.Join();
  g_prefetched.folder = folder;
  g_prefetched.session = Session{};
  g_prefetched.ready = true;
  g_prefetched.thread = std::thread(
      [] { g_prefetched.load = LoadSession(g_prefetched.folder, g_prefetched.session); });
}

// Hands out the prefetched result once; a second call, or another folder, reads the disk. Reading
// again instead would lose the note about a bad file, since the first read has already moved it
// away.
SessionLoad TakeSession(const std::string& folder, Session& session) {
  g_prefetched.Join();
  if (g_prefetched.ready && g_prefetched.folder == folder) {
    g_prefetched.ready = false;
    session = std::move(g_prefetched.session);
    return std::move(g_prefetched.load);
  }
  return LoadSession(folder, session);
}

SessionWriter::SessionWriter(std::string folder) : folder_(std::move(folder)) {
  thread_ = std::thread([this] { Run(); });
}

SessionWriter::~SessionWriter() {
  Finish();
}

// There is one waiting place, so a state not yet begun is dropped for a newer one: of three saves
// during one slow write, only the last is written. After Finish a state is ignored.
void SessionWriter::Save(Session session) {
  auto state = std::make_unique<const Session>(std::move(session));
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return;
    waiting_ = std::move(state);
  }
  wake_.notify_one();
}

// Returns once the waiting state, if there is one, has been tried and the thread has ended. A
// later call finds nothing to join.
void SessionWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (finishing_ && !thread_.joinable()) return;
    finishing_ = true;
  }
  wake_.notify_one();
  // Joined without the mutex, which Run needs in order to finish.
  if (thread_.joinable()) thread_.join();
}

// Counts files written, not calls of Save: a state replaced while it waited is in neither count.
std::uint64_t SessionWriter::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::uint64_t SessionWriter::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void SessionWriter::Run() {
  // Saving is never urgent: what the machine leaves over after the windows, as the drawing
  // thread has.
  DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, PRTYD_MINIMUM, 0);
  bool failing = false;
  for (;;) {
    std::unique_ptr<const Session> state;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested under the mutex before sleeping, so a Save or Finish that came
      // earlier is not missed.
      wake_.wait(lock, [this] { return waiting_ != nullptr || finishing_; });
      // Only an empty place ends the loop, so a state saved just before Finish is still written.
      if (waiting_ == nullptr) return;
      state = std::move(waiting_);
    }
    // Done without the mutex, so that Save never waits for the disk. The folder is made for each
    // write, so one deleted during the run comes back.
    int e = MakeFolders(folder_);
    if (e == 0) e = ReplaceFileContents(SessionFile(folder_), FormatSession(*state));
    {
      std::lock_guard lock(mutex_);
      ++(e == 0 ? written_ : failed_);
    }
    // One message for a row of failures: fail, fail, success, fail prints at the first and the
    // fourth.
    if (e != 0 && !failing) {
      std::fprintf(stderr, "DEVOdid: the state could not be saved in %s: %s.\n",
                   SessionFile(folder_).c_str(), ErrorText(e).c_str());
    }
    failing = e != 0;
  }
}
