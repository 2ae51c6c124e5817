#pragma once

// Characters of the UTF-8 texts that program files, titles and file names hold. Limits a user
// sees (127-character lines, 129-character titles) count characters, so a cut never falls inside
// one.

#include <string>
#include <string_view>

#include "platform/os/utf8.h"

// ASCII upper case, whatever the C locale says: file names and mnemonics compare without
// regard to case.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The place of a character in code page 437, the character set of the calculator's ASCII chart:
// 0 to 255, the control codes 1 to 31 and 127 by the symbols a PC screen shows for them; '?' for
// a character the chart does not hold.
int CodePage437Code(char32_t c);

// Program files are UTF-8, or else single-byte code page 437 text (written by other tools, or
// copied from older machines): codes 0 to 127 are ASCII there, tab, carriage return and line feed
// included, never the chart's symbols.
enum class TextEncoding { kUtf8, kCodePage437 };

// Whether every byte of `bytes` belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view bytes);

// A file's bytes as text (UTF-8): valid UTF-8 as it is, anything else read as code page 437.
// `encoding` tells which, so that a save can write the text back as it came.
std::string DecodeFileText(std::string_view bytes, TextEncoding& encoding);

// The text (UTF-8) in code page 437, byte for byte the inverse of DecodeFileText. False when a
// character has no code there; `missing` then holds the first such character.
bool EncodeCodePage437(std::string_view text, std::string& bytes, std::string& missing);
