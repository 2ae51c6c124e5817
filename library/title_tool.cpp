// devodid_title [--force] LIST
// Gives the program files of the current directory the titles that LIST names, one program a
// line: the file name, blanks, the title. Lines starting with '#' are comments. A program that
// already has a title keeps it unless --force is given; a title that is only the file name, as the
// directory gives an untitled program, counts as none.

#include <cstring>
#include <iostream>
#include <string>

#include "library/files.h"
#include "library/location.h"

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
  std::string errors;
  const int failures = ApplyTitleList(bytes, force, errors);
  for (size_t at = 0; at < errors.size();) {
    const size_t end = errors.find('\n', at);
    std::cerr << "devodid_title: " << errors.substr(at, end - at) << "\n";
    at = end + 1;
  }
  return failures == 0 ? 0 : 1;
}
