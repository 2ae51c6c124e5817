#include "library/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "library/characters.h"

namespace {

constexpr char kUserPrefix[] = "user.";

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (AsciiUpper(s[s.size() - end.size() + i]) != AsciiUpper(end[i])) return false;
  }
  return true;
}

// Splits "dir/file" into "dir/" and "file"; a bare name has an empty folder part.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

std::string FolderPath(const std::string& folder) {
  return folder.empty() ? "." : folder;
}

bool SidecarForced() {
  const char* v = std::getenv("DEVODID_ATTR_SIDECAR");
  return v != nullptr && v[0] == '1';
}

// Transient refusals (the file is busy for a moment) are tried again a bounded number of times.
bool Transient(int e) {
  return e == EINTR || e == EAGAIN || e == EBUSY || e == ETXTBSY;
}
constexpr int kAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(10);

template <typename F>
int WithRetry(F call) {
  int e = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (call() == 0) return 0;
    e = errno;
    if (!Transient(e)) return e;
    std::this_thread::sleep_for(kRetryPause);
  }
  return e;
}

int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The file a name means: links are followed to their end, which need not exist yet.
int ResolveName(const std::string& given, std::string& resolved) {
  constexpr int kMaxLinks = 40;  // the kernel's own bound
  std::string name = given;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return ELOOP;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) continue;  // grew meanwhile: read it again
    target.resize(static_cast<size_t>(n));
    name = target[0] == '/' ? target : SplitName(name).first + target;
  }
  resolved = std::move(name);
  return 0;
}

void FlushFolder(const std::string& folder) {
  const int dir = ::open(FolderPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Temporaries are ".<name>.devodid-tmp-" and six letters or digits, the name cut short where the
// whole would not fit the folder's longest name. The save writing one holds an exclusive flock on
// it until the name is gone, so a temporary whose lock can be taken belongs to a save that died.
constexpr std::string_view kTempMark = ".devodid-tmp-";
constexpr size_t kTempRandom = 6;

// The longest name a file of the folder may have.
size_t NameMax(const std::string& folder) {
  const long max = ::pathconf(FolderPath(folder).c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

// `base` cut to at most `room` bytes, whole characters only.
std::string_view CutName(std::string_view base, size_t room) {
  return base.substr(0, base.size() <= room ? base.size() : BoundaryAtOrBefore(base, room));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Temporary {
  int fd = -1;
  std::string path;
  mode_t fresh_mode = 0;  // the mode a new file gets here: the umask and the folder's defaults
};

int CreateTemporary(const std::string& folder, const std::string& base, Temporary& t) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  const size_t marks = 1 + kTempMark.size() + kTempRandom;
  const size_t max = NameMax(folder);
  const std::string_view kept = CutName(base, max > marks ? max - marks : 0);
  int e = EEXIST;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "." + std::string(kept) + std::string(kTempMark);
    for (size_t i = 0; i < kTempRandom; ++i) path += kLetters[pick(device)];
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      e = errno;
      if (e == EEXIST) continue;
      return e;
    }
    // Where the file system has no locks the save goes on without: nothing is swept there.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A sweeper may have taken the name between the creation and the lock: then start again.
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &named) != 0 || !SameFile(mine, named)) {
      ::close(fd);
      continue;
    }
    t.fd = fd;
    t.path = std::move(path);
    t.fresh_mode = mine.st_mode & 07777;
    // Private while it is written; it gets its final mode before it is renamed.
    ::fchmod(fd, 0600);
    return 0;
  }
  return e;
}

// Removes the temporary `path` when no live save holds it.
void SweepTemporary(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

void SweepTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(FolderPath(folder).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsSaveTemporaryName(entry->d_name)) SweepTemporary(folder + entry->d_name);
  }
  ::closedir(dir);
}

// Saves that keep attributes in sidecars take the folder's lock, so that the program file and
// its sidecar are replaced by one save at a time. A holder that does not let go within the bound
// makes the save fail rather than hang.
class FolderLock {
 public:
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Take(const std::string& folder) {
    if (fd_ >= 0) return 0;
    fd_ = ::open(FolderPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return 0;  // an unreadable folder: without the lock
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
      if (errno != EWOULDBLOCK && errno != EINTR) return 0;  // no locks here: without
      std::this_thread::sleep_for(kRetryPause);
    }
    return EWOULDBLOCK;
  }

 private:
  int fd_ = -1;
};

// The sidecar holds records of [name length, 1 byte][name][value length, 4 bytes LE][value]:
// first the attributes of the file as it is, then, while a save is replacing the file, the
// record "\1" holding the new file's stamp and the new file's attributes, each named "\1" +
// attribute. The pending set applies once the file on disk has that stamp, so the program file
// and its sidecar, which can not be renamed at once, still agree at every moment.
using Records = std::vector<std::pair<std::string, std::string>>;
constexpr char kPendingMark = '\1';

struct Sidecar {
  Records current;
  std::optional<std::string> stamp;
  Records pending;
};

std::string StampOf(const struct stat& st) {
  std::string s;
  for (const std::uint64_t v :
       {std::uint64_t(st.st_ino), std::uint64_t(st.st_size), std::uint64_t(st.st_mtim.tv_sec),
        std::uint64_t(st.st_mtim.tv_nsec)}) {
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return s;
}

Sidecar ParseSidecar(std::string_view b) {
  Sidecar s;
  size_t at = 0;
  while (at < b.size()) {
    const size_t nlen = static_cast<unsigned char>(b[at++]);
    if (b.size() - at < nlen + 4) break;
    std::string attr(b.substr(at, nlen));
    at += nlen;
    size_t vlen = 0;
    for (int i = 0; i < 4; ++i) vlen |= size_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
    at += 4;
    if (b.size() - at < vlen) break;
    std::string value(b.substr(at, vlen));
    at += vlen;
    if (attr.empty() || attr[0] != kPendingMark) {
      s.current.emplace_back(std::move(attr), std::move(value));
    } else if (attr.size() == 1) {
      s.stamp = std::move(value);
    } else {
      s.pending.emplace_back(attr.substr(1), std::move(value));
    }
  }
  return s;
}

void AppendRecord(std::string& b, std::string_view attr, std::string_view value) {
  b += static_cast<char>(attr.size());
  b += attr;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((value.size() >> (8 * i)) & 0xff);
  b += value;
}

std::string FormatSidecar(const Sidecar& s) {
  std::string b;
  for (const auto& [attr, value] : s.current) AppendRecord(b, attr, value);
  if (s.stamp) {
    AppendRecord(b, std::string(1, kPendingMark), *s.stamp);
    for (const auto& [attr, value] : s.pending) AppendRecord(b, kPendingMark + attr, value);
  }
  return b;
}

// The attributes of the file whose stamp is `stamp`.
const Records& AttributesFor(const Sidecar& s, const std::string& stamp) {
  return s.stamp && *s.stamp == stamp ? s.pending : s.current;
}

void Apply(Records& records, const AttributeChange& change) {
  std::erase_if(records, [&](const auto& r) { return r.first == change.attribute; });
  if (change.value) records.emplace_back(change.attribute, *change.value);
}

int LoadSidecar(const std::string& file, Sidecar& s) {
  std::string bytes;
  const int e = ReadWholeFile(AttributeSidecarName(file), bytes);
  if (e != 0 && e != ENOENT) return e;
  s = ParseSidecar(bytes);
  return 0;
}

int WriteTemporaryAndRename(const std::string& target, std::string_view bytes, bool flush,
                            std::optional<mode_t> mode, const auto& prepare, const auto& commit);

// Replaces the sidecar of `file`, or removes it when it holds nothing. The folder's lock is held.
int StoreSidecar(const std::string& file, const Sidecar& s, bool flush) {
  const std::string sidecar = AttributeSidecarName(file);
  if (s.current.empty() && !s.stamp) {
    if (::unlink(sidecar.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  const std::string bytes = FormatSidecar(s);
  // As private as the program it describes.
  struct stat program {};
  std::optional<mode_t> mode;
  if (::stat(file.c_str(), &program) == 0) mode = program.st_mode & 0666;
  const auto nothing = [](auto...) { return 0; };
  return WriteTemporaryAndRename(sidecar, bytes, flush, mode, nothing, nothing);
}

// Copies the user attributes of the file `from` to the open file `to`; ENOTSUP when `to` can not
// hold them.
int CopyUserAttributes(const std::string& from, int to) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return 0;  // none, or a file system without them
  std::string names(static_cast<size_t>(size), '\0');
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size < 0) return errno;
  names.resize(static_cast<size_t>(size));
  for (size_t at = 0; at < names.size();) {
    const std::string attr(names.c_str() + at);
    at += attr.size() + 1;
    if (attr.rfind(kUserPrefix, 0) != 0) continue;
    const ssize_t vsize = ::getxattr(from.c_str(), attr.c_str(), nullptr, 0);
    if (vsize < 0) continue;
    std::string value(static_cast<size_t>(vsize), '\0');
    const ssize_t got = ::getxattr(from.c_str(), attr.c_str(), value.data(), value.size());
    if (got < 0) continue;
    if (::fsetxattr(to, attr.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) {
      return errno;
    }
  }
  return 0;
}

// Writes `bytes` into a fresh temporary beside `target` (a resolved name), lets `prepare` add
// attributes, gives it `mode` or else the old file's (a new file's follows the umask), flushes
// it, lets `commit` do what must precede the rename, and renames it over `target`.
int WriteTemporaryAndRename(const std::string& target, std::string_view bytes, bool flush,
                            std::optional<mode_t> mode, const auto& prepare, const auto& commit) {
  struct stat old {};
  const bool had_old = ::stat(target.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) return EISDIR;
  const auto [folder, base] = SplitName(target);
  Temporary t;
  if (const int e = CreateTemporary(folder, base, t); e != 0) return e;
  int e = WriteAll(t.fd, bytes);
  if (e == 0) e = prepare(t.fd, had_old ? &old : nullptr);
  if (!mode) mode = had_old && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : t.fresh_mode;
  if (e == 0 && ::fchmod(t.fd, *mode) != 0) e = errno;
  if (e == 0 && flush && ::fsync(t.fd) != 0) e = errno;
  if (e == 0) e = commit(t.fd);
  if (e == 0 && ::rename(t.path.c_str(), target.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(t.path.c_str());
  // The lock goes only now, with the temporary's name.
  ::close(t.fd);
  if (e == 0 && flush) FlushFolder(folder);
  return e;
}

bool AttributeNameFits(const std::string& attribute) {
  return !attribute.empty() && attribute[0] != kPendingMark && attribute.size() < 255;
}

// Reads one attribute from the sidecar of `file` (resolved). The file is looked at before and
// after, so that a save replacing both meanwhile is not taken half.
int ReadSidecar(const std::string& file, const std::string& attribute, std::string& value) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat before {};
    struct stat after {};
    if (::stat(file.c_str(), &before) != 0) return errno;
    std::string bytes;
    const int e = ReadWholeFile(AttributeSidecarName(file), bytes);
    if (e == ENOENT) return ENODATA;
    if (e != 0) return e;
    if (::stat(file.c_str(), &after) != 0) return errno;
    if (StampOf(before) != StampOf(after)) continue;
    const Sidecar s = ParseSidecar(bytes);
    for (const auto& [attr, v] : AttributesFor(s, StampOf(before))) {
      if (attr == attribute) {
        value = v;
        return 0;
      }
    }
    return ENODATA;
  }
  return EAGAIN;
}

// Sets or removes one attribute of `file` (resolved, with its status `st`) in its sidecar.
int ChangeSidecar(const std::string& file, const struct stat& st, const AttributeChange& change,
                  bool flush) {
  if (!flush && change.value) {
    // The first attribute of a file: nothing to protect yet, so no lock, temporary or flush. A
    // sidecar cut short by a crash reads as no attributes, as before it was written.
    const std::string sidecar = AttributeSidecarName(file);
    const int fd =
        ::open(sidecar.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
    if (fd >= 0) {
      Sidecar s;
      s.current.emplace_back(change.attribute, *change.value);
      const int e = WriteAll(fd, FormatSidecar(s));
      ::close(fd);
      if (e != 0) ::unlink(sidecar.c_str());
      return e;
    }
    if (errno != EEXIST) return errno;
  }
  FolderLock lock;
  if (const int e = lock.Take(SplitName(file).first); e != 0) return e;
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0) return errno;
  Sidecar s;
  if (const int e = LoadSidecar(file, s); e != 0) return e;
  Sidecar next;
  next.current = AttributesFor(s, StampOf(now));
  Apply(next.current, change);
  return StoreSidecar(file, next, flush);
}

// Whether `file` (resolved) has a sidecar.
bool HasSidecar(const std::string& file) {
  struct stat st {};
  return ::lstat(AttributeSidecarName(file).c_str(), &st) == 0;
}

int ChangeAttribute(const std::string& name, const AttributeChange& change, Durability durability) {
  if (!AttributeNameFits(change.attribute)) return EINVAL;
  std::string file;
  if (const int e = ResolveName(name, file); e != 0) return e;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ENOENT;
  const bool flush = durability == Durability::kFlushed;
  if (!SidecarForced()) {
    const std::string xname = kUserPrefix + change.attribute;
    int e = WithRetry([&] {
      if (change.value) {
        return ::setxattr(file.c_str(), xname.c_str(), change.value->data(), change.value->size(),
                          0);
      }
      const int r = ::removexattr(file.c_str(), xname.c_str());
      return r != 0 && errno == ENODATA ? 0 : r;
    });
    if (e == 0 && flush) {
      if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        if (::fsync(fd) != 0) e = errno;
        ::close(fd);
      }
    }
    if (e != ENOTSUP) {
      // A value left in a sidecar would otherwise come back once the attribute is removed.
      if (e == 0 && HasSidecar(file)) {
        ChangeSidecar(file, st, AttributeChange{change.attribute, std::nullopt}, flush);
      }
      return e;
    }
  }
  return ChangeSidecar(file, st, change, flush);
}

}  // namespace

bool IsSaveTemporaryName(std::string_view name) {
  if (name.size() < 1 + kTempMark.size() + kTempRandom || name[0] != '.') return false;
  const std::string_view tail = name.substr(name.size() - kTempRandom);
  const std::string_view mark = name.substr(name.size() - kTempRandom - kTempMark.size());
  return mark.substr(0, kTempMark.size()) == kTempMark &&
         std::all_of(tail.begin(), tail.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::vector<std::string> ListFilesWithExtension(std::string_view extension) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (IsSaveTemporaryName(n)) SweepTemporary(std::string(n));
    if (n.empty() || n[0] == '.' || !EndsWithNoCase(n, extension)) continue;
    if (RegularFileExists(std::string(n))) names.emplace_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return SameFile(sa, sb);
  return a == b;
}

bool RegularFileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ReadWholeFile(const std::string& name, std::string& bytes) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
  return 0;
}

int ReplaceFileContents(const std::string& name, std::string_view bytes,
                        const AttributeChange* change) {
  if (change != nullptr && !AttributeNameFits(change->attribute)) return EINVAL;
  std::string target;
  if (const int e = ResolveName(name, target); e != 0) return e;
  SweepTemporaries(SplitName(target).first);
  bool sidecar = SidecarForced();
  FolderLock lock;
  const auto prepare = [&](int fd, const struct stat* old) {
    if (sidecar) return 0;
    int e = old != nullptr ? CopyUserAttributes(target, fd) : 0;
    if (e == 0 && change != nullptr) {
      const std::string xname = kUserPrefix + change->attribute;
      if (change->value) {
        e = ::fsetxattr(fd, xname.c_str(), change->value->data(), change->value->size(), 0) == 0
                ? 0
                : errno;
      } else if (::fremovexattr(fd, xname.c_str()) != 0 && errno != ENODATA) {
        e = errno;
      }
    }
    if (e == ENOTSUP) sidecar = true;
    return e == ENOTSUP ? 0 : e;
  };
  // With a sidecar: it is replaced first, naming the new file's stamp, so that up to the program
  // file's own rename the old pair holds and from it the new one. Once the program file is in
  // place its attributes become the sidecar's only ones, so that a later change of the file by
  // another tool keeps them.
  std::optional<Records> pending;
  const auto commit = [&](int fd) {
    if (!sidecar || (change == nullptr && !HasSidecar(target))) return 0;
    if (const int e = lock.Take(SplitName(target).first); e != 0) return e;
    struct stat old {};
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return errno;
    Sidecar s;
    if (const int e = LoadSidecar(target, s); e != 0) return e;
    Sidecar next;
    if (::stat(target.c_str(), &old) == 0) next.current = AttributesFor(s, StampOf(old));
    next.stamp = StampOf(fresh);
    next.pending = next.current;
    if (change != nullptr) Apply(next.pending, *change);
    if (next.current.empty() && next.pending.empty()) next.stamp.reset();
    if (const int e = StoreSidecar(target, next, true); e != 0) return e;
    if (next.stamp) pending = next.pending;
    return 0;
  };
  const int e = WriteTemporaryAndRename(target, bytes, true, std::nullopt, prepare, commit);
  if (e != 0) return e;
  if (pending) {
    Sidecar settled;
    settled.current = std::move(*pending);
    StoreSidecar(target, settled, true);
  }
  struct stat st {};
  if (!sidecar && change != nullptr && HasSidecar(target) && ::stat(target.c_str(), &st) == 0) {
    ChangeSidecar(target, st, AttributeChange{change->attribute, std::nullopt}, true);
  }
  return 0;
}

int CreateNewFile(const std::string& name, std::string_view bytes) {
  std::string target;
  if (const int e = ResolveName(name, target); e != 0) return e;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int e = WriteAll(fd, bytes);
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) ::unlink(target.c_str());
  return e;
}

int DeleteFileAndAttributes(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (::unlink(name.c_str()) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) ::unlink(AttributeSidecarName(name).c_str());
  return 0;
}

std::string AttributeSidecarName(const std::string& name) {
  const auto [folder, base] = SplitName(name);
  constexpr std::string_view kEnd = ".ea";
  const size_t max = NameMax(folder);
  if (1 + base.size() + kEnd.size() <= max) return folder + "." + base + std::string(kEnd);
  // A name near the longest allowed: cut, and told apart from others cut alike by a hash of the
  // whole name (FNV-1a, the same in every build).
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  const size_t marks = 1 + 1 + 16 + kEnd.size();
  return folder + "." + std::string(CutName(base, max > marks ? max - marks : 0)) + "~" + digits +
         std::string(kEnd);
}

int ReadFileAttribute(const std::string& name, const std::string& attribute, std::string& value) {
  if (!AttributeNameFits(attribute)) return EINVAL;
  std::string file;
  if (const int e = ResolveName(name, file); e != 0) return e;
  if (!RegularFileExists(file)) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? EISDIR : ENOENT;
  }
  if (SidecarForced()) return ReadSidecar(file, attribute, value);
  const std::string xname = kUserPrefix + attribute;
  for (;;) {
    const ssize_t size = ::getxattr(file.c_str(), xname.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return ReadSidecar(file, attribute, value);
      return errno;
    }
    std::string v(static_cast<size_t>(size), '\0');
    const ssize_t got = ::getxattr(file.c_str(), xname.c_str(), v.data(), v.size());
    if (got < 0) {
      if (errno == ERANGE) continue;  // grew between the two calls
      return errno;
    }
    v.resize(static_cast<size_t>(got));
    value = std::move(v);
    return 0;
  }
}

int WriteFileAttribute(const std::string& name, const std::string& attribute,
                       std::string_view value, Durability durability) {
  return ChangeAttribute(name, AttributeChange{attribute, std::string(value)}, durability);
}

int RemoveFileAttribute(const std::string& name, const std::string& attribute,
                        Durability durability) {
  return ChangeAttribute(name, AttributeChange{attribute, std::nullopt}, durability);
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::string ErrorText(int error) {
  // In English like the sentences it goes into, whatever the user's locale.
  const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c == locale_t{}) return "error " + std::to_string(error);
  std::string text = ::strerror_l(error, c);
  ::freelocale(c);
  return text;
}
