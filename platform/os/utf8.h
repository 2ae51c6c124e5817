#pragma once

// Characters of UTF-8 texts, for code that must never cut one in two: limits a user sees count
// characters, and a text cut to fit a buffer keeps whole characters. A byte that does not begin a
// well-formed sequence counts as a character by itself. No Qt and nothing of the
// window system: the cores use it too.

#include <cstddef>
#include <string>
#include <string_view>

// The number of bytes of the character that starts at byte `at` (at < s.size()).
inline std::size_t CharacterLength(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = b(at);
  std::size_t length = 1;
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
  for (std::size_t i = 2; i < length; ++i) {
    if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 1;
  }
  return length;
}

// The code point of the character that starts at byte `at` (at < s.size()); U+FFFD, the
// replacement character, for a byte that does not begin a well-formed sequence.
inline char32_t CodePointAt(std::string_view s, std::size_t at) {
  const std::size_t length = CharacterLength(s, at);
  const auto lead = static_cast<unsigned char>(s[at]);
  if (length == 1) return lead < 0x80 ? lead : U'\uFFFD';
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  }
  return cp;
}

// The number of bytes of the first `count` characters of s (all of s when it has fewer).
inline std::size_t CharactersPrefix(std::string_view s, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < s.size(); ++n) at += CharacterLength(s, at);
  return at;
}

// The last character boundary at or before byte `at`, and the first at or after it (s.size() is
// a boundary).
inline std::size_t BoundaryAtOrBefore(std::string_view s, std::size_t at) {
  std::size_t b = 0;
  while (b < s.size()) {
    const std::size_t next = b + CharacterLength(s, b);
    if (next > at) break;
    b = next;
  }
  return b;
}
inline std::size_t BoundaryAtOrAfter(std::string_view s, std::size_t at) {
  std::size_t b = 0;
  while (b < at && b < s.size()) b += CharacterLength(s, b);
  return b;
}

// The characters (not the bytes) of s in reverse order.
inline std::string ReverseCharacters(std::string_view s) {
  std::string out(s.size(), '\0');
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = CharacterLength(s, at);
    s.copy(out.data() + (s.size() - at - n), n, at);
    at += n;
  }
  return out;
}

// The code points of s; a byte that begins no well-formed sequence stands for itself.
inline std::u32string Utf8ToChars(std::string_view s) {
  std::u32string out;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = CharacterLength(s, at);
    out.push_back(n == 1 ? static_cast<unsigned char>(s[at]) : CodePointAt(s, at));
    at += n;
  }
  return out;
}
