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

// The place of a character in code page 437, the character set of the calculator's ASCII chart:
// 0 to 255, the control codes 1 to 31 and 127 by the symbols a PC screen shows for them; '?' for
// a character the chart does not hold.
int CodePage437Code(char32_t c);
