/*
 * Checks the files of a program library in a temporary working folder: the next free name, the
 * search, titles and texts. A title is stored as an attribute value with a four-byte head, either
 * in the file system or in a sidecar, and TitleTest runs its tests on both. Texts have bare line
 * feeds in memory and carriage return line feeds on disk. A LoadedText filled by ReadProgramText
 * carries the encoding and the state of the file to WriteProgramText and ChangedOnDisk.
 */
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/characters.h"
#include "library/files.h"
#include "library/progfiles.h"
#include "tests/library/temp_dir.h"

namespace {

class NextNameTest : public TempDirTest {};

TEST_F(NextNameTest, NumbersOnFromTheHighest) {
  struct Case {
    std::vector<std::string> files;
    const char* next;
  };
  // The digits after the first character count, in names with the extension in any case: "X12.PGM"
  // gives 12 and so 13, while "M0000099.TXT" is passed over and 41 leads to 42. Gaps are not
  // filled until the seven digits run out: 1 and 7 give 8, not 2.
  const Case cases[] = {
      {{}, "M0000001.PGM"},
      {{"M0000001.PGM", "M0000007.PGM"}, "M0000008.PGM"},
      {{"SUMS.PGM"}, "M0000001.PGM"},
      {{"X12.PGM"}, "M0000013.PGM"},
      {{"m0000041.pgm", "M0000099.TXT"}, "M0000042.PGM"},
      {{"M0001233.Pgm", "A-5.PGM"}, "M0001234.PGM"},
      // The first character and the first eight are characters, not bytes.
      {{"\xC3\x89"
        "12.PGM"},
       "M0000013.PGM"},
      {{"\xC3\x9C"
        "1234567.PGM"},
       "M1234568.PGM"},
      // Seven digits used up: the lowest free number.
      {{"M9999999.PGM", "M0000001.PGM"}, "M0000002.PGM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // Empties the working folder between cases; this relies on TempDirTest having made it the
    // temporary one.
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    for (const std::string& f : c.files) Put(f, "HALT");
    EXPECT_EQ(NextProgramFileName(), c.next);
  }
}

TEST_F(NextNameTest, SearchMatchesTheExtensionInAnyCase) {
  for (const char* f : {"B.PGM", "a.pgm", "C.PgM", "D.TXT", "PGM", ".E.PGM"}) Put(f, "");
  std::filesystem::create_directory("DIR.PGM");
  // The order is by bytes, so capitals come before "a.pgm". A name with a leading dot, as sidecars
  // have, is no program, nor is a folder.
  EXPECT_EQ(FindProgramFiles(), (std::vector<std::string>{"B.PGM", "C.PgM", "a.pgm"}));
}

// The title tests run on both stores: the file system's attributes and the sidecar.
class TitleTest : public BothStoresTest {
 protected:
  // Gives "" both for a file without a title and for a missing one, since ReadProgramTitle leaves
  // its argument alone in either case.
  static std::string Title(const std::string& file) {
    std::string t;
    ReadProgramTitle(file, t);
    return t;
  }
  static bool HasUserAttribute(const std::string& file) {
    // A size of 0 asks only for the value's length; -1 means it could not be had. Going round the
    // library shows which store was really used.
    return ::getxattr(file.c_str(), "user.DEVODID_PGM", nullptr, 0) >= 0;
  }
};

TEST_P(TitleTest, WrittenAndReadBack) {
  Put("M0000001.PGM", "HALT");
  const std::string long_title(127, 't');
  for (const std::string& title : {std::string("Factorial"), long_title, std::string("π ≈ 3")}) {
    EXPECT_EQ(WriteProgramTitle("M0000001.PGM", title), 0);
    EXPECT_EQ(Title("M0000001.PGM"), title);
  }
  std::string value;
  ASSERT_EQ(ReadFileAttribute("M0000001.PGM", kTitleAttribute, value), 0);
  WriteProgramTitle("M0000001.PGM", long_title);
  ASSERT_EQ(ReadFileAttribute("M0000001.PGM", kTitleAttribute, value), 0);
  // A head of 4 bytes and 127 of title. The head's last two bytes are the length, low byte first:
  // 7F 00 is 127. The explicit 4 below keeps the zero byte in the string.
  ASSERT_EQ(value.size(), 131u);
  EXPECT_EQ(value.substr(0, 4), std::string("\xFD\xFF\x7F\x00", 4));
  EXPECT_EQ(HasUserAttribute("M0000001.PGM"), !GetParam());
  EXPECT_EQ(RegularFileExists(AttributeSidecarName("M0000001.PGM")), GetParam());
  EXPECT_EQ(FindProgramFiles(), std::vector<std::string>{"M0000001.PGM"});
}

TEST_P(TitleTest, NullRemovesTheTitle) {
  Put("M0000001.PGM", "HALT");
  ASSERT_EQ(WriteProgramTitle("M0000001.PGM", "Sums"), 0);
  EXPECT_EQ(WriteProgramTitle("M0000001.PGM", "Null"), 0);
  std::string t = "untouched";
  // 1 tells that the file exists, not that it has a title; the string is then left as it was, so a
  // caller must set it beforehand.
  EXPECT_EQ(ReadProgramTitle("M0000001.PGM", t), 1);
  EXPECT_EQ(t, "untouched");
  EXPECT_EQ(Names(), std::vector<std::string>{"M0000001.PGM"});
  EXPECT_EQ(WriteProgramTitle("M0000001.PGM", "null"), 0);  // only the exact word
  EXPECT_EQ(Title("M0000001.PGM"), "null");
}

TEST_P(TitleTest, MissingFileAndOddValues) {
  std::string t = "kept";
  EXPECT_EQ(ReadProgramTitle("NONE.PGM", t), 0);
  EXPECT_EQ(t, "kept");
  EXPECT_EQ(WriteProgramTitle("NONE.PGM", "x"), ENOENT);
  EXPECT_EQ(Names(), std::vector<std::string>{});
  Put("M0000001.PGM", "");
  ASSERT_EQ(WriteFileAttribute("M0000001.PGM", kTitleAttribute, "ab"), 0);
  EXPECT_EQ(Title("M0000001.PGM"), "");  // too short for a title
  ASSERT_EQ(WriteFileAttribute("M0000001.PGM", kTitleAttribute,
                               std::string("\xFD\xFF\x01\x00", 4) + std::string(200, 'w')),
            0);
  EXPECT_EQ(Title("M0000001.PGM"), std::string(129, 'w'));  // the length word is not trusted
  std::string accents;
  for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";  // é, two bytes each
  // 127 characters make 254 bytes and come back whole, so the cut to 129 above is no plain limit
  // in bytes.
  ASSERT_EQ(WriteProgramTitle("M0000001.PGM", accents), 0);
  EXPECT_EQ(Title("M0000001.PGM"), accents);
}

TEST_P(TitleTest, TitleStaysWithTheFileThroughSaveAndGoesWithDelete) {
  Put("M0000001.PGM", "HALT");
  ASSERT_EQ(WriteProgramTitle("M0000001.PGM", "Old title"), 0);
  ASSERT_EQ(ReplaceFileContents("M0000001.PGM", "WD new\r\nHALT"), 0);
  EXPECT_EQ(Title("M0000001.PGM"), "Old title");
  std::string failure;
  ASSERT_TRUE(WriteProgramText("M0000001.PGM", "New title", "WD x", failure)) << failure;
  EXPECT_EQ(Title("M0000001.PGM"), "New title");
  Put("M0000001.PGM", "WD changed in place by another editor");
  EXPECT_EQ(Title("M0000001.PGM"), "New title");
  // Names lists hidden files too, so a sidecar left behind would show in the next check.
  EXPECT_EQ(DeleteProgram("M0000001.PGM"), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_P(TitleTest, ListTitlesUntitledProgramsByTheirFileName) {
  Put("M0000001.PGM", "HALT");
  Put("SUMS.PGM", "HALT");
  WriteProgramTitle("M0000001.PGM", "Factorial");
  ProgramList list;
  LoadProgramList(list);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.entries[0].file, "M0000001.PGM");
  EXPECT_EQ(list.entries[0].title, "Factorial");
  EXPECT_EQ(list.entries[1].title, "SUMS.PGM");
  // LoadProgramList stored the file name as the title: reading an untitled file by itself would
  // have given "".
  EXPECT_EQ(Title("SUMS.PGM"), "SUMS.PGM");
}

INSTANTIATE_TEST_SUITE_P(Stores, TitleTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sidecar" : "Attribute"; });

class TextTest : public TempDirTest {};

TEST_F(TextTest, LineBreaksAreCarriageReturnLineFeedOnDisk) {
  std::string failure;
  ASSERT_TRUE(WriteProgramText("M0000001.PGM", "T", "CLRS\nWD hi\nHALT", failure));
  EXPECT_EQ(Get("M0000001.PGM"), "CLRS\r\nWD hi\r\nHALT");  // length + 2 bytes
  std::string text;
  ASSERT_EQ(ReadProgramText("M0000001.PGM", "T", text), 1);
  EXPECT_EQ(text, "CLRS\nWD hi\nHALT");
  Put("LF.PGM", "A\nB\r\nC\r");  // a lone line feed is a line break too, a lone CR stays
  ASSERT_EQ(ReadProgramText("LF.PGM", "T", text), 1);
  EXPECT_EQ(text, "A\nB\nC\r");
}

TEST_F(TextTest, LongTextsSaveAndLoadWhole) {
  // 20000 lines of 10 bytes and HALT make 200004 bytes, and 220004 on disk with the carriage
  // returns.
  std::string big;
  while (big.size() < 200000) big += "ADD R1, 1\n";
  big += "HALT";
  std::string failure;
  ASSERT_TRUE(WriteProgramText("BIG.PGM", "Big", big, failure));
  std::string back;
  ASSERT_EQ(ReadProgramText("BIG.PGM", "Big", back), 1);
  EXPECT_EQ(back, big);
}

TEST_F(TextTest, EmptyTextWritesNothing) {
  Put("M0000001.PGM", "HALT");
  WriteProgramTitle("M0000001.PGM", "Kept");
  std::string failure;
  // Reports success though neither text nor title is written, so a program can not be emptied this
  // way.
  EXPECT_TRUE(WriteProgramText("M0000001.PGM", "Other", "", failure));
  EXPECT_EQ(Get("M0000001.PGM"), "HALT");
  std::string t;
  ReadProgramTitle("M0000001.PGM", t);
  EXPECT_EQ(t, "Kept");
}

TEST_F(TextTest, OpeningAMissingProgramCreatesItWithItsTitle) {
  std::string text = "stale";
  ASSERT_EQ(ReadProgramText("M0000003.PGM", "Fresh", text), 1);
  EXPECT_EQ(text, "");
  // The new file holds one line feed, yet the text handed back is empty and the stale one is gone.
  EXPECT_EQ(Get("M0000003.PGM"), "\n");
  std::string t;
  EXPECT_EQ(ReadProgramTitle("M0000003.PGM", t), 1);
  EXPECT_EQ(t, "Fresh");
  std::filesystem::create_directory("D.PGM");
  EXPECT_EQ(ReadProgramText("D.PGM", "x", text), 0);
}

TEST(CodePage, FilesThatAreNotUtf8AreCodePage437BothWays) {
  std::string all;
  // All 256 byte values in order can not be UTF-8: 0x80 follows 0x7F without a lead byte. So the
  // whole text must fall back to the code page.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TextEncoding encoding = TextEncoding::kUtf8;
  const std::string text = DecodeFileText(all, encoding);
  EXPECT_EQ(encoding, TextEncoding::kCodePage437);
  // ASCII stays ASCII, control codes and line breaks included; the upper half is the PC's.
  EXPECT_EQ(text.substr(0, 128), all.substr(0, 128));
  EXPECT_EQ(text.substr(128, 4), "Çü");
  // Counted in UTF-8 bytes: 3 for the square and 2 for the no-break space.
  EXPECT_EQ(text.substr(text.size() - 5), "■\u00A0");
  std::string back, missing;
  ASSERT_TRUE(EncodeCodePage437(text, back, missing));
  EXPECT_EQ(back, all);
  // Characters the code page lacks, the chart's symbols for control codes among them.
  for (const std::string c : {"€", "☺", "\u2028"}) {
    EXPECT_FALSE(EncodeCodePage437("WD " + c + "!", back, missing)) << c;
    EXPECT_EQ(missing, c);
  }
  EXPECT_EQ(DecodeFileText("WD café ƒ", encoding), "WD café ƒ");
  EXPECT_EQ(encoding, TextEncoding::kUtf8);
  EXPECT_EQ(DecodeFileText("WD caf\xC3", encoding), "WD caf├");  // a cut character is no UTF-8
  EXPECT_EQ(encoding, TextEncoding::kCodePage437);
}

TEST_F(TextTest, ACodePageFileIsReadAndWrittenInIt) {
  // 0x82 is é in the code page and no valid UTF-8 here, which makes the reader choose code page
  // 437.
  Put("C.PGM", "WD caf\x82\r\nHALT");
  std::string text, failure;
  LoadedText loaded;
  ASSERT_EQ(ReadProgramText("C.PGM", "C", text, &loaded), 1);
  EXPECT_EQ(text, "WD café\nHALT");
  EXPECT_EQ(loaded.encoding, TextEncoding::kCodePage437);
  // The encoding in loaded makes the save write é as 0x82 and £ as 0x9C instead of UTF-8.
  ASSERT_TRUE(WriteProgramText("C.PGM", "C", "WD caf\u00E9 \u00A3\nHALT", failure, &loaded));
  EXPECT_EQ(Get("C.PGM"), "WD caf\x82 \x9c\r\nHALT");
  // A text the code page can not hold is not saved in it.
  EXPECT_FALSE(WriteProgramText("C.PGM", "C", "WD €", failure, &loaded));
  EXPECT_NE(failure.find("code page 437"), std::string::npos) << failure;
  EXPECT_EQ(Get("C.PGM"), "WD caf\x82 \x9c\r\nHALT");
}

TEST_F(TextTest, ChangedOnDiskMeansOtherBytes) {
  std::string text, failure;
  LoadedText loaded;
  ASSERT_TRUE(WriteProgramText("T.PGM", "T", "WD 1", failure));
  ASSERT_EQ(ReadProgramText("T.PGM", "T", text, &loaded), 1);
  EXPECT_FALSE(ChangedOnDisk("T.PGM", loaded));
  ::utime("T.PGM", nullptr);  // touched: the same bytes
  EXPECT_FALSE(ChangedOnDisk("T.PGM", loaded));
  Put("T.PGM", "WD 2");  // written in place, as long as before
  EXPECT_TRUE(ChangedOnDisk("T.PGM", loaded));
  // The editor's own save describes the new file.
  ASSERT_TRUE(WriteProgramText("T.PGM", "T", "WD 3", failure, &loaded));
  EXPECT_FALSE(ChangedOnDisk("T.PGM", loaded));
  // Saved without loaded, which still describes "WD 3", so even this save counts as a change made
  // by someone else.
  ASSERT_TRUE(WriteProgramText("T.PGM", "T", "WD 4", failure));
  EXPECT_TRUE(ChangedOnDisk("T.PGM", loaded));
  std::filesystem::remove("T.PGM");  // gone: nothing to lose
  EXPECT_FALSE(ChangedOnDisk("T.PGM", loaded));
}

TEST_F(TextTest, ANameThatIsAFolderIsNotSaved) {
  std::filesystem::create_directory("D.PGM");
  std::string failure;
  // A name that is a folder can not be replaced.
  EXPECT_FALSE(WriteProgramText("D.PGM", "Old", "HALT", failure));
  EXPECT_NE(failure.find("D.PGM was not saved"), std::string::npos) << failure;
  EXPECT_TRUE(std::filesystem::is_directory("D.PGM"));
  EXPECT_EQ(Names(), std::vector<std::string>{"D.PGM"});  // no temporary left
}

}  // namespace
