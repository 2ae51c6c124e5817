// Reads the help library the way the help window does: lines before the first "@panel" line are
// comments, each "@panel <id> <title>" starts a panel, and the panel's body runs to the next one.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Panel {
  std::string title;
  std::vector<std::string> lines;
};

struct Library {
  std::map<int, Panel> panels;
  std::vector<std::string> faults;  // malformed or repeated panel lines
};

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view s, int& value) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

Library ParseLibrary(const std::string& text) {
  Library lib;
  Panel* current = nullptr;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@panel", 0) == 0) {
      std::string_view rest = Trim(std::string_view(line).substr(6));
      size_t blank = rest.find(' ');
      int id = 0;
      if (line.size() == 6 || line[6] != ' ' || blank == std::string_view::npos ||
          !ParseInt(rest.substr(0, blank), id) || Trim(rest.substr(blank)).empty()) {
        lib.faults.push_back("malformed: " + line);
        current = nullptr;
        continue;
      }
      if (lib.panels.count(id) != 0) lib.faults.push_back("repeated: " + line);
      current = &lib.panels[id];
      current->title = std::string(Trim(rest.substr(blank)));
      current->lines.clear();
    } else if (current != nullptr) {
      current->lines.push_back(line);
    }
  }
  return lib;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s, size_t& bad_offset) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      bad_offset = i;
      return false;
    }
    unsigned cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) {
        bad_offset = i;
        return false;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      bad_offset = i;
      return false;
    }
    i += n;
  }
  return true;
}

class HelpLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = ReadWholeFile(DEVODID_HELP_LIBRARY);
    ASSERT_FALSE(text_.empty()) << "cannot read " << DEVODID_HELP_LIBRARY;
    lib_ = ParseLibrary(text_);
  }
  std::string text_;
  Library lib_;
};

TEST_F(HelpLibrary, IsValidUtf8) {
  size_t bad = 0;
  EXPECT_TRUE(IsValidUtf8(text_, bad)) << "invalid UTF-8 at byte " << bad;
}

TEST_F(HelpLibrary, PanelLinesAreWellFormed) {
  EXPECT_TRUE(lib_.faults.empty()) << lib_.faults.front();
}

TEST_F(HelpLibrary, EveryRequestedPanelHasTitleAndText) {
  for (int id : {2000, 2001, 2002, 2003, 2004}) {
    SCOPED_TRACE(id);
    auto it = lib_.panels.find(id);
    ASSERT_NE(it, lib_.panels.end());
    EXPECT_FALSE(it->second.title.empty());
    size_t words = 0;
    for (const std::string& line : it->second.lines) {
      std::istringstream in(line);
      std::string w;
      while (in >> w) ++words;
    }
    EXPECT_GT(words, 100u) << "panel " << id << " is nearly empty";
  }
}

// The character chart's lines in its monospaced block: the heading row first.
std::vector<std::string> ChartLines(const Panel& chart) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : chart.lines) {
    if (line.rfind("```", 0) == 0)
      inside = !inside;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

// The line's characters (UTF-8 sequences), one per screen column.
std::vector<std::string> Characters(const std::string& line) {
  std::vector<std::string> chars;
  for (char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || chars.empty())
      chars.emplace_back(1, c);
    else
      chars.back() += c;
  }
  return chars;
}

// One row per code, 0 to 255, each exactly once and in order, its hexadecimal beside it; every
// name starts in the column of the heading's "Name", so that the monospaced chart reads as a
// table.
TEST_F(HelpLibrary, CharacterChartHasEveryCodeOnceInColumns) {
  auto it = lib_.panels.find(2003);
  ASSERT_NE(it, lib_.panels.end());
  const std::vector<std::string> lines = ChartLines(it->second);
  ASSERT_EQ(lines.size(), 257u);
  const std::size_t nameColumn = lines[0].find("Name");
  ASSERT_NE(nameColumn, std::string::npos);
  for (int i = 0; i < 256; ++i) {
    const std::string& row = lines[static_cast<std::size_t>(i) + 1];
    std::istringstream in(row);
    int code = -1;
    std::string hex;
    in >> code >> hex;
    EXPECT_EQ(code, i) << row;
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", i);
    EXPECT_EQ(hex, expected) << row;
    const std::vector<std::string> chars = Characters(row);
    ASSERT_GT(chars.size(), nameColumn) << row;
    EXPECT_TRUE(chars[nameColumn - 1] == " " && chars[nameColumn] != " ") << row;
  }
}

}  // namespace
