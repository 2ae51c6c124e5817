#pragma once

// The file services the program library rests on: directory search, whole-file reading, the safe
// replacement of a file's contents, deletion, and named attributes kept with a file. Names are
// relative to the current directory. Every failing call returns an errno value; 0 is success.

#include <string>
#include <string_view>
#include <vector>

// Names of the regular files of the current directory whose names end in `extension` (".PGM"),
// compared without regard to case, sorted by name. Hidden files (leading '.') are not listed.
std::vector<std::string> ListFilesWithExtension(std::string_view extension);

bool RegularFileExists(const std::string& name);

// Reads the whole file into `bytes`, whatever its size.
int ReadWholeFile(const std::string& name, std::string& bytes);

// Replaces the contents of `name` (creating it when missing) so that a failure at any point leaves
// the old file as it was: the new bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the old one. The old file's permissions and attributes are
// carried over to the new one.
int ReplaceFileContents(const std::string& name, std::string_view bytes);

// Creates `name` holding `bytes` only when no file of that name exists; EEXIST otherwise.
int CreateNewFile(const std::string& name, std::string_view bytes);

// Removes the file and the attributes kept beside it.
int DeleteFileAndAttributes(const std::string& name);

// Named attributes of a file. They are the file system's user extended attributes ("user." +
// attribute); where the file system refuses those, a hidden file beside the file holds the value
// (AttributeSidecarName), which follows the file through ReplaceFileContents and
// DeleteFileAndAttributes. Setting DEVODID_ATTR_SIDECAR=1 in the environment forces that store.
// Read gives ENODATA when the file has no such attribute; ENOENT when the file does not exist.
int ReadFileAttribute(const std::string& name, const std::string& attribute, std::string& value);
int WriteFileAttribute(const std::string& name, const std::string& attribute,
                       std::string_view value);
// Removing an attribute that is not there succeeds.
int RemoveFileAttribute(const std::string& name, const std::string& attribute);

// The hidden file beside `name` that holds its attributes where the file system cannot.
std::string AttributeSidecarName(const std::string& name);

// errno in words, independent of the thread.
std::string ErrorText(int error);
