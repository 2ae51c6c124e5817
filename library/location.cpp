#include "library/location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "library/characters.h"
#include "library/files.h"
#include "library/progfiles.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folders of `path` that are missing, private to the user as the XDG folders are.
int MakeParents(const fs::path& path) {
  fs::path at;
  for (const fs::path& part : path) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return IsFolder(path) ? 0 : ENOTDIR;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Fills the current directory with the examples' programs, each with the title it has there,
// and gives the untitled ones the titles their list names. The examples are only read.
int CopyExamples(const fs::path& examples) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(examples, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file(ec) || name.size() < 4 || name[0] == '.') continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = AsciiUpper(c);
    if (ext != ".PGM") continue;
    std::string bytes;
    if (const int r = ReadWholeFile(e.path().string(), bytes); r != 0) return r;
    if (const int r = CreateNewFile(name, bytes); r != 0) return r;
    // A program written among the examples (the build tree's library was once that folder)
    // keeps its title. One that can not be copied is listed under its file name.
    std::string title;
    if (ReadFileAttribute(e.path().string(), kTitleAttribute, title) == 0)
      WriteFileAttribute(name, kTitleAttribute, title, Durability::kBestEffort);
  }
  // A missing examples folder leaves the library empty: the calculator works without them.
  if (ec && ec != std::errc::no_such_file_or_directory) return ec.value();
  std::string titles, ignored;
  if (ReadWholeFile((examples / "TITLES").string(), titles) == 0) {
    ApplyTitleList(titles, false, ignored);
  }
  return 0;
}

int MakeLibrary(const fs::path& dir, const fs::path& examples) {
  if (const int r = MakeParents(dir.parent_path()); r != 0) return r;
  std::string temp = (dir.parent_path() / ("." + dir.filename().string() + ".new-XXXXXX")).string();
  if (::mkdtemp(temp.data()) == nullptr) return errno;
  // The titles are written relative to the current directory, which a failure gives back.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int r = ::chdir(temp.c_str()) == 0 ? CopyExamples(examples) : errno;
  if (r == 0 && ::rename(temp.c_str(), dir.c_str()) != 0) r = errno;
  if (r == EEXIST || r == ENOTEMPTY) r = 0;  // another first start was quicker
  if (r != 0 || IsFolder(temp)) RemoveQuietly(temp);
  if (r != 0 && back >= 0 && ::fchdir(back) != 0) r = errno;
  if (back >= 0) ::close(back);
  return r;
}

}  // namespace

LibraryPlace ChooseProgramLibrary(const std::string& named, const std::string& exeDir,
                                  const char* xdgDataHome, const char* home,
                                  const std::string& installedExamples) {
  if (!named.empty()) return {named, ""};
  if (!exeDir.empty()) {
    // The build tree's library: a link to a folder outside the build folder, so that deleting
    // that loses no program, made on the first start from the examples the other link leads to.
    const fs::path link = fs::path(exeDir) / "programs";
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec))) {
      const fs::path target = fs::read_symlink(link, ec);
      if (!ec) {
        const std::string examples = exeDir + "/examples";
        return {(fs::path(exeDir) / target).lexically_normal().string(),
                IsFolder(examples) ? examples : ""};
      }
    }
    if (IsFolder(link.string())) return {link.string(), ""};
  }
  fs::path data;
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    data = xdgDataHome;
  } else if (home != nullptr && home[0] != '\0') {
    data = fs::path(home) / ".local/share";
  } else {
    return {"", ""};
  }
  return {(data / "devodid/programs").string(), installedExamples};
}

int EnterProgramLibrary(const LibraryPlace& place, std::string& failure) {
  if (place.dir.empty()) {
    failure =
        "DEVOdid can not find a folder for its program library: neither XDG_DATA_HOME nor HOME "
        "is set.";
    return ENOENT;
  }
  int r = 0;
  const fs::path dir = fs::absolute(place.dir).lexically_normal();
  if (!place.examples.empty() && !IsFolder(dir)) {
    r = MakeLibrary(dir, fs::absolute(place.examples));
  }
  if (r == 0 && ::chdir(dir.c_str()) != 0) r = errno;
  if (r != 0) {
    failure = "DEVOdid can not use the folder \"" + place.dir +
              "\" as its program library: " + ErrorText(r) + ".";
  }
  return r;
}

int ApplyTitleList(std::string_view list, bool force, std::string& errors) {
  int failures = 0;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find_first_of("\r\n", at), list.size());
    const std::string line(list.substr(at, end - at));
    at = end + (list.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty() || line[0] == '#') continue;
    const size_t gap = line.find_first_of(" \t");
    if (gap == std::string::npos) continue;
    const std::string file = line.substr(0, gap);
    const size_t start = line.find_first_not_of(" \t", gap);
    if (start == std::string::npos) continue;
    const std::string title = line.substr(start);
    std::string current;
    if (ReadProgramTitle(file, current) == 0) {
      errors += "no program " + file + "\n";
      ++failures;
      continue;
    }
    // The directory titles an untitled program by its file name: that is no title of the user's.
    if (!current.empty() && current != file && !force) continue;
    if (const int e = WriteProgramTitle(file, title); e != 0) {
      errors += file + ": " + ErrorText(e) + "\n";
      ++failures;
    }
  }
  return failures;
}
