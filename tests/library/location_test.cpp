/*
 * Checks how the program library's folder is chosen and then entered. ChooseProgramLibrary turns a
 * named folder, the executable's folder and two environment values into a LibraryPlace, and
 * EnterProgramLibrary makes that place the working folder. Enter wraps the second call and keeps
 * its message in failure_. A successful call changes the working folder of the process, so bare
 * file names after it mean files in the library, and a test that enters again after a success goes
 * back to dir_ first.
 */
#include "library/location.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "library/progfiles.h"
#include "tests/library/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ChooseProgramLibraryTest, NamedFolderThenBuildTreeThenXdgThenHome) {
  const std::string exeDir = DEVODID_PROGRAMS_DIR "/..";  // has programs/ beside it
  struct Case {
    const char* named;
    std::string exeDir;
    const char* xdg;
    const char* home;
    std::string dir, examples;
  };
  // The rows go down the order of preference. A relative or empty xdg counts as unset, so
  // "relative" with home "/h" gives "/h/.local/share/devodid/programs". Examples come back only
  // with the xdg and home folders, the ones that may have to be filled at a first start.
  const Case cases[] = {
      {"mine", exeDir, "/x", "/h", "mine", ""},
      {"", exeDir, "/x", "/h", exeDir + "/programs", ""},
      {"", "/usr/bin", "/x", "/h", "/x/devodid/programs", "EX"},
      {"", "/usr/bin", nullptr, "/h", "/h/.local/share/devodid/programs", "EX"},
      {"", "/usr/bin", "", "/h", "/h/.local/share/devodid/programs", "EX"},
      {"", "/usr/bin", "relative", "/h", "/h/.local/share/devodid/programs", "EX"},
      {"", "/usr/bin", nullptr, nullptr, "", ""},
      {"", "", nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    const LibraryPlace p = ChooseProgramLibrary(c.named, c.exeDir, c.xdg, c.home, "EX");
    // Streaming a null char pointer is undefined, so an unset xdg gets a word of its own.
    EXPECT_EQ(p.dir, c.dir) << c.named << " " << c.exeDir << " " << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(p.examples, c.examples) << c.dir;
  }
}

class EnterProgramLibraryTest : public TempDirTest {
 protected:
  // The errno of the failure; the failure in words in failure_.
  int Enter(const LibraryPlace& place) {
    failure_.clear();
    const int r = EnterProgramLibrary(place, failure_);
    // Holds both ways: a success must leave no message, a failure must give one.
    EXPECT_EQ(r == 0, failure_.empty()) << failure_;
    return r;
  }
  // Compares the folders themselves, not their spelling, so a temporary folder reached through a
  // link still matches.
  bool InFolder(const fs::path& dir) { return fs::equivalent(fs::current_path(), dir); }
  std::string failure_;
};

TEST_F(EnterProgramLibraryTest, FirstStartMakesTheLibraryAndLaterStartsLeaveItAlone) {
  const fs::path lib = dir_ / "data/devodid/programs";
  const LibraryPlace place{lib.string(), DEVODID_PROGRAMS_DIR};
  ASSERT_EQ(Enter(place), 0);
  EXPECT_TRUE(InFolder(lib));
  ProgramList list;
  LoadProgramList(list);
  ASSERT_EQ(list.count(), 5u);
  EXPECT_EQ(list.entries[0].title, "Factorial of a number");
  EXPECT_EQ(list.entries[4].title, "Primes below a number");
  // Only the library is left beside it, and its parents are the user's own.
  EXPECT_EQ(std::distance(fs::directory_iterator(lib.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(lib.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  // The user's changes: a title, a text, a deletion.
  ASSERT_EQ(WriteProgramTitle("M0000001.PGM", "Mine"), 0);
  Put("M0000002.PGM", "OUT 1");
  fs::remove("M0000003.PGM");
  // Leaves the library, so that InFolder below proves the second Enter went back in.
  fs::current_path(dir_);
  ASSERT_EQ(Enter(place), 0);
  EXPECT_TRUE(InFolder(lib));
  std::string title;
  ReadProgramTitle("M0000001.PGM", title);
  EXPECT_EQ(title, "Mine");
  EXPECT_EQ(Get("M0000002.PGM"), "OUT 1");
  // The examples are copied when the library is made and not topped up later, so a deleted one
  // stays deleted.
  EXPECT_FALSE(fs::exists("M0000003.PGM"));
}

TEST_F(EnterProgramLibraryTest, AMissingExamplesFolderGivesAnEmptyLibrary) {
  const fs::path lib = dir_ / "programs";
  ASSERT_EQ(Enter({lib.string(), (dir_ / "no-examples").string()}), 0);
  EXPECT_TRUE(InFolder(lib));
  EXPECT_TRUE(FindProgramFiles().empty());
}

TEST_F(EnterProgramLibraryTest, ANamedFolderIsUsedAsItIsAndNeverMade) {
  fs::create_directory("mine");
  Put("mine/SUMS.PGM", "OUT 2");
  ASSERT_EQ(Enter({"mine", ""}), 0);
  EXPECT_TRUE(InFolder(dir_ / "mine"));
  EXPECT_EQ(FindProgramFiles(), std::vector<std::string>{"SUMS.PGM"});

  // "missing" is relative, so it must be looked up from dir_ and not from inside mine; the last
  // check shows that a failed Enter does not move.
  fs::current_path(dir_);
  EXPECT_EQ(Enter({"missing", ""}), ENOENT);
  EXPECT_EQ(
      failure_.rfind("DEVOdid can not use the folder \"missing\" as its program library: ", 0), 0u);
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_TRUE(InFolder(dir_));
}

TEST_F(EnterProgramLibraryTest, AFolderThatCanNotBeMadeOrEnteredIsReported) {
  Put("file", "");
  // A file where a folder of the path must go, and a file in the folder's place.
  for (const fs::path& lib : {dir_ / "file/devodid/programs", dir_ / "file"}) {
    EXPECT_EQ(Enter({lib.string(), DEVODID_PROGRAMS_DIR}), ENOTDIR) << lib;
    EXPECT_NE(failure_.find("\"" + lib.string() + "\" as its program library"), std::string::npos);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});  // nothing half-made left behind
  // An empty dir is what ChooseProgramLibrary gives when it finds no place at all.
  EXPECT_EQ(Enter({"", DEVODID_PROGRAMS_DIR}), ENOENT);
  EXPECT_NE(failure_.find("neither XDG_DATA_HOME nor HOME"), std::string::npos);
}

TEST_F(EnterProgramLibraryTest, TitleListKeepsTitlesUnlessForcedAndNamesWhatFailed) {
  Put("A.PGM", "");
  Put("B.PGM", "");
  Put("D.PGM", "");
  ASSERT_EQ(WriteProgramTitle("B.PGM", "Own"), 0);
  // The title the directory gives an untitled program is its file name, and the list replaces it.
  ASSERT_EQ(WriteProgramTitle("D.PGM", "D.PGM"), 0);
  const char list[] =
      "# comment\r\nA.PGM  First one\r\nB.PGM\tSecond\nC.PGM Third\nD.PGM Fourth\nbare\n";
  std::string errors;
  // Only C.PGM counts: B.PGM has its own title and is passed over without an error, and "bare", a
  // line without a title, is skipped in silence.
  EXPECT_EQ(ApplyTitleList(list, false, errors), 1);
  EXPECT_EQ(errors, "no program C.PGM\n");
  std::string a, b;
  ReadProgramTitle("A.PGM", a);
  ReadProgramTitle("B.PGM", b);
  EXPECT_EQ(a, "First one");
  EXPECT_EQ(b, "Own");
  std::string d;
  ReadProgramTitle("D.PGM", d);
  EXPECT_EQ(d, "Fourth");
  EXPECT_EQ(ApplyTitleList("B.PGM Second\n", true, errors), 0);
  ReadProgramTitle("B.PGM", b);
  EXPECT_EQ(b, "Second");
}

}  // namespace
