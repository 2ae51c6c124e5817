#pragma once

// Program files: one program a file "*.PGM" in the current directory, its text with carriage
// return + line feed between lines, its title in the file's attribute "DEVODID_PGM".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/characters.h"

// A program as the directory, the editors and the runner hand it around.
struct ProgRef {
  std::string file;   // bare file name, "M0000001.PGM"
  std::string title;  // what the user sees
};

// The program directory's model: entry i is the program at position i of its list.
struct ProgramList {
  std::vector<ProgRef> entries;
  size_t count() const { return entries.size(); }
};

inline constexpr char kTitleAttribute[] = "DEVODID_PGM";
// The title a user can type.
inline constexpr size_t kMaxTypedTitle = 127;
// A stored title is read back at most this many characters long (longer ones, written by other
// tools, are cut).
inline constexpr size_t kMaxReadTitle = 129;
// The title that, written, removes the attribute.
inline constexpr std::string_view kNullTitle = "Null";

// The attribute's value bytes: 0xFFFD (ASCII text), the count of characters, the characters;
// both words little-endian.
std::string EncodeTitleValue(std::string_view title);
// False when the value is too short to hold a title.
bool DecodeTitleValue(std::string_view value, std::string& title);

// Every "*.PGM" of the current directory, the extension in any case, sorted by name.
std::vector<std::string> FindProgramFiles();

// 1 when the file exists, 0 when it does not. When the file has a title it replaces `title`;
// otherwise `title` is left as it was, so callers clear it first.
int ReadProgramTitle(const std::string& file, std::string& title);

// Stores the title, or removes it when the title is exactly "Null". Returns 0 or the errno of
// the failure (ENOENT when the file does not exist).
int WriteProgramTitle(const std::string& file, std::string_view title);

// The name for a new program: "M", seven digits, ".PGM", numbered one above the highest number
// found in the names of the existing program files.
std::string NextProgramFileName();

// What an editor keeps of the file it shows: the character set its text came in, so that a save
// writes it back alike, and the file's bytes as loaded or last saved (by a hash), so that a change
// by another program is noticed before a save replaces it.
struct LoadedText {
  TextEncoding encoding = TextEncoding::kUtf8;
  bool present = false;  // there was a file
  std::size_t hash = 0;
};

// The editor's load: 1 with the text (UTF-8, one '\n' a line break); 0 when the file exists but
// can not be read; -1 when it does not exist and can not be made. A file that does not exist is
// created, holding a single line feed, and gets `title` at once. A file that is not valid UTF-8
// is read as code page 437.
int ReadProgramText(const std::string& file, const std::string& title, std::string& text,
                    LoadedText* loaded = nullptr);

// Whether the file holds `text` as ReadProgramText would give it; false when it can not be read.
bool FileHoldsText(const std::string& file, std::string_view text);

// The editor's save: writes `text` with every '\n' as carriage return + line feed together with
// the title, in one step: the file on disk holds the old text and title or the new ones. An empty
// text writes nothing, not even the title. Whatever fails, the old file stays as it was; false
// then, with the failure in words in `failure`. With `loaded` the text is written in its
// character set (text that code page 437 can not hold is not saved), and `loaded` then describes
// the new file.
bool WriteProgramText(const std::string& file, const std::string& title, std::string_view text,
                      std::string& failure, LoadedText* loaded = nullptr);

// Whether the file's bytes are no longer those `loaded` describes: another program (or another
// DEVOdid) saved it meanwhile. A file that has gone, or is no file now, has not changed: nothing
// of it can be lost.
bool ChangedOnDisk(const std::string& file, const LoadedText& loaded);

// Rebuilds the list from the disk. A program without a title is listed, and titled, by its file
// name.
void LoadProgramList(ProgramList& list);

// Deletes the program's file and its title. Returns 0 or the errno of the failure.
int DeleteProgram(const std::string& file);
