#include "platform/os/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "π" is 2 bytes, "€" 3, "😀" 4; a lone continuation byte, a lead without its tail, an overlong
// form and a surrogate each count as single bytes.
TEST(Utf8, CharacterBoundaries) {
  struct Case {
    std::string text;
    std::size_t firstLength;
    std::size_t prefix2;  // bytes of the first two characters
    std::size_t before3;  // boundary at or before byte 3
    std::size_t after1;   // boundary at or after byte 1
    std::string reversed;
    char32_t first = 0;  // code point of the first character
  };
  const Case cases[] = {
      {"abc", 1, 2, 3, 1, "cba", U'a'},
      {"\xCF\x80x\xE2\x82\xAC", 2, 3, 3, 2,
       "\xE2\x82\xAC"
       "x\xCF\x80",
       U'\u03C0'},
      {"\xF0\x9F\x98\x80!", 4, 5, 0, 4, "!\xF0\x9F\x98\x80", U'\U0001F600'},
      {"\x80\x80\x80\x80", 1, 2, 3, 1, "\x80\x80\x80\x80", U'\uFFFD'},
      {"\xE2\x82x", 1, 2, 3, 1, "x\x82\xE2", U'\uFFFD'},
      {"\xC0\xAFz", 1, 2, 3, 1, "z\xAF\xC0", U'\uFFFD'},
      {"\xED\xA0\x80", 1, 2, 3, 1, "\x80\xA0\xED", U'\uFFFD'},
      {"", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    if (!c.text.empty()) {
      EXPECT_EQ(CharacterLength(c.text, 0), c.firstLength) << c.text;
      EXPECT_EQ(CodePointAt(c.text, 0), c.first) << c.text;
    }
    EXPECT_EQ(CharactersPrefix(c.text, 2), c.prefix2) << c.text;
    EXPECT_EQ(BoundaryAtOrBefore(c.text, 3), c.before3) << c.text;
    EXPECT_EQ(BoundaryAtOrAfter(c.text, 1), c.after1) << c.text;
    EXPECT_EQ(ReverseCharacters(c.text), c.reversed) << c.text;
  }
}

}  // namespace
