#pragma once

// Reading examples out of the help library's Markdown: a panel's lines, its tables, code spans
// and fenced blocks.

#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// The lines of panel `id`, without the "@panel" line.
inline std::vector<std::string> HelpPanel(int id) {
  std::ifstream in(DEVODID_HELP_LIBRARY, std::ios::binary);
  const std::string start = "@panel " + std::to_string(id) + " ";
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("@panel", 0) == 0) {
      inside = line.rfind(start, 0) == 0;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The lines joined, every run of blanks and line ends made one blank, so that a quote may span
// the text's line breaks.
inline std::string Flattened(const std::vector<std::string>& lines) {
  std::string flat;
  for (const std::string& line : lines) {
    for (char c : line + "\n") {
      if (!std::isspace(static_cast<unsigned char>(c))) {
        flat += c;
      } else if (!flat.empty() && flat.back() != ' ') {
        flat += ' ';
      }
    }
  }
  return flat;
}

// The contents of the `code spans` of a text, in order.
inline std::vector<std::string> CodeSpans(std::string_view text) {
  std::vector<std::string> spans;
  for (size_t open = text.find('`'); open != std::string_view::npos;) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    spans.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

// Markdown's backslash escapes taken out: "X\*X" is "X*X".
inline std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The cells of a table row, trimmed, escapes kept.
inline std::vector<std::string> TableCells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  bool in_code = false;
  for (size_t i = 1; i < row.size(); ++i) {  // row[0] is the leading "|"
    const char c = row[i];
    if (c == '\\' && !in_code && i + 1 < row.size()) {
      cell += c;
      cell += row[++i];
      continue;
    }
    if (c == '`') in_code = !in_code;
    if (c == '|' && !in_code) {
      const size_t b = cell.find_first_not_of(' ');
      const size_t e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

// The body rows of the table whose header line is `header`; empty when there is none.
inline std::vector<std::vector<std::string>> HelpTable(const std::vector<std::string>& lines,
                                                       std::string_view header) {
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != header) continue;
    for (size_t r = i + 2; r < lines.size() && !lines[r].empty() && lines[r][0] == '|'; ++r) {
      rows.push_back(TableCells(lines[r]));
    }
    break;
  }
  return rows;
}

// Whether panel `id` quotes `text`: line breaks, runs of blanks and Markdown escapes aside.
inline bool HelpQuotes(int id, std::string_view text) {
  return Unescaped(Flattened(HelpPanel(id))).find(text) != std::string::npos;
}
