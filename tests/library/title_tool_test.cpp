/*
 * Runs the title tool as a separate process on a list file, then reads back through the library
 * which titles the programs got, with and without --force.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "library/progfiles.h"
#include "tests/library/temp_dir.h"

namespace {

class TitleToolTest : public TempDirTest {
 protected:
  static int Tool(const std::string& args) {
    // The tool inherits the test's folder as its current directory, so bare file names work; zero
    // means it ran and succeeded.
    return std::system((std::string("'") + DEVODID_TITLE_TOOL + "' " + args).c_str());
  }
};

TEST_F(TitleToolTest, GivesTheExamplesTheirTitles) {
  for (const auto& e : std::filesystem::directory_iterator(DEVODID_PROGRAMS_DIR)) {
    std::filesystem::copy(e.path(), e.path().filename());
  }
  ASSERT_EQ(WriteProgramTitle("M0000002.PGM", "My own"), 0);
  ASSERT_EQ(Tool("TITLES"), 0);
  ProgramList list;
  LoadProgramList(list);
  ASSERT_GE(list.count(), 5u);
  // A program without a title is listed under its file name.
  for (const ProgRef& p : list.entries) EXPECT_NE(p.title, p.file) << p.file << " has no title";
  EXPECT_EQ(list.entries[0].title, "Factorial of a number");
  EXPECT_EQ(list.entries[1].title, "My own");  // a title the user gave stays
  ASSERT_EQ(Tool("--force TITLES"), 0);
  std::string t;
  ReadProgramTitle("M0000002.PGM", t);
  EXPECT_EQ(t, "Times table");
  EXPECT_NE(Tool("MISSING"), 0);
}

TEST_F(TitleToolTest, CarriageReturnLineFeedAndBothEndALine) {
  struct Case {
    const char* list;
    const char* a;
    const char* b;
  };
  // In the last case the mixed line ends leave empty lines, and the second blank before b is
  // dropped.
  const Case cases[] = {
      {"A.PGM t\rB.PGM x", "t", "x"},
      {"A.PGM one\r\nB.PGM two\r\n", "one", "two"},
      {"A.PGM one\nB.PGM two", "one", "two"},
      {"# made elsewhere\n\rA.PGM a b\r\r\nB.PGM  b\n", "a b", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    for (const char* f : {"A.PGM", "B.PGM"}) Put(f, "HALT");
    Put("LIST", c.list);
    // Put rewrites files that may still carry the previous case's titles, which would stay without
    // --force.
    ASSERT_EQ(Tool("--force LIST"), 0);
    std::string a, b;
    ReadProgramTitle("A.PGM", a);
    ReadProgramTitle("B.PGM", b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

}  // namespace
