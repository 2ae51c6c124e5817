#pragma once

// Characters of the UTF-8 texts that program files, titles and file names hold. Limits a user
// sees (127-character lines, 129-character titles) count characters, so a cut never falls inside
// one.

#include "platform/os/utf8.h"

// ASCII upper case, whatever the C locale says: file names and mnemonics compare without
// regard to case.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
