#include "library/progfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>

#include "library/characters.h"
#include "library/files.h"

namespace {

constexpr std::uint16_t kAsciiType = 0xFFFD;
constexpr size_t kMaxValueTitle = 0xFFFF - 4;
constexpr long kMaxFileNumber = 9999999;  // seven digits

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// Like strtol in base 10: leading blanks, a sign, then the leading digits; no digits gives 0.
long LeadingLong(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v < 100000000000L) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

std::size_t BytesHash(std::string_view bytes) {
  return std::hash<std::string_view>{}(bytes);
}

std::string NumberedName(long n) {
  const std::string digits = std::to_string(n);
  std::string name = "M";
  name.append(7 - std::min<size_t>(7, digits.size()), '0');
  name += digits;
  name += ".PGM";
  return name;
}

// A file's bytes as the editor shows them: UTF-8, one '\n' a line break.
std::string ShownText(std::string_view bytes, TextEncoding& encoding) {
  const std::string decoded = DecodeFileText(bytes, encoding);
  std::string out;
  out.reserve(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') continue;
    out += decoded[i];
  }
  return out;
}

}  // namespace

std::string EncodeTitleValue(std::string_view title) {
  title = title.substr(0, kMaxValueTitle);
  std::string v;
  v.reserve(4 + title.size());
  v += static_cast<char>(kAsciiType & 0xff);
  v += static_cast<char>(kAsciiType >> 8);
  v += static_cast<char>(title.size() & 0xff);
  v += static_cast<char>(title.size() >> 8);
  v += title;
  return v;
}

bool DecodeTitleValue(std::string_view value, std::string& title) {
  // The type and length words are not trusted: the characters are what follows them.
  if (value.size() < 4) return false;
  std::string t(value.substr(4));
  t.resize(std::min(t.find('\0'), t.size()));
  t.resize(CharactersPrefix(t, kMaxReadTitle));
  title = std::move(t);
  return true;
}

std::vector<std::string> FindProgramFiles() {
  return ListFilesWithExtension(".PGM");
}

int ReadProgramTitle(const std::string& file, std::string& title) {
  if (!RegularFileExists(file)) return 0;
  std::string value;
  if (ReadFileAttribute(file, kTitleAttribute, value) == 0) DecodeTitleValue(value, title);
  return 1;
}

int WriteProgramTitle(const std::string& file, std::string_view title) {
  if (title == kNullTitle) return RemoveFileAttribute(file, kTitleAttribute);
  return WriteFileAttribute(file, kTitleAttribute, EncodeTitleValue(title));
}

std::string NextProgramFileName() {
  const std::vector<std::string> names = FindProgramFiles();
  long max = 0;
  for (const std::string& name : names) {
    const std::string_view first8 = std::string_view(name).substr(0, CharactersPrefix(name, 8));
    if (first8.empty()) continue;
    max = std::max(max, LeadingLong(first8.substr(CharactersPrefix(first8, 1))));
  }
  auto taken = [&](const std::string& candidate) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameNameNoCase(n, candidate); });
  };
  // Numbered on from the highest; once seven digits are used up, the lowest free number.
  for (long n = max + 1; n <= kMaxFileNumber; ++n) {
    if (!taken(NumberedName(n))) return NumberedName(n);
  }
  for (long n = 1; n <= kMaxFileNumber; ++n) {
    if (!taken(NumberedName(n))) return NumberedName(n);
  }
  return NumberedName(kMaxFileNumber);  // ten million programs: unreachable in practice
}

int ReadProgramText(const std::string& file, const std::string& title, std::string& text,
                    LoadedText* loaded) {
  constexpr std::string_view kCreated = "\n";
  if (CreateNewFile(file, kCreated) == 0) {
    WriteProgramTitle(file, title);
    text.clear();
    if (loaded != nullptr) *loaded = LoadedText{TextEncoding::kUtf8, true, BytesHash(kCreated)};
    return 1;
  }
  std::string bytes;
  if (const int e = ReadWholeFile(file, bytes); e != 0) return e == ENOENT ? -1 : 0;
  TextEncoding encoding = TextEncoding::kUtf8;
  text = ShownText(bytes, encoding);
  if (loaded != nullptr) *loaded = LoadedText{encoding, true, BytesHash(bytes)};
  return 1;
}

bool FileHoldsText(const std::string& file, std::string_view text) {
  std::string bytes;
  if (ReadWholeFile(file, bytes) != 0) return false;
  TextEncoding encoding = TextEncoding::kUtf8;
  return ShownText(bytes, encoding) == text;
}

bool WriteProgramText(const std::string& file, const std::string& title, std::string_view text,
                      std::string& failure, LoadedText* loaded) {
  failure.clear();
  if (text.empty()) return true;
  std::string crlf;
  crlf.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string bytes;
  std::string missing;
  if (loaded == nullptr || loaded->encoding == TextEncoding::kUtf8) {
    bytes = std::move(crlf);
  } else if (!EncodeCodePage437(crlf, bytes, missing)) {
    failure = "The program " + file +
              " was not saved: code page 437, its character set, has no \"" + missing +
              "\". The file on disk is unchanged.";
    return false;
  }
  const AttributeChange change{
      kTitleAttribute, title == kNullTitle ? std::nullopt : std::optional(EncodeTitleValue(title))};
  if (const int e = ReplaceFileContents(file, bytes, &change); e != 0) {
    const std::string why =
        e == ELOOP ? "its name is a link that leads round in a loop" : ErrorText(e);
    failure = "The program " + file + " was not saved: " + why + ". The file on disk is unchanged.";
    return false;
  }
  if (loaded != nullptr) {
    loaded->present = true;
    loaded->hash = BytesHash(bytes);
  }
  return true;
}

bool ChangedOnDisk(const std::string& file, const LoadedText& loaded) {
  // Gone, or something else than a file now (which the save will refuse): nothing to lose.
  if (!RegularFileExists(file)) return false;
  // The bytes, not the file's times: a write within the clock's tick leaves those alike, and a
  // file touched or saved with the same bytes is no change. One that can not be read may be one.
  std::string bytes;
  if (ReadWholeFile(file, bytes) != 0) return true;
  return !loaded.present || BytesHash(bytes) != loaded.hash;
}

void LoadProgramList(ProgramList& list) {
  list.entries.clear();
  for (const std::string& file : FindProgramFiles()) {
    std::string title;
    ReadProgramTitle(file, title);
    if (title.empty()) {
      title = file;
      // Made again from the name should it be lost: not worth a flush per program.
      WriteFileAttribute(file, kTitleAttribute, EncodeTitleValue(file), Durability::kBestEffort);
    }
    list.entries.push_back({file, std::move(title)});
  }
}

int DeleteProgram(const std::string& file) {
  return DeleteFileAndAttributes(file);
}
