// devodid_title [--force] LIST
// Gives the program files of the current directory the titles that LIST names, one program a
// line: the file name, blanks, the title. Lines starting with '#' are comments. A program that
// already has a title keeps it unless --force is given.

#include <cstdio>
#include <cstring>
#include <fstream>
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
  std::ifstream in(list);
  if (!in) {
    std::cerr << "devodid_title: can not read " << list << "\n";
    return 1;
  }
  int failures = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
