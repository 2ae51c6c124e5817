#include "library/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Copies the user attributes of the file `from` to the open file `to`.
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

int WriteSafely(const std::string& given, std::string_view bytes, bool carry_attributes) {
  // A link stays a link: the file it names is the one replaced.
  std::string name = given;
  struct stat link {};
  if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(given.c_str(), nullptr)) {
      name = real;
      std::free(real);
    }
  }
  const auto [folder, base] = SplitName(name);
  std::string temp = folder + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int e = WriteAll(fd, bytes);
  struct stat old {};
  const bool had_old = ::stat(name.c_str(), &old) == 0;
  if (e == 0) {
    const mode_t mode = had_old && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) e = errno;
  }
  if (e == 0 && carry_attributes && had_old) e = CopyUserAttributes(name, fd);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(temp.c_str(), name.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(temp.c_str());
    return e;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// The sidecar holds records of [name length, 1 byte][name][value length, 4 bytes LE][value].
using Records = std::vector<std::pair<std::string, std::string>>;

Records ParseSidecar(std::string_view b) {
  Records r;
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
    r.emplace_back(std::move(attr), std::string(b.substr(at, vlen)));
    at += vlen;
  }
  return r;
}

std::string FormatSidecar(const Records& records) {
  std::string b;
  for (const auto& [attr, value] : records) {
    b += static_cast<char>(attr.size());
    b += attr;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((value.size() >> (8 * i)) & 0xff);
    b += value;
  }
  return b;
}

int ReadSidecar(const std::string& name, const std::string& attribute, std::string& value) {
  std::string bytes;
  const int e = ReadWholeFile(AttributeSidecarName(name), bytes);
  if (e == ENOENT) return ENODATA;
  if (e != 0) return e;
  for (const auto& [attr, v] : ParseSidecar(bytes)) {
    if (attr == attribute) {
      value = v;
      return 0;
    }
  }
  return ENODATA;
}

// Sets (value given) or removes (none) one record of the sidecar; an empty sidecar is removed.
int UpdateSidecar(const std::string& name, const std::string& attribute,
                  const std::string_view* value) {
  const std::string sidecar = AttributeSidecarName(name);
  std::string bytes;
  int e = ReadWholeFile(sidecar, bytes);
  if (e != 0 && e != ENOENT) return e;
  Records records = ParseSidecar(bytes);
  std::erase_if(records, [&](const auto& r) { return r.first == attribute; });
  if (value != nullptr) records.emplace_back(attribute, std::string(*value));
  if (records.empty()) {
    if (::unlink(sidecar.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  return WriteSafely(sidecar, FormatSidecar(records), false);
}

bool AttributeNameFits(const std::string& attribute) {
  return attribute.size() <= 255;
}

}  // namespace

std::vector<std::string> ListFilesWithExtension(std::string_view extension) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (n.empty() || n[0] == '.' || !EndsWithNoCase(n, extension)) continue;
    if (RegularFileExists(std::string(n))) names.emplace_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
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

int ReplaceFileContents(const std::string& name, std::string_view bytes) {
  return WriteSafely(name, bytes, true);
}

int CreateNewFile(const std::string& name, std::string_view bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int e = WriteAll(fd, bytes);
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) ::unlink(name.c_str());
  return e;
}

int DeleteFileAndAttributes(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (::unlink(name.c_str()) != 0) return errno;
  ::unlink(AttributeSidecarName(name).c_str());
  return 0;
}

std::string AttributeSidecarName(const std::string& name) {
  const auto [folder, base] = SplitName(name);
  return folder + "." + base + ".ea";
}

int ReadFileAttribute(const std::string& name, const std::string& attribute, std::string& value) {
  if (!AttributeNameFits(attribute)) return EINVAL;
  if (!RegularFileExists(name)) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? EISDIR : ENOENT;
  }
  if (SidecarForced()) return ReadSidecar(name, attribute, value);
  const std::string xname = kUserPrefix + attribute;
  for (;;) {
    const ssize_t size = ::getxattr(name.c_str(), xname.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return ReadSidecar(name, attribute, value);
      return errno;
    }
    std::string v(static_cast<size_t>(size), '\0');
    const ssize_t got = ::getxattr(name.c_str(), xname.c_str(), v.data(), v.size());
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
                       std::string_view value) {
  if (!AttributeNameFits(attribute)) return EINVAL;
  if (!RegularFileExists(name)) return ENOENT;
  if (!SidecarForced()) {
    const std::string xname = kUserPrefix + attribute;
    const int e = WithRetry(
        [&] { return ::setxattr(name.c_str(), xname.c_str(), value.data(), value.size(), 0); });
    if (e != ENOTSUP) {
      // A value left in the sidecar would otherwise come back if the attribute were removed.
      if (e == 0) UpdateSidecar(name, attribute, nullptr);
      return e;
    }
  }
  return UpdateSidecar(name, attribute, &value);
}

int RemoveFileAttribute(const std::string& name, const std::string& attribute) {
  if (!AttributeNameFits(attribute)) return EINVAL;
  if (!RegularFileExists(name)) return ENOENT;
  if (!SidecarForced()) {
    const std::string xname = kUserPrefix + attribute;
    const int e = WithRetry([&] { return ::removexattr(name.c_str(), xname.c_str()); });
    if (e != 0 && e != ENODATA && e != ENOTSUP) return e;
  }
  return UpdateSidecar(name, attribute, nullptr);
}

std::string ErrorText(int error) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be in buf.
  return ::strerror_r(error, buf, sizeof buf);
}
