#pragma once

// Where the program library lives, and making it on first start. The program files expect the
// library to be the current directory, so the application enters it before it starts.

#include <string>
#include <string_view>

// The library a start uses. `examples`, when not empty, is the folder whose programs and title
// list fill the library when it does not exist yet.
struct LibraryPlace {
  std::string dir;
  std::string examples;
};

// The library for a start, in this order: the folder named on the command line (used as it is,
// never made); the folder that a `programs` link beside the executable leads to, which only the
// build tree has (outside the build folder, filled from the `examples` link beside it, the
// repository's examples); a `programs` folder beside the executable; else
// $XDG_DATA_HOME/devodid/programs (a relative or empty $XDG_DATA_HOME counts as unset) or
// $HOME/.local/share/devodid/programs, filled from `installedExamples`. Empty `dir` when there is
// neither an XDG folder nor a home folder.
LibraryPlace ChooseProgramLibrary(const std::string& named, const std::string& exeDir,
                                  const char* xdgDataHome, const char* home,
                                  const std::string& installedExamples);

// Makes the library when it is missing and `examples` is given, then makes it the current
// directory. A folder that exists is left as it is, whatever it holds. A new library gets the
// examples' programs with the titles they have, and the titles the examples' list (TITLES) names
// for those without one; the examples are only read. A new library is filled in
// a folder of its own beside it and renamed into place only when complete, so a start that fails
// half-way, or two first starts at once, never leave a library with examples missing. Titles
// that can not be stored do not stop the start (the directory then shows file names). Returns 0,
// or the errno of what failed, with the failure in words in `failure`.
int EnterProgramLibrary(const LibraryPlace& place, std::string& failure);

// Gives the programs of the current directory the titles a list names: one program a line, the
// file name, blanks, the title; lines end in carriage return, line feed or both, whichever system
// wrote the list; lines starting with '#' are comments. A program that has a title
// keeps it unless `force`. Each program that is missing or can not take its title adds a line to
// `errors`; returns how many.
int ApplyTitleList(std::string_view list, bool force, std::string& errors);
