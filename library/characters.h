#pragma once

// Characters of the UTF-8 texts that program files, titles and file names hold. Limits a user
// sees (127-character lines, 129-character titles) count characters, so a cut never falls inside
// one. A byte that does not begin a well-formed sequence counts as a character by itself.

#include <cstddef>
#include <string_view>

// ASCII upper case, whatever the C locale says: file names and mnemonics compare without
// regard to case.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The number of bytes of the character that starts at byte `at` (at < s.size()).
inline size_t CharacterLength(std::string_view s, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = b(at);
  size_t length = 1;
  unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 1 || s.size() - at < length) return 1;
  if (b(at + 1) < low || b(at + 1) > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 1;
  }
  return length;
}

// The number of bytes of the first `count` characters of s (all of s when it has fewer).
inline size_t CharactersPrefix(std::string_view s, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < s.size(); ++n) at += CharacterLength(s, at);
  return at;
}
