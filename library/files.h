#pragma once

// The file services the program library rests on: directory search, whole-file reading, the safe
// replacement of a file's contents, deletion, and named attributes kept with a file. Names are
// relative to the current directory. Every failing call returns an errno value; 0 is success.
//
// A name that is a symbolic link means the file the link leads to, for reading and writing
// alike: a dangling link names a file yet to be created, a loop of links names nothing (ELOOP).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names of the regular files of the current directory whose names end in `extension` (".PGM"),
// compared without regard to case, sorted by name. Hidden files (leading '.') are not listed.
// Temporaries left behind by saves that died are removed on the way.
std::vector<std::string> ListFilesWithExtension(std::string_view extension);

bool RegularFileExists(const std::string& name);

// Whether two names mean one file (through links too); names of files that do not exist are
// compared as names.
bool SameFile(const std::string& a, const std::string& b);

// Reads the whole file into `bytes`, whatever its size.
int ReadWholeFile(const std::string& name, std::string& bytes);

// One attribute set (value given) or removed (none) as part of a replacement.
struct AttributeChange {
  std::string attribute;
  std::optional<std::string> value;
};

// Replaces the contents of `name` (creating it when missing) in one step: the new bytes, the
// old file's permissions and attributes and `change` go onto a temporary file in the same folder,
// which is flushed to disk and renamed over the old one. A reader, a crash or a second writer
// sees the old file or the new one, never a mixture, and a failure leaves the old file as it was.
// Temporaries of saves that died in that folder are removed first.
int ReplaceFileContents(const std::string& name, std::string_view bytes,
                        const AttributeChange* change = nullptr);

// Creates `name` holding `bytes` only when no file of that name exists; EEXIST otherwise.
int CreateNewFile(const std::string& name, std::string_view bytes);

// Removes the file and the attributes kept beside it. A link is removed, not what it leads to.
int DeleteFileAndAttributes(const std::string& name);

// Named attributes of a file. They are the file system's user extended attributes ("user." +
// attribute); where the file system refuses those, a hidden file beside the file holds the value
// (AttributeSidecarName), which follows the file through ReplaceFileContents and
// DeleteFileAndAttributes. Setting DEVODID_ATTR_SIDECAR=1 in the environment forces that store.
// Read gives ENODATA when the file has no such attribute; ENOENT when the file does not exist.
int ReadFileAttribute(const std::string& name, const std::string& attribute, std::string& value);

// Whether an attribute write must reach the disk before it returns. Values that can be derived
// again (a title made from the file name) need not be.
enum class Durability { kFlushed, kBestEffort };

int WriteFileAttribute(const std::string& name, const std::string& attribute,
                       std::string_view value, Durability durability = Durability::kFlushed);
// Removing an attribute that is not there succeeds.
int RemoveFileAttribute(const std::string& name, const std::string& attribute,
                        Durability durability = Durability::kFlushed);

// The hidden file beside `name` that holds its attributes where the file system cannot. For a
// name too long to take the marks it is cut and told apart from others by a hash of the name.
std::string AttributeSidecarName(const std::string& name);

// Whether `name` is one of the temporaries ReplaceFileContents writes.
bool IsSaveTemporaryName(std::string_view name);

// A process that writes files calls this once at start: a file-size limit then fails the write
// with EFBIG ("File too large") instead of ending the process.
void IgnoreFileSizeSignal();

// errno in words, independent of the thread and of the locale.
std::string ErrorText(int error);
