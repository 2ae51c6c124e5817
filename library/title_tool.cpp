// devodid_title [--force] LIST
// Gives the program files of the current directory the titles that LIST names, one program a
// line: the file name, blanks, the title. Lines starting with '#' are comments. A program that
// already has a title keeps it unless --force is given.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "library/files.h"
#include "library/progfiles.h"

int main(int argc, char** argv) {
  bool force = false;
  const char* list = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else {
      list = argv[i];
    }
  }
  if (list == nullptr) {
    std::cerr << "usage: devodid_title [--force] LIST\n";
    return 2;
  }
  IgnoreFileSizeSignal();
  std::string bytes;
  if (ReadWholeFile(list, bytes) != 0) {
    std::cerr << "devodid_title: can not read " << list << "\n";
    return 1;
  }
  int failures = 0;
  // Lines end in carriage return, line feed or both, whichever system wrote the list.
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    const std::string line = bytes.substr(at, end - at);
    at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty() || line[0] == '#') continue;
    const size_t gap = line.find_first_of(" \t");
    if (gap == std::string::npos) continue;
    const std::string file = line.substr(0, gap);
    const size_t start = line.find_first_not_of(" \t", gap);
    if (start == std::string::npos) continue;
    const std::string title = line.substr(start);
    std::string current;
    if (ReadProgramTitle(file, current) == 0) {
      std::cerr << "devodid_title: no program " << file << "\n";
      ++failures;
      continue;
    }
    if (!current.empty() && !force) continue;
    if (const int e = WriteProgramTitle(file, title); e != 0) {
      std::cerr << "devodid_title: " << file << ": " << ErrorText(e) << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
