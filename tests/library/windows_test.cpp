// The program directory and the editor, driven as a user drives them, in a real folder of their
// own: the keypad's Prog key, the buttons, the dialogs answered by script, the boxes answered from
// the queue. Checked is what the user sees (list, title bars, boxes) and what lands on disk.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "calc/engine.h"
#include "calc/format.h"
#include "library/characters.h"
#include "library/files.h"
#include "library/progfiles.h"
#include "platform/testing/testing.h"
#include "prog/program.h"
#include "shell/help.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "tests/calc_frames.h"
#include "tests/gui_test.h"
#include "tests/library/temp_dir.h"
#include "tests/prog/scripted_io.h"
#include "tests/resources/help_text.h"
#include "windows/library/windows.h"
#include "windows/prog/runner.h"

namespace {

// A help library of our own, outside the program folder; each suite writes it and takes it away.
std::filesystem::path WriteHelpDirectory() {
  return WriteHelpLibrary("library-windows-test",
                          "@panel 2001 Editor\nEditing.\n@panel 2004 Directory\nList.\n");
}

// When the directory minimises itself, as its help says.
constexpr char kMinimises[] =
    "After **Create** (also when you cancel it), **Edit**, **Run**, **Step** and a **Rename** that "
    "goes to the program's open editor, the directory minimises itself";
constexpr char kStays[] =
    "A **Run** or **Step** that starts nothing (another program runs, or you cancel the question "
    "about unsaved changes), and the notice of **Edit**, leave it as it is.";

class LibraryWindows : public WindowTest {
 protected:
  static void SetUpTestSuite() { helpDirectory_ = WriteHelpDirectory(); }
  static void TearDownTestSuite() { std::filesystem::remove_all(helpDirectory_); }
  void SetUp() override {
    WindowTest::SetUp();
    folder_.SetUp();
    TestSetHelpDirectories({helpDirectory_.string()});
    TestSetScreenSize(screenCx_, screenCy_);
    ASSERT_TRUE(StartShell(shell_));
    TestProcessEvents();
  }
  void TearDown() override {
    EndShell(shell_);
    folder_.TearDown();
    WindowTest::TearDown();
  }

  // Presses the keypad's Prog key; returns the directory's client.
  HWND Directory() {
    WinSendMsg(WinWindowFromID(CalcFramesOf(shell_).keypad, FID_CLIENT), WM_COMMAND,
               MPFROMSHORT(CMD_PROG), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    TestProcessEvents();
    return WinWindowFromID(FindWindowByTitle(HWND_DESKTOP, kDirectoryTitle, kTitleExact),
                           FID_CLIENT);
  }
  static HWND List(HWND client) { return WinWindowFromID(client, kProgramListId); }
  static HWND Frame(HWND client) { return WinQueryWindow(client, QW_PARENT); }

  static void Press(HWND client, USHORT id) {
    TestPressButton(WinWindowFromID(client, id));
    TestProcessEvents();
  }

  static std::vector<std::string> Items(HWND list) {
    std::vector<std::string> items;
    const auto n = static_cast<int>(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[300] = {};
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text),
                 MPFROMP(text));
      items.emplace_back(text);
    }
    return items;
  }
  static int Selection(HWND list) {
    return static_cast<int>(static_cast<std::intptr_t>(
        WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0)));
  }
  static void Select(HWND list, int i) {
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMLONG(TRUE));
  }

  static bool Minimized(HWND frame) {
    SWP swp{};
    return WinQueryWindowPos(frame, &swp) && (swp.fl & SWP_MINIMIZE);
  }
  static void Restore(HWND frame) {
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    TestProcessEvents();
  }

  static HWND Editor(const std::string& title) {
    return WinWindowFromID(FindWindowByTitle(HWND_DESKTOP, kEditorTitlePrefix + title, kTitleExact),
                           FID_CLIENT);
  }
  static HWND OpenEditor(const std::string& file, const std::string& title) {
    const HWND frame = OpenEditorWindow(file, title);
    TestProcessEvents();
    return WinWindowFromID(frame, FID_CLIENT);
  }
  static HWND Text(HWND editor) { return WinWindowFromID(editor, kProgramTextId); }
  static HWND ClientOf(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }
  static void SetText(HWND editor, const std::string& text) {
    const HWND mle = Text(editor);
    WinSendMsg(mle, MLM_SETSEL, 0, MPFROMLONG(0x7fffffff));
    WinSendMsg(mle, MLM_INSERT, MPFROMP(text.c_str()), 0);
  }
  static std::string TextOf(HWND editor) {
    const HWND mle = Text(editor);
    const auto n = static_cast<ULONG>(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, 0, 0));
    std::string text(n, '\0');
    WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), 0);
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(n));
    LONG at = 0;
    ULONG count = n;
    text.resize(static_cast<ULONG>(WinSendMsg(mle, MLM_EXPORT, MPFROMP(&at), MPFROMP(&count))));
    return text;
  }
  static std::string TitleBar(HWND client) {
    char text[400] = {};
    WinQueryWindowText(Frame(client), sizeof text, text);
    return text;
  }
  static std::string StoredTitle(const std::string& file) {
    std::string title;
    ReadProgramTitle(file, title);
    return title;
  }
  // A program on disk as the editor saves it, with its title.
  static void PutProgram(const std::string& file, const std::string& text,
                         const std::string& title) {
    std::string failure;
    ASSERT_TRUE(WriteProgramText(file, title, text, failure)) << failure;
  }

  // The run window's output, once its run has ended (empty when there is none).
  static std::string EndedRunOutput() {
    const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    if (client == 0 || !WaitUntil([&] { return WinWindowFromID(client, kRunDoneId) != 0; }))
      return {};
    return WindowText(WinWindowFromID(client, kRunOutputId));
  }
  // Waits for the run's end, checks its output when one is given and presses Done; false when
  // there was no run or it did not end.
  static bool FinishRun(const char* output = nullptr) {
    if (!WaitUntil([] { return FindRunWindow() != 0; })) return false;
    const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    const std::string shown = EndedRunOutput();
    if (output != nullptr) {
      EXPECT_EQ(shown, output);
    }
    const HWND done = WinWindowFromID(client, kRunDoneId);
    if (done == 0) return false;
    TestPressButton(done);
    TestProcessEvents();
    return !ProgramRunning();
  }

  // The next dialog gets `title` typed into its new-title field and then `button` pressed.
  static void AnswerDialog(const std::string& title, USHORT button) {
    TestOnNextDialog([title, button](HWND dlg) {
      WinSetDlgItemText(dlg, kNewTitleId, title.c_str());
      TestPressButton(WinWindowFromID(dlg, button));
    });
  }

  // The next dialog gets `title` typed into its new-title field, then `keys` typed one by one
  // where the focus is (9 Tab, 13 Enter, 27 Escape), as a user types them. Keys that leave the
  // dialog open fail the test, and Cancel then closes it.
  static void TypeIntoDialog(const std::string& title, std::vector<int> keys) {
    TestOnNextDialog([title, keys](HWND dlg) {
      WinSetDlgItemText(dlg, kNewTitleId, title.c_str());
      for (const int key : keys) {
        if (!WinIsWindowVisible(dlg)) break;
        TestKey(WinQueryFocus(HWND_DESKTOP), key);
        TestProcessEvents();
      }
      if (WinIsWindowVisible(dlg)) {
        ADD_FAILURE() << "the keys left the dialog open";
        TestPressButton(WinWindowFromID(dlg, kCancelId));
      }
    });
  }

  // On another thread: waits for the next real box, reads it as shown and presses `answer`.
  static std::thread AnswerShownBox(ULONG answer, ShownBox& shown) {
    return std::thread([answer, &shown] {
      if (WaitUntil([] { return !TestOpenMessageBoxButtons().empty(); }, 20000))
        shown = TestOpenMessageBoxShown();
      TestAnswerOpenMessageBox(answer);
    });
  }

  // A run of the program, ended, its window waiting for Done; returns the run window's frame.
  static HWND RunToDone(const std::string& file, const std::string& title) {
    StartProgramRun(file, title);
    EXPECT_TRUE(WaitUntil([] {
      const HWND run = FindRunWindow();
      return run != 0 && WinWindowFromID(WinWindowFromID(run, FID_CLIENT), kRunDoneId) != 0;
    }));
    return FindRunWindow();
  }
  static std::string RunOutput() {
    return WindowText(WinWindowFromID(WinWindowFromID(FindRunWindow(), FID_CLIENT), kRunOutputId));
  }
  static void PressDone() {
    const HWND client = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    ASSERT_TRUE(WaitUntil([&] { return WinWindowFromID(client, kRunDoneId) != 0; }));
    TestPressButton(WinWindowFromID(client, kRunDoneId));
    TestProcessEvents();
    EXPECT_FALSE(ProgramRunning());
  }

  struct Folder : TempDirTest {
    void TestBody() override {}
    using TempDirTest::Get;
    using TempDirTest::Names;
    using TempDirTest::Put;
    using TempDirTest::SetUp;
    using TempDirTest::TearDown;
  } folder_;
  ShellWindows shell_;
  LONG screenCx_ = 1024, screenCy_ = 768;
  static inline std::filesystem::path helpDirectory_;
};

TEST_F(LibraryWindows, AnEmptyFolderListsNothingAndTheButtonsDoNothing) {
  const HWND dir = Directory();
  ASSERT_NE(dir, 0u);
  EXPECT_TRUE(Items(List(dir)).empty());
  EXPECT_EQ(Selection(List(dir)), LIT_NONE);
  for (USHORT id : {kDeleteId, kEditId, kRenameId, kRunId}) Press(dir, id);
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_FALSE(Minimized(Frame(dir)));
  EXPECT_TRUE(Folder::Names().empty());
}

TEST_F(LibraryWindows, TheProgKeyOpensOneDirectoryAndBringsItBack) {
  const HWND dir = Directory();
  WinSetWindowPos(Frame(dir), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
  TestProcessEvents();
  EXPECT_EQ(Directory(), dir);
  EXPECT_FALSE(Minimized(Frame(dir)));
}

// The directory puts itself away while a program is made, edited or run; Prog brings it back,
// with what the folder holds now. Where the desktop gives no minimised window back it is hidden
// instead, and Prog still brings it back.
TEST_F(LibraryWindows, TheProgKeyBringsBackTheDirectoryThatPutItselfAway) {
  struct Case {
    bool desktopPlaces;
    const char *file, *title;
  };
  const Case cases[] = {{false, "M0000001.PGM", "One"}, {true, "M0000002.PGM", "Two"}};
  std::vector<std::string> titles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestSetDesktopPlacesWindows(c.desktopPlaces);
    const HWND dir = Directory();
    AnswerDialog("never", kCancelId);
    Press(dir, kCreateId);
    EXPECT_TRUE(Minimized(Frame(dir)));
    EXPECT_FALSE(TestOnScreen(Frame(dir)));
    PutProgram(c.file, "HALT", c.title);
    titles.push_back(c.title);
    EXPECT_EQ(Directory(), dir);
    EXPECT_FALSE(Minimized(Frame(dir)));
    EXPECT_TRUE(TestOnScreen(Frame(dir)));
    EXPECT_EQ(Items(List(dir)), titles);
  }
}

TEST_F(LibraryWindows, CreateCancelledMakesNoFile) {
  EXPECT_TRUE(HelpQuotes(2004, kMinimises));
  const HWND dir = Directory();
  AnswerDialog("never", kCancelId);
  Press(dir, kCreateId);
  EXPECT_TRUE(Minimized(Frame(dir)));
  EXPECT_TRUE(Folder::Names().empty());
  // An empty title is no program either.
  Restore(Frame(dir));
  AnswerDialog("", kAcceptId);
  Press(dir, kCreateId);
  EXPECT_TRUE(Folder::Names().empty());
}

TEST_F(LibraryWindows, CreateOpensTheEditorOnANewTitledFile) {
  PutProgram("M0000004.PGM", "HALT", "Old one");
  const HWND dir = Directory();
  AnswerDialog("Squares", kAcceptId);
  Press(dir, kCreateId);
  const HWND editor = Editor("Squares");
  ASSERT_NE(editor, 0u);
  EXPECT_TRUE(Minimized(Frame(dir)));
  EXPECT_TRUE(std::filesystem::exists("M0000005.PGM"));
  EXPECT_EQ(StoredTitle("M0000005.PGM"), "Squares");
  EXPECT_EQ(TextOf(editor), "");
  EXPECT_EQ(TestAccessibleText(Text(editor), false), "Program text");
  EXPECT_EQ(TestAccessibleText(List(dir), false), "Programs");
  Restore(Frame(dir));
  EXPECT_EQ(Items(List(dir)), (std::vector<std::string>{"Old one", "Squares"}));
}

// Every refresh keeps the selection on its program, by file name, so that the next Edit, Run or
// Delete acts on the program the user sees selected.
TEST_F(LibraryWindows, TheSelectionFollowsItsProgramAcrossRefreshes) {
  for (const char* name : {"M0000002", "M0000003", "M0000004", "M0000005"})
    PutProgram(std::string(name) + ".PGM", "HALT", std::string("Title ") + name[7]);
  const HWND dir = Directory();
  const HWND list = List(dir);
  const auto selected = [&] {
    const int i = Selection(list);
    const auto items = Items(list);
    return i >= 0 && i < static_cast<int>(items.size()) ? items[i] : std::string("none");
  };
  // Opening selects the first.
  EXPECT_EQ(selected(), "Title 2");
  // Rename: the renamed program, and Edit then opens it.
  Select(list, 2);
  AnswerDialog("Four renamed", kAcceptId);
  Press(dir, kRenameId);
  EXPECT_EQ(selected(), "Four renamed");
  Press(dir, kEditId);
  ASSERT_NE(Editor("Four renamed"), 0u);
  WinDestroyWindow(Frame(Editor("Four renamed")));
  // Programs that come and go behind the directory's back move no selection off its program.
  Folder::Put("A.PGM", "HALT");
  Folder::Put("Z.PGM", "HALT");
  std::filesystem::remove("M0000002.PGM");
  Restore(Frame(dir));
  EXPECT_EQ(selected(), "Four renamed");
  // Create: the new program, once the restored directory lists it.
  AnswerDialog("Brand new", kAcceptId);
  Press(dir, kCreateId);
  Restore(Frame(dir));
  EXPECT_EQ(selected(), "Brand new");
  // Delete: the next program; the last one deleted, the one before it.
  Select(list, 1);
  TestQueueMessageBoxAnswer(MBID_YES);
  Press(dir, kDeleteId);
  EXPECT_EQ(selected(), "Four renamed");
  EXPECT_EQ(Items(list),
            (std::vector<std::string>{"A.PGM", "Four renamed", "Title 5", "Brand new", "Z.PGM"}));
  Select(list, 4);
  TestQueueMessageBoxAnswer(MBID_YES);
  Press(dir, kDeleteId);
  EXPECT_EQ(selected(), "Brand new");
  // The selected program deleted elsewhere: the one now at its place.
  Select(list, 1);
  WinSetWindowPos(Frame(dir), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
  std::filesystem::remove("M0000004.PGM");
  Restore(Frame(dir));
  EXPECT_EQ(selected(), "Title 5");
  EXPECT_TRUE(HelpQuotes(2004, "the selection stays on its program"));
}

// Brought back after Create and Edit by the Prog key, Ctrl+P or the window manager, the
// directory has the keyboard in its list: Up and Down choose, Enter runs.
TEST_F(LibraryWindows, ARestoredDirectoryAnswersTheKeys) {
  const HWND keypad = WinWindowFromID(CalcFramesOf(shell_).keypad, FID_CLIENT);
  struct Way {
    const char* name;
    std::function<void(HWND frame)> restore;
  };
  const Way ways[] = {
      {"the Prog key", [this](HWND) { Directory(); }},
      {"Ctrl+P",
       [keypad](HWND) {
         WinSetFocus(HWND_DESKTOP, keypad);
         TestKeyStroke(keypad, 'p', 0, KC_CTRL);
         TestProcessEvents();
       }},
      {"the window manager", [](HWND frame) { TestUserRestore(frame); }},
  };
  PutProgram("M0000001.PGM", "WD one", "One");
  const HWND dir = Directory();
  int created = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string title = "New " + std::to_string(++created);
    AnswerDialog(title, kAcceptId);
    Press(dir, kCreateId);
    ASSERT_TRUE(Minimized(Frame(dir)));
    way.restore(Frame(dir));
    ASSERT_FALSE(Minimized(Frame(dir)));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
    EXPECT_EQ(Selection(List(dir)), created);
    // The keys go where the keyboard is.
    TestKeyStroke(WinQueryFocus(HWND_DESKTOP), 0, VK_UP, 0);
    TestProcessEvents();
    EXPECT_EQ(Selection(List(dir)), created - 1);
    TestKey(WinQueryFocus(HWND_DESKTOP), 13);
    ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
    EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, kRunTitlePrefix + Items(List(dir))[created - 1],
                                kTitleExact),
              FindRunWindow());
    const HWND run = WinWindowFromID(FindRunWindow(), FID_CLIENT);
    ASSERT_TRUE(WaitUntil([&] { return WinWindowFromID(run, kRunDoneId) != 0; }));
    TestPressButton(WinWindowFromID(run, kRunDoneId));
    TestProcessEvents();
    Restore(Frame(dir));
    // Edit, then back: the same.
    Press(dir, kEditId);
    ASSERT_TRUE(Minimized(Frame(dir)));
    way.restore(Frame(dir));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
  }
  EXPECT_TRUE(HelpQuotes(2004, "the keyboard is in the list"));
}

TEST_F(LibraryWindows, TheEditorLoadsAndSavesWithCarriageReturnLineFeed) {
  Folder::Put("A.PGM", "WD 1\r\nWD 2\nHALT");
  const HWND editor = OpenEditor("A.PGM", "A");
  EXPECT_EQ(TitleBar(editor), "Editing: A");
  EXPECT_EQ(TextOf(editor), "WD 1\nWD 2\nHALT");
  SetText(editor, "CLRS\nWD 42\nHALT");
  Press(editor, kSaveId);
  const std::string saved = Folder::Get("A.PGM");
  EXPECT_EQ(saved, "CLRS\r\nWD 42\r\nHALT");
  EXPECT_EQ(saved.size(), std::string("CLRS\nWD 42\nHALT").size() + 2);
  EXPECT_EQ(StoredTitle("A.PGM"), "A");
  // An empty text writes nothing: the old file and title stay.
  SetText(editor, "");
  Press(editor, kSaveId);
  EXPECT_EQ(Folder::Get("A.PGM"), saved);
  EXPECT_EQ(StoredTitle("A.PGM"), "A");
  EXPECT_TRUE(TestMessageBoxes().empty());
}

// Nothing of such a file is shown, so nothing may be saved over it: the editor goes after its box,
// whatever is typed meanwhile.
TEST_F(LibraryWindows, AFileThatCanNotBeReadIsSaidAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<void()> check;
  };
  std::vector<Case> cases = {
      {"a folder", [] { std::filesystem::create_directory("U.PGM"); },
       [] {
         EXPECT_TRUE(std::filesystem::is_empty("U.PGM"));
         std::filesystem::remove("U.PGM");
       }},
  };
  if (::geteuid() != 0)  // the superuser reads every file
    cases.push_back({"no leave to read",
                     [] {
                       PutProgram("U.PGM", "WD 1", "Locked");
                       ::chmod("U.PGM", 0);
                     },
                     [] {
                       struct stat st {};
                       ::stat("U.PGM", &st);
                       EXPECT_EQ(st.st_mode & 0777, 0u);
                       ::chmod("U.PGM", 0644);
                       EXPECT_EQ(Folder::Get("U.PGM"), "WD 1");
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    TestClearMessageBoxes();
    const HWND editor = ClientOf(OpenEditorWindow("U.PGM", "Locked"));
    TestTypeText(Text(editor), "HALT");
    TestPressButton(WinWindowFromID(editor, kSaveId));
    TestProcessEvents();
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Can not open this program.");
    EXPECT_TRUE(HelpQuotes(2001, "the box **" + boxes[0].caption + "** appears"));
    EXPECT_EQ(boxes[0].text, "Locked");
    EXPECT_EQ(FindEditorOf("U.PGM"), 0u);
    c.check();
  }
}

// The text control would cut the text at the NUL, and a save would lose the rest.
TEST_F(LibraryWindows, AFileWithANulIsNotOpenedAndKeptWhole) {
  const std::string text("WD a\0b\r\nHALT\r\n", 15);
  PutProgram("N.PGM", text, "Nul");
  OpenEditor("N.PGM", "Nul");
  TestProcessEvents();
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Can not open this program.");
  EXPECT_EQ(boxes[0].text.rfind("Nul: the file holds a NUL character", 0), 0u);
  EXPECT_EQ(Editor("Nul"), 0u);
  std::string onDisk;
  ASSERT_NE(ReadProgramText("N.PGM", "Nul", onDisk), 0);
  EXPECT_EQ(onDisk, text);
}

// Markup in a title or a program line is neither rendered nor allowed to load a file: Qt's rich
// text would read any file an <img> names, and block for good on a fifo.
TEST_F(LibraryWindows, MarkupInTitlesAndLinesShowsAsTypedAndLoadsNothing) {
  Folder::Put("P.PNG", "no picture");
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(::inotify_add_watch(watcher, "P.PNG", IN_OPEN | IN_ACCESS), 0);
  const std::string title = "<b>bold</b> <img src=\"P.PNG\"> [*]";
  // The vertical tab keeps the line one word for the parser; markup takes it for a blank.
  const std::string line = "<B>BOLD</B><IMG\vSRC=\"P.PNG\">";
  PutProgram("M0000001.PGM", line + "\nHALT", title);
  const HWND dir = Directory();
  TestScriptMessageBoxes(false);
  ShownBox deleteBox;
  std::thread answerer = AnswerShownBox(MBID_NO, deleteBox);
  Press(dir, kDeleteId);
  answerer.join();
  EXPECT_EQ(deleteBox.text, title);
  EXPECT_EQ(deleteBox.caption, "Delete this program?");
  Press(dir, kEditId);
  const HWND editor = Editor(title);
  ASSERT_NE(editor, 0u);
  EXPECT_EQ(TestShownTitle(Frame(editor)), kEditorTitlePrefix + title);
  ShownBox parseBox;
  answerer = AnswerShownBox(MBID_CANCEL, parseBox);
  Press(editor, kRunId);
  const HWND run = WinWindowFromID(FindRunWindow(), FID_CLIENT);
  EXPECT_TRUE(WaitUntil([&] { return WinWindowFromID(run, kRunDoneId) != 0; }, 20000));
  answerer.join();
  EXPECT_EQ(parseBox.text, line + " is an invalid function.");
  EXPECT_EQ(parseBox.caption, "Program Parse Error");
  EXPECT_EQ(TestShownTitle(Frame(run)), kRunTitlePrefix + title);
  TestPressButton(WinWindowFromID(run, kRunDoneId));
  TestProcessEvents();
  inotify_event seen{};
  EXPECT_LT(::read(watcher, &seen, sizeof seen), 0) << "the picture was opened";
  ::close(watcher);
}

// Program files from other tools or older machines are single-byte code page 437 text.
TEST_F(LibraryWindows, ACodePageFileSavesBackByteForByte) {
  std::mt19937 random(20);
  const auto bytes = [&](size_t n) {
    std::string s;
    while (s.size() < n) {
      const char c = static_cast<char>(random() % 256);
      if (c != '\0' && c != '\r' && c != '\n') s += c;
    }
    return s;
  };
  std::string lines = bytes(63);
  for (int i = 1; i < 64; ++i) lines += "\r\n" + bytes(63);
  for (const std::string& file : {bytes(4096), lines}) {
    ASSERT_FALSE(IsValidUtf8(file));
    Folder::Put("C.PGM", file);
    const HWND editor = OpenEditor("C.PGM", "Random");
    Press(editor, kSaveId);
    EXPECT_TRUE(Folder::Get("C.PGM") == file) << "changed by a save";
    WinDestroyWindow(Frame(editor));
  }
  EXPECT_TRUE(TestMessageBoxes().empty());
}

TEST_F(LibraryWindows, ACodePageProgramShowsAndRunsAsWrittenAndAsksBeforeUtf8) {
  const std::string file =
      "WD caf\x82 \x9c"
      "5\r\nHALT";  // é and £ in code page 437
  Folder::Put("E.PGM", file);
  const HWND editor = OpenEditor("E.PGM", "Prices");
  EXPECT_EQ(TextOf(editor), "WD café £5\nHALT");
  Press(editor, kRunId);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  EXPECT_TRUE(WaitUntil([] { return RunOutput() == "café £5\n"; })) << RunOutput();
  PressDone();
  // A character the code page lacks: asked first; Cancel saves nothing.
  SetText(editor, "WD café €5\nHALT");
  for (const ULONG answer : {MBID_CANCEL, MBID_OK}) {
    TestClearMessageBoxes();
    TestQueueMessageBoxAnswer(answer);
    Press(editor, kSaveId);
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Character not in code page 437");
    EXPECT_TRUE(HelpQuotes(2001, "the box **" + boxes[0].caption + "**"));
    EXPECT_NE(boxes[0].text.find("\"€\""), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Save as ~UTF-8", "Cancel"}));
  }
  EXPECT_EQ(Folder::Get("E.PGM"), "WD café €5\r\nHALT");
  // UTF-8 from now on: no more questions.
  TestClearMessageBoxes();
  SetText(editor, "WD €€\nHALT");
  Press(editor, kSaveId);
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_EQ(Folder::Get("E.PGM"), "WD €€\r\nHALT");
}

// Another DEVOdid, or another program, wrote the file after this editor read it.
TEST_F(LibraryWindows, ASaveOverAnotherProgramsChangeAsksFirst) {
  struct Writer {
    const char* name;
    std::function<void(const std::string&)> write;
  };
  const Writer writers[] = {
      {"another DEVOdid",
       [](const std::string& text) {
         const pid_t pid = ::fork();
         if (pid == 0) {
           std::string failure;
           ::_exit(WriteProgramText("T.PGM", "Shared", text, failure) ? 0 : 1);
         }
         int status = 1;
         ::waitpid(pid, &status, 0);
         ASSERT_EQ(status, 0);
       }},
      {"a program writing in place",
       [](const std::string& text) {
         std::ofstream out("T.PGM", std::ios::binary | std::ios::in | std::ios::out);
         out << text;  // as long as what was there: the size alone does not tell
       }},
  };
  struct Case {
    ULONG answer;
    std::string editor, onDisk;
  };
  for (const Writer& w : writers) {
    for (const Case& c :
         {Case{MBID_CANCEL, "WD mine", "WD them"}, Case{MBID_NO, "WD them", "WD them"},
          Case{MBID_YES, "WD mine", "WD mine"}}) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(c.answer));
      PutProgram("T.PGM", "WD olds", "Shared");
      const HWND editor = OpenEditor("T.PGM", "Shared");
      SetText(editor, "WD mine");
      w.write("WD them");
      TestClearMessageBoxes();
      TestQueueMessageBoxAnswer(c.answer);
      Press(editor, kSaveId);
      const auto boxes = TestMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Shared was changed on disk since you opened it.");
      EXPECT_TRUE(HelpQuotes(2001, "the box **" + boxes[0].caption + "**"));
      EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"~Overwrite", "~Reload", "Cancel"}));
      EXPECT_EQ(TextOf(editor), c.editor);
      EXPECT_EQ(Folder::Get("T.PGM"), c.onDisk);
      // Once the editor holds the file's state, saves go without a question.
      if (c.answer != MBID_CANCEL) {
        TestClearMessageBoxes();
        SetText(editor, "WD again");
        Press(editor, kSaveId);
        EXPECT_TRUE(TestMessageBoxes().empty());
        EXPECT_EQ(Folder::Get("T.PGM"), "WD again");
      }
      WinDestroyWindow(Frame(editor));
    }
  }
}

TEST_F(LibraryWindows, RenameFromTheEditor) {
  PutProgram("R.PGM", "HALT", "Before");
  const HWND editor = OpenEditor("R.PGM", "Before");
  // The dialog shows the current title and waits in an empty new-title field.
  TestOnNextDialog([](HWND dlg) {
    char current[200] = {};
    WinQueryDlgItemText(dlg, kCurrentTitleId, sizeof current, current);
    EXPECT_STREQ(current, "Before");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, kNewTitleId));
    EXPECT_EQ(TestTextLimit(WinWindowFromID(dlg, kNewTitleId)), kTitleFieldLimit);
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(kCancelId), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  });
  Press(editor, kRenameId);
  AnswerDialog("", kAcceptId);
  Press(editor, kRenameId);
  EXPECT_EQ(TitleBar(editor), "Editing: Before");
  EXPECT_EQ(StoredTitle("R.PGM"), "Before");
  AnswerDialog("After", kAcceptId);
  Press(editor, kRenameId);
  EXPECT_EQ(TitleBar(editor), "Editing: After");
  EXPECT_EQ(StoredTitle("R.PGM"), "After");
}

TEST_F(LibraryWindows, RenameFromTheDirectoryGoesToAnOpenEditor) {
  PutProgram("M0000001.PGM", "HALT", "One");
  PutProgram("M0000002.PGM", "HALT", "Two");
  const HWND dir = Directory();
  // No editor: the directory renames and lists the new title at once.
  AnswerDialog("First", kAcceptId);
  Press(dir, kRenameId);
  EXPECT_EQ(StoredTitle("M0000001.PGM"), "First");
  EXPECT_EQ(Items(List(dir)), (std::vector<std::string>{"First", "Two"}));
  EXPECT_FALSE(Minimized(Frame(dir)));
  // An open editor does the renaming itself.
  const HWND editor = OpenEditor("M0000002.PGM", "Two");
  Select(List(dir), 1);
  AnswerDialog("Second", kAcceptId);
  Press(dir, kRenameId);
  EXPECT_EQ(TitleBar(editor), "Editing: Second");
  EXPECT_EQ(StoredTitle("M0000002.PGM"), "Second");
  EXPECT_TRUE(Minimized(Frame(dir)));
  EXPECT_TRUE(HelpQuotes(2004, kMinimises));
  Restore(Frame(dir));
  EXPECT_EQ(Items(List(dir)), (std::vector<std::string>{"First", "Second"}));
}

// Enter presses the button that has the focus, Accept where the focus is in a field; Escape
// cancels.
TEST_F(LibraryWindows, TheTitleDialogsPressTheFocusedButtonOnEnter) {
  struct Case {
    std::vector<int> keys;
    bool accepted;
  };
  // Create: the title field, then Accept, Help, Cancel.
  const Case create[] = {{{13}, true}, {{9, 13}, true}, {{9, 9, 9, 13}, false}, {{27}, false}};
  for (const Case& c : create) {
    SCOPED_TRACE(testing::Message() << "Create, " << c.keys.size() << " keys");
    const HWND dir = Directory();
    TypeIntoDialog("Typed", c.keys);
    Press(dir, kCreateId);
    EXPECT_EQ(Editor("Typed") != 0, c.accepted);
    EXPECT_EQ(!Folder::Names().empty(), c.accepted);
    if (const HWND editor = Editor("Typed")) WinDestroyWindow(Frame(editor));
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    Restore(Frame(dir));
  }
  // Rename: the new-title field, then Accept, Cancel.
  PutProgram("R.PGM", "HALT", "Before");
  const HWND editor = OpenEditor("R.PGM", "Before");
  const Case rename[] = {{{9, 9, 13}, false}, {{27}, false}, {{9, 13}, true}};
  for (const Case& c : rename) {
    SCOPED_TRACE(testing::Message() << "Rename, " << c.keys.size() << " keys");
    TypeIntoDialog("After", c.keys);
    Press(editor, kRenameId);
    EXPECT_EQ(StoredTitle("R.PGM"), c.accepted ? "After" : "Before");
    EXPECT_EQ(TitleBar(editor), c.accepted ? "Editing: After" : "Editing: Before");
  }
}

// A program made, saved, run, renamed and deleted by keys alone, as a keyboard user does it: the
// window manager's Alt+Tab and Alt+F4 and the application's keys, typed where the focus is.
TEST_F(LibraryWindows, AProgramsWholeLifeByKeysAlone) {
  const HWND keypad = ClientOf(CalcFramesOf(shell_).keypad);
  TestKeyToFocus(13);  // About
  TestKeyToFocus('p', 0, KC_CTRL);
  const HWND dir = ClientOf(FindWindowByTitle(HWND_DESKTOP, kDirectoryTitle, kTitleExact));
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
  // Alt+C: Create asks for a title; Enter in its field accepts, and the editor has the keyboard.
  TestOnNextDialog([](HWND) {
    TestTypeToFocus("Greeting");
    TestKeyToFocus(13);
  });
  TestKeyToFocus('c', 0, KC_ALT);
  const HWND editor = Editor("Greeting");
  ASSERT_NE(editor, 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Text(editor));
  TestTypeToFocus("WD Hello");
  TestKeyToFocus('s', 0, KC_CTRL);
  EXPECT_EQ(Folder::Get("M0000001.PGM"), "WD Hello");
  EXPECT_EQ(StoredTitle("M0000001.PGM"), "Greeting");
  // Alt+R runs it; Enter on Done closes the run window and the editor has the keyboard again.
  TestKeyToFocus('r', 0, KC_ALT);
  ASSERT_EQ(EndedRunOutput(), "Hello\n");
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(ClientOf(FindRunWindow()), kRunDoneId));
  TestKeyToFocus(13);
  EXPECT_FALSE(ProgramRunning());
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Text(editor));
  // F1 is the editor's help.
  TestKeyToFocus(0, VK_F1);
  EXPECT_EQ(TestHelpWindow().panel, kHelpEditor);
  TestCloseHelpWindow();
  // Alt+F4 closes the editor; Alt+Tab to the keypad and Ctrl+P bring the directory back, with the
  // keyboard in its list on the new program.
  TestCloseButton(Frame(editor));
  TestUserActivate(Frame(keypad));
  TestKeyToFocus('p', 0, KC_CTRL);
  ASSERT_FALSE(Minimized(Frame(dir)));
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
  EXPECT_EQ(Items(List(dir)), std::vector<std::string>{"Greeting"});
  // F2 renames; the keyboard comes back to the list.
  TestOnNextDialog([](HWND dlg) {
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, kNewTitleId));
    TestTypeToFocus("Hello world");
    TestKeyToFocus(13);
  });
  TestKeyToFocus(0, VK_F2);
  EXPECT_EQ(StoredTitle("M0000001.PGM"), "Hello world");
  EXPECT_EQ(Items(List(dir)), std::vector<std::string>{"Hello world"});
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
  // Enter runs it from the list; the directory puts itself away meanwhile and, after Done, is
  // back with the keyboard in its list.
  TestKeyToFocus(13);
  ASSERT_EQ(EndedRunOutput(), "Hello\n");
  EXPECT_TRUE(Minimized(Frame(dir)));
  TestKeyToFocus(13);
  EXPECT_FALSE(Minimized(Frame(dir)));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
  // F1 and Alt+H are the directory's help.
  for (const USHORT flags : {USHORT{0}, USHORT{KC_ALT}}) {
    if (flags == 0)
      TestKeyToFocus(0, VK_F1);
    else
      TestKeyToFocus('h', 0, flags);
    EXPECT_EQ(TestHelpWindow().panel, kHelpDirectory);
    TestCloseHelpWindow();
  }
  // Delete, and Alt+D, ask first; No keeps the program, Yes deletes it.
  TestQueueMessageBoxAnswer(MBID_NO);
  TestKeyToFocus('d', 0, KC_ALT);
  EXPECT_TRUE(std::filesystem::exists("M0000001.PGM"));
  TestClearMessageBoxes();
  TestQueueMessageBoxAnswer(MBID_YES);
  TestKeyToFocus(0, VK_DELETE);
  ASSERT_EQ(TestMessageBoxes().size(), 1u);
  EXPECT_EQ(TestMessageBoxes()[0].caption, "Delete this program?");
  EXPECT_FALSE(std::filesystem::exists("M0000001.PGM"));
  EXPECT_TRUE(Items(List(dir)).empty());
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), List(dir));
}

// Tab and Shift+Tab go through the directory's controls in reading order, the list first, then
// the buttons left to right, round the end; a ring shows around each. In the editor the text
// keeps Tab, and Ctrl+Tab goes on to its buttons.
TEST_F(LibraryWindows, TabGoesThroughTheControlsInOrder) {
  PutProgram("A.PGM", "HALT", "A");
  const HWND dir = Directory();
  const std::vector<HWND> order = {
      List(dir),
      WinWindowFromID(dir, kCreateId),
      WinWindowFromID(dir, kDeleteId),
      WinWindowFromID(dir, kEditId),
      WinWindowFromID(dir, kHelpId),
      WinWindowFromID(dir, kRenameId),
      WinWindowFromID(dir, kRunId),
      WinWindowFromID(dir, kStepId),
  };
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), order[0]);
  for (std::size_t i = 1; i <= order.size(); ++i) {
    TestKeyToFocus(0, VK_TAB);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), order[i % order.size()]) << i;
    EXPECT_NE(TestFocusRing().xRight, 0) << i;
  }
  for (std::size_t i = order.size(); i-- > 0;) {
    TestKeyToFocus(0, VK_TAB, KC_SHIFT);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), order[i]) << i;
  }
  // Right and Left along the buttons too; Space or Enter on Edit opens the editor.
  TestKeyToFocus(0, VK_TAB);
  TestKeyToFocus(0, VK_RIGHT);
  TestKeyToFocus(0, VK_RIGHT);
  TestKeyToFocus(0, VK_LEFT);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dir, kDeleteId));
  TestKeyToFocus(0, VK_RIGHT);
  TestKeyToFocus(13);
  const HWND editor = Editor("A");
  ASSERT_NE(editor, 0u);
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), Text(editor));
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Text(editor));
  EXPECT_EQ(TextOf(editor), "\tHALT");
  const std::vector<USHORT> buttons = {kSaveId, kHelpId, kRenameId, kRunId, kStepId};
  for (const USHORT id : buttons) {
    TestKeyToFocus(0, VK_TAB, KC_CTRL);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(editor, id));
  }
  TestKeyToFocus(0, VK_TAB);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Text(editor));
  // Alt+N there renames.
  TestOnNextDialog([](HWND) {
    TestTypeToFocus("B");
    TestKeyToFocus(13);
  });
  TestKeyToFocus('n', 0, KC_ALT);
  EXPECT_EQ(TitleBar(editor), "Editing: B");
}

TEST_F(LibraryWindows, DeleteAsksFirst) {
  struct Case {
    ULONG answer;
    bool kept;
  };
  for (const Case c : {Case{MBID_NO, true}, Case{MBID_YES, false}}) {
    SCOPED_TRACE(c.answer);
    PutProgram("X.PGM", "HALT", "Doomed");
    const HWND dir = Directory();
    TestClearMessageBoxes();
    TestQueueMessageBoxAnswer(c.answer);
    Press(dir, kDeleteId);
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Doomed");
    EXPECT_EQ(boxes[0].caption, "Delete this program?");
    EXPECT_TRUE(HelpQuotes(2004, "A box **" + boxes[0].caption + "** shows its title"));
    EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_EQ(std::filesystem::exists("X.PGM"), c.kept);
    EXPECT_EQ(Items(List(dir)).size(), c.kept ? 1u : 0u);
  }
}

TEST_F(LibraryWindows, EditFocusesAnOpenEditorAndRefusesARunningProgram) {
  PutProgram("M0000001.PGM", "HALT", "Busy");
  const HWND dir = Directory();
  Press(dir, kEditId);
  const HWND editor = Editor("Busy");
  ASSERT_NE(editor, 0u);
  EXPECT_TRUE(Minimized(Frame(dir)));
  // Again: the same editor, no second one.
  Restore(Frame(dir));
  WinSetFocus(HWND_DESKTOP, List(dir));
  Press(dir, kEditId);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), Frame(editor));
  WinDestroyWindow(Frame(editor));
  EXPECT_EQ(Editor("Busy"), 0u);
  // While it runs, and until its run window is closed: the notice, no editor.
  Restore(Frame(dir));
  RunToDone("M0000001.PGM", "Busy");
  Press(dir, kEditId);
  const auto boxes = TestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Notice");
  EXPECT_EQ(boxes[0].caption, "You can not edit a program while it is running.");
  EXPECT_TRUE(HelpQuotes(2004, "the notice **" + boxes[0].caption + "**"));
  EXPECT_TRUE(HelpQuotes(2004, kStays));
  EXPECT_EQ(Editor("Busy"), 0u);
  EXPECT_FALSE(Minimized(Frame(dir)));
  PressDone();
}

TEST_F(LibraryWindows, RunWhileAProgramRunsFocusesItsWindow) {
  PutProgram("M0000001.PGM", "HALT", "Mine");
  PutProgram("M0000002.PGM", "WD other\nHALT", "Another one");
  const HWND dir = Directory();
  const HWND editor = OpenEditor("M0000001.PGM", "Mine");
  const HWND run = RunToDone("M0000002.PGM", "Another one");
  for (const HWND from : {dir, editor}) {
    WinSetFocus(HWND_DESKTOP, from);
    Press(from, kRunId);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), run);
  }
  EXPECT_FALSE(Minimized(Frame(dir)));
  EXPECT_TRUE(HelpQuotes(2004, kStays));
  EXPECT_EQ(RunOutput(), "other\n");
  PressDone();
}

// Titles need not be unique, and say nothing of which window is what.
TEST_F(LibraryWindows, ProgramsOfOneTitleAreToldApartByTheirFiles) {
  PutProgram("M0000001.PGM", "WD one\nHALT", "Same");
  PutProgram("M0000002.PGM", "WD two\nHALT", "Same");
  const HWND dir = Directory();
  Press(dir, kEditId);
  const HWND first = FindEditorOf("M0000001.PGM");
  ASSERT_NE(first, 0u);
  Restore(Frame(dir));
  Select(List(dir), 1);
  Press(dir, kEditId);
  const HWND second = FindEditorOf("M0000002.PGM");
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(TextOf(ClientOf(second)), "WD two\nHALT");
  Restore(Frame(dir));
  Select(List(dir), 1);
  AnswerDialog("Other", kAcceptId);
  Press(dir, kRenameId);
  EXPECT_EQ(StoredTitle("M0000001.PGM"), "Same");
  EXPECT_EQ(StoredTitle("M0000002.PGM"), "Other");
  EXPECT_EQ(TitleBar(ClientOf(first)), "Editing: Same");
  EXPECT_EQ(TitleBar(ClientOf(second)), "Editing: Other");
  // Both titles "Same" again: Run and Edit's running notice go by the file too.
  AnswerDialog("Same", kAcceptId);
  Press(ClientOf(second), kRenameId);
  Restore(Frame(dir));
  Select(List(dir), 1);
  Press(dir, kRunId);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  EXPECT_TRUE(WaitUntil([] { return RunOutput() == "two\n"; })) << RunOutput();
  Restore(Frame(dir));
  Select(List(dir), 0);
  Press(dir, kEditId);
  EXPECT_TRUE(TestMessageBoxes().empty());
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), first);
  Restore(Frame(dir));
  Select(List(dir), 1);
  Press(dir, kEditId);
  ASSERT_EQ(TestMessageBoxes().size(), 1u);
  EXPECT_EQ(TestMessageBoxes()[0].caption, "You can not edit a program while it is running.");
  PressDone();
  // A link to a program is that program: Edit of it brings up the program's editor.
  std::filesystem::create_symlink("M0000001.PGM", "A.PGM");
  Restore(Frame(dir));
  Select(List(dir), 0);
  Press(dir, kEditId);
  EXPECT_EQ(FindEditorOf("A.PGM"), first);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), first);
}

// A title that looks like a run window's is an editor's all the same; and ending with that editor
// open stops no editor as if it were a run.
TEST_F(LibraryWindows, AProgramTitledLikeARunWindowRunsWhileItsEditorIsOpen) {
  PutProgram("M0000001.PGM", "WD 5\nHALT", "Running: totals");
  const HWND dir = Directory();
  Press(dir, kEditId);
  const HWND editor = FindEditorOf("M0000001.PGM");
  ASSERT_NE(editor, 0u);
  EXPECT_FALSE(ProgramRunning());
  Press(ClientOf(editor), kRunId);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  EXPECT_NE(FindRunWindow(), editor);
  EXPECT_TRUE(WaitUntil([] { return RunOutput() == "5\n"; })) << RunOutput();
  EXPECT_EQ(TitleBar(ClientOf(FindRunWindow())), "Running: Running: totals");
  PressDone();
  EXPECT_TRUE(StopProgramRun(1000));
}

TEST_F(LibraryWindows, RunStartsTheSavedProgram) {
  PutProgram("M0000001.PGM", "WD 7\nHALT", "Seven");
  const HWND dir = Directory();
  // Enter on the list runs the selected program, as the Run button does.
  TestKey(List(dir), 13);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  EXPECT_EQ(FindWindowByTitle(HWND_DESKTOP, "Running: Seven", kTitleExact), FindRunWindow());
  EXPECT_TRUE(Minimized(Frame(dir)));
  EXPECT_TRUE(FinishRun("7\n"));
}

// A run reads the file: an editor's unsaved changes are saved first, or knowingly left out, or
// the run does not start; from the editor and from the directory alike.
TEST_F(LibraryWindows, RunWithUnsavedChangesAsksFirst) {
  struct Case {
    ULONG answer;
    const char* output;  // of the run; none when it did not start
    const char* onDisk;
    bool stillChanged;
  };
  const Case cases[] = {
      {MBID_YES, "NEW\n", "WD NEW", false},
      {MBID_NO, "OLD\n", "WD OLD", true},
      {MBID_CANCEL, nullptr, "WD OLD", true},
  };
  for (const bool fromDirectory : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fromDirectory ? "directory " : "editor ") +
                   std::to_string(c.answer));
      PutProgram("M0000001.PGM", "WD OLD", "Changes");
      const HWND dir = Directory();
      Restore(Frame(dir));
      const HWND editor = OpenEditor("M0000001.PGM", "Changes");
      SetText(editor, "WD NEW");
      TestClearMessageBoxes();
      TestQueueMessageBoxAnswer(c.answer);
      Press(fromDirectory ? dir : editor, kRunId);
      const auto boxes = TestMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Save the changes to Changes before running?");
      EXPECT_EQ(boxes[0].caption, "Unsaved changes");
      EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"~Save", "~Run Saved", "Cancel"}));
      EXPECT_EQ(boxes[0].style & ~MB_SAVERUNSAVED, MB_YESNOCANCEL | MB_ICONQUESTION | MB_MOVEABLE);
      if (c.output != nullptr) {
        EXPECT_TRUE(FinishRun(c.output));
      } else {
        TestProcessEvents();
        EXPECT_EQ(FindRunWindow(), 0u);
        EXPECT_EQ(Minimized(Frame(dir)), false);
      }
      EXPECT_EQ(Folder::Get("M0000001.PGM"), c.onDisk);
      EXPECT_EQ(TextOf(editor), "WD NEW");
      EXPECT_EQ(WinSendMsg(Text(editor), MLM_QUERYCHANGED, 0, 0) != 0, c.stillChanged);
      // Saved, it runs at once.
      TestClearMessageBoxes();
      Press(editor, kSaveId);
      Press(editor, kRunId);
      EXPECT_TRUE(TestMessageBoxes().empty());
      EXPECT_TRUE(FinishRun("NEW\n"));
      WinDestroyWindow(Frame(editor));
    }
  }
  EXPECT_TRUE(HelpQuotes(2001,
                         "asks \"Save the changes to\" and the program's title \"before "
                         "running?\""));
  EXPECT_TRUE(HelpQuotes(2004, "the editor's question about its unsaved changes comes first"));
}

// A failed run names the line of the file that failed; an open editor whose text is the file
// selects that line, one that holds other text is left alone.
TEST_F(LibraryWindows, AFailedRunSelectsItsLineInTheOpenEditor) {
  std::string program;
  for (int i = 1; i <= 100; ++i) program += i == 95 ? "FOO R1\n" : "WD " + std::to_string(i) + "\n";
  const std::string parseError = "WD a\n\nFOO R1\nHALT";
  struct Case {
    std::string onDisk;
    std::string inEditor;  // empty: as on disk
    bool fromDirectory;
    std::string lastLine;
    std::string selected;  // empty: nothing selected
  } const cases[] = {
      {parseError, "", false, "Line 3.", "FOO R1"},
      {"WD a\n* bad register\nADD R20, 1", "", true, "Line 3.", "ADD R20, 1"},
      {program, "", false, "Line 95.", "FOO R1"},
      {parseError, "WD a\n\nWD fixed\nFOO R1", false, "Line 3.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDisk.substr(0, 20) + (c.inEditor.empty() ? "" : ", edited"));
    PutProgram("M0000001.PGM", c.onDisk, "Failing");
    const HWND dir = Directory();
    Restore(Frame(dir));
    const HWND editor = OpenEditor("M0000001.PGM", "Failing");
    if (!c.inEditor.empty()) {
      SetText(editor, c.inEditor);
      TestQueueMessageBoxAnswer(MBID_NO);  // Run Saved
    }
    Press(c.fromDirectory ? dir : editor, kRunId);
    const std::string output = EndedRunOutput();
    ASSERT_TRUE(FinishRun());
    EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), c.lastLine + "\n")
        << output;
    const HWND mle = Text(editor);
    const auto sel = [&](ULONG which) {
      return static_cast<size_t>(WinSendMsg(mle, MLM_QUERYSEL, MPFROMSHORT(which), 0));
    };
    const std::string text = TextOf(editor);
    EXPECT_EQ(text.substr(sel(MLFQS_MINSEL), sel(MLFQS_MAXSEL) - sel(MLFQS_MINSEL)), c.selected);
    if (!c.selected.empty()) {
      // In view: the text has scrolled down to it, and not past it.
      const auto line = [&](MRESULT at) {
        return static_cast<LONG>(WinSendMsg(mle, MLM_LINEFROMCHAR, at, 0));
      };
      const LONG first = line(WinSendMsg(mle, MLM_QUERYFIRSTCHAR, 0, 0));
      const LONG selected = line(sel(MLFQS_MINSEL));
      EXPECT_LE(first, selected);
      if (selected > 50) {
        EXPECT_GT(first, 50);
      }
    }
    TestQueueMessageBoxAnswer(MBID_NO);
    WinDestroyWindow(Frame(editor));
  }
  EXPECT_TRUE(HelpQuotes(2001, "the editor selects that line"));
}

TEST_F(LibraryWindows, AnUntitledFileIsListedAndTitledByItsName) {
  Folder::Put("SUMS.PGM", "HALT");
  const HWND dir = Directory();
  EXPECT_EQ(Items(List(dir)), std::vector<std::string>{"SUMS.PGM"});
  EXPECT_EQ(StoredTitle("SUMS.PGM"), "SUMS.PGM");
}

TEST_F(LibraryWindows, ALongTitleStillFindsItsEditor) {
  const std::string title(100, 'L');
  PutProgram("M0000001.PGM", "HALT", title);
  const HWND dir = Directory();
  Press(dir, kEditId);
  const HWND editor = Editor(title);
  ASSERT_NE(editor, 0u);
  Restore(Frame(dir));
  Press(dir, kEditId);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), Frame(editor));
  int editors = 0;
  const HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  while (const HWND h = WinGetNextWindow(henum)) {
    char text[300] = {};
    WinQueryWindowText(h, sizeof text, text);
    editors += std::string(text).starts_with(kEditorTitlePrefix);
  }
  WinEndEnumWindows(henum);
  EXPECT_EQ(editors, 1);
}

TEST_F(LibraryWindows, ClosingAChangedEditorAsks) {
  struct Case {
    ULONG answer;
    bool closed;
    const char* onDisk;
  };
  for (const Case c :
       {Case{MBID_CANCEL, false, "OLD"}, Case{MBID_NO, true, "OLD"}, Case{MBID_YES, true, "NEW"}}) {
    SCOPED_TRACE(c.answer);
    PutProgram("C.PGM", "OLD", "Changes");
    const HWND editor = OpenEditor("C.PGM", "Changes");
    SetText(editor, "NEW");
    TestClearMessageBoxes();
    TestQueueMessageBoxAnswer(c.answer);
    WinSendMsg(Frame(editor), WM_CLOSE, 0, 0);
    TestProcessEvents();
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Save the changes to Changes?");
    EXPECT_TRUE(
        HelpQuotes(2001, "the box **" + boxes[0].caption + "** asks \"Save the changes to\""));
    EXPECT_EQ(boxes[0].style & 0xF, MB_YESNOCANCEL);
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"~Save", "~Discard", "Cancel"}));
    EXPECT_EQ(Editor("Changes") == 0, c.closed);
    EXPECT_EQ(Folder::Get("C.PGM"), c.onDisk);
    if (!c.closed) WinDestroyWindow(Frame(editor));
  }
  // Unchanged, and after a save: closes at once.
  TestClearMessageBoxes();
  const HWND editor = OpenEditor("C.PGM", "Changes");
  SetText(editor, "SAVED");
  Press(editor, kSaveId);
  WinSendMsg(Frame(editor), WM_CLOSE, 0, 0);
  TestProcessEvents();
  EXPECT_EQ(Editor("Changes"), 0u);
  EXPECT_TRUE(TestMessageBoxes().empty());
}

TEST_F(LibraryWindows, QuittingWithAChangedEditorAsks) {
  PutProgram("Q.PGM", "OLD", "Quit");
  const HWND editor = OpenEditor("Q.PGM", "Quit");
  SetText(editor, "NEW");
  // Cancel keeps the application going; the next quit is answered Discard.
  int asked = 0;
  TestSetMessageBoxHandler([&](const MessageBoxRecord& box) -> ULONG {
    EXPECT_EQ(box.text, "Save the changes to Quit?");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"~Save", "~Discard", "Cancel"}));
    if (++asked == 1) {
      WinPostMsg(0, WM_QUIT, 0, 0);
      return MBID_CANCEL;
    }
    return MBID_NO;
  });
  WinPostMsg(0, WM_QUIT, 0, 0);
  {
    Watchdog watchdog(20000, "the message loop after a quit");
    RunMessageLoop(shell_.hab);
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Editor("Quit"), 0u);
  EXPECT_EQ(Folder::Get("Q.PGM"), "OLD");
}

TEST_F(LibraryWindows, AFailedSaveKeepsTheTextAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
  };
  auto oldFileKept = [] {
    EXPECT_EQ(Folder::Get("F.PGM"), "OLD");
    EXPECT_EQ(StoredTitle("F.PGM"), "Fragile");
  };
  std::vector<Case> cases = {
      {"a folder in the way",
       [] {
         std::filesystem::remove("F.PGM");
         std::filesystem::create_directory("F.PGM");
       },
       [] {
         EXPECT_TRUE(std::filesystem::is_directory("F.PGM"));
         std::filesystem::remove("F.PGM");
       }},
      {"a file size limit",
       [] {
         IgnoreFileSizeSignal();
         const rlimit small{2, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [oldFileKept] {
         const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &unlimited);
         oldFileKept();
       }},
  };
  if (::geteuid() != 0)  // the superuser writes into a read-only folder
    cases.push_back({"a read-only folder", [] { ::chmod(".", 0555); },
                     [oldFileKept] {
                       ::chmod(".", 0755);
                       oldFileKept();
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutProgram("F.PGM", "OLD", "Fragile");
    const HWND editor = OpenEditor("F.PGM", "Fragile");
    SetText(editor, "NEW TEXT");
    TestClearMessageBoxes();
    c.spoil();
    Press(editor, kSaveId);
    c.mend();
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Save failed");
    EXPECT_TRUE(HelpQuotes(2001, "the box **" + boxes[0].caption + "** says why"));
    EXPECT_NE(boxes[0].text.find("F.PGM"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(TextOf(editor), "NEW TEXT");
    // Still changed: closing asks.
    TestQueueMessageBoxAnswer(MBID_NO);
    WinSendMsg(Frame(editor), WM_CLOSE, 0, 0);
    TestProcessEvents();
    EXPECT_EQ(TestMessageBoxes().size(), 2u);
    EXPECT_EQ(Editor("Fragile"), 0u);
  }
}

TEST_F(LibraryWindows, AnEmptyClipboardPastesNothingIntoTextOrTitles) {
  PutProgram("P.PGM", "WD 1\nHALT", "Paste");
  const HWND editor = OpenEditor("P.PGM", "Paste");
  TestEmptyClipboard();
  const auto paste = [](HWND control) {
    WinSetFocus(HWND_DESKTOP, control);
    TestKeyStroke(control, 'v', 0, KC_CTRL);
  };
  paste(Text(editor));
  EXPECT_EQ(TextOf(editor), "WD 1\nHALT");
  EXPECT_EQ(WinSendMsg(Text(editor), MLM_QUERYCHANGED, 0, 0), 0u);
  std::vector<std::string> fields;
  TestOnNextDialog([&](HWND dlg) {
    WinSetDlgItemText(dlg, kNewTitleId, "New");
    for (const USHORT id : {kCurrentTitleId, kNewTitleId}) {
      paste(WinWindowFromID(dlg, id));
      fields.push_back(WindowText(WinWindowFromID(dlg, id)));
    }
    TestPressButton(WinWindowFromID(dlg, kCancelId));
  });
  Press(editor, kRenameId);
  TestOnNextDialog([&](HWND dlg) {
    WinSetDlgItemText(dlg, kNewTitleId, "Made");
    paste(WinWindowFromID(dlg, kNewTitleId));
    fields.push_back(WindowText(WinWindowFromID(dlg, kNewTitleId)));
    TestPressButton(WinWindowFromID(dlg, kCancelId));
  });
  Press(Directory(), kCreateId);
  EXPECT_EQ(fields, (std::vector<std::string>{"Paste", "New", "Made"}));
}

TEST_F(LibraryWindows, TheTextKeepsItsMarginsWhenTheEditorIsResized) {
  const HWND editor = OpenEditor("S.PGM", "Size");
  TestUserResize(Frame(editor), 700, 500);
  TestProcessEvents();
  RECTL client{};
  WinQueryWindowRect(editor, &client);
  SWP text{};
  WinQueryWindowPos(Text(editor), &text);
  EXPECT_EQ(text.x, ScaleToX(5));
  EXPECT_EQ(text.y, ScaleToY(31));
  EXPECT_EQ(text.cx, static_cast<LONG>(client.xRight - 12.0 * ScaleX));
  EXPECT_EQ(text.cy, static_cast<LONG>(client.yTop - 37.0 * ScaleY));
}

TEST_F(LibraryWindows, HelpShowsTheWindowsPanels) {
  const HWND dir = Directory();
  Press(dir, kHelpId);
  EXPECT_EQ(TestHelpWindow().panel, kHelpDirectory);
  const HWND editor = OpenEditor("H.PGM", "Help");
  Press(editor, kHelpId);
  EXPECT_EQ(TestHelpWindow().panel, kHelpEditor);
}

// Stepping through a program from the editor and the directory.
class Stepping : public LibraryWindows {
 protected:
  static constexpr char kFactorial[] =
      "* factorial of a number\nCLRS\nWD Enter a number:\nRD R1\nMOV R2, 1\n:loop\n"
      "JL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2\nHALT";
  static constexpr char kTitle[] = "Factorial of a number";

  void SetUp() override {
    LibraryWindows::SetUp();
    PutProgram("M0000001.PGM", kFactorial, kTitle);
  }

  // Where the core's own run stands before each instruction, one ExecuteInstruction at a time.
  struct Stop {
    std::int32_t line;
    ProgRegisters registers;
  };
  static std::vector<Stop> CoreStops(std::vector<std::string> inputs) {
    ScriptedIO io(std::move(inputs));
    ProgTable table;
    EXPECT_GT(ParseProgramText(kFactorial, table, io), 0);
    ProgRegisters regs;
    LabelBuffer label;
    std::vector<Stop> stops;
    for (std::int16_t pc = 0; pc < table.count(); ++pc) {
      const ProgInstruction& e = table.entries[static_cast<size_t>(pc)];
      if (e.opcode != kOpLabel) stops.push_back({e.line, regs});
      if (e.opcode == kOpHalt ||
          ExecuteInstruction(e, io, regs, table.count(), pc, table, label) != kRunNormal)
        break;
    }
    return stops;
  }

  static HWND RunClient() { return WinWindowFromID(FindRunWindow(), FID_CLIENT); }
  static HWND Field() { return WinWindowFromID(RunClient(), kRunInputId); }
  static std::string Where() { return WindowText(WinWindowFromID(RunClient(), kRunWhereId)); }
  static bool PausedAt(std::int32_t line) {
    const std::string where = "Paused at line " + std::to_string(line) + ":";
    return WaitUntil([&] { return TestPlaceholderText(Field()) == "Paused" && Where() == where; });
  }
  static void Key(USHORT vk) {
    TestKeyStroke(Field(), 0, vk, 0);
    TestProcessEvents();
  }
  // Types the text into the run's field and presses Enter until the run has taken it.
  static bool Answer(const char* text) {
    TestTypeText(Field(), text);
    return WaitUntil([&] {
      if (WinQueryWindowTextLength(Field()) == 0) return true;
      TestKey(Field(), 13);
      TestProcessEvents();
      return WinQueryWindowTextLength(Field()) == 0;
    });
  }
  // The panel shows the registers of the stop, starred where they differ from the one before.
  static void ExpectRegisters(const Stop& stop, const Stop& before) {
    for (int i = 0; i < kRegisterCount; ++i) {
      const auto at = static_cast<size_t>(i);
      const std::string row =
          WindowText(WinWindowFromID(RunClient(), static_cast<USHORT>(kRunRegisterId + i)));
      ASSERT_FALSE(row.empty());
      EXPECT_EQ(row.front() == '*', stop.registers.r[at] != before.registers.r[at]) << row;
      EXPECT_EQ(row.substr(1, row.find(' ', 1) - 1), "R" + std::to_string(i));
      EXPECT_EQ(row.substr(row.rfind(' ') + 1), FormatGeneral(stop.registers.r[at], 15)) << row;
    }
  }
  static void MarkLine(HWND editor, LONG line) {
    const MRESULT at = WinSendMsg(Text(editor), MLM_CHARFROMLINE, MPFROMLONG(line), 0);
    WinSendMsg(Text(editor), MLM_SETSEL, MPFROMLONG(at + 2), MPFROMLONG(at + 2));
    TestKeyStroke(Text(editor), 0, VK_F9, 0);
    TestProcessEvents();
  }
};

// F8 in the editor starts the factorial paused before its first instruction; F10 runs one
// instruction after the other, and after each the panel shows what the core's own run has there.
TEST_F(Stepping, F10ShowsTheRegistersAfterEachInstruction) {
  const HWND editor = OpenEditor("M0000001.PGM", kTitle);
  TestKeyStroke(Text(editor), 0, VK_F8, 0);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  const std::vector<Stop> stops = CoreStops({"5"});
  ASSERT_GT(stops.size(), 11u);
  ASSERT_TRUE(PausedAt(2));
  EXPECT_EQ(WindowText(WinWindowFromID(RunClient(), kRunLineId)), "CLRS");
  ExpectRegisters(stops[0], stops[0]);
  for (size_t k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    Key(VK_F10);
    if (stops[k - 1].line == 4) {
      ASSERT_TRUE(Answer("5"));  // the RD
    }
    ASSERT_TRUE(PausedAt(stops[k].line));
    ExpectRegisters(stops[k], stops[k - 1]);
  }
  EXPECT_EQ(WindowText(WinWindowFromID(RunClient(), kRunLineId)), "SUB R1, 1");
  Key(VK_F5);
  EXPECT_TRUE(FinishRun("Enter a number:\n120.\n"));
  EXPECT_TRUE(HelpQuotes(2001, "**Step**"));
}

// The directory's Step, its Alt+T and F8 start a run paused too; a paused run stops on Escape.
TEST_F(Stepping, TheDirectoryStepsAndAPausedRunStops) {
  const HWND dir = Directory();
  for (const int how : {0, 1, 2}) {
    SCOPED_TRACE(how);
    Restore(Frame(dir));
    if (how == 0)
      Press(dir, kStepId);
    else if (how == 1)
      TestKeyStroke(List(dir), 0, VK_F8, 0);
    else
      TestKeyStroke(List(dir), 't', 0, KC_ALT);
    ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
    EXPECT_TRUE(Minimized(Frame(dir)));
    ASSERT_TRUE(PausedAt(2));
    TestQueueMessageBoxAnswer(MBID_YES);
    TestKeyStroke(Field(), 27, 0, 0);
    TestProcessEvents();
    EXPECT_TRUE(FinishRun("Stopped.\n"));
  }
  EXPECT_EQ(TestMessageBoxes().size(), 3u);
}

// F9 marks the line of the caret; runs from the editor and the directory, by Run or Step, pause
// before it on every pass while the editor's text is the file's. The file never holds the mark.
TEST_F(Stepping, AMarkedLinePausesEachPass) {
  const HWND dir = Directory();
  const HWND editor = OpenEditor("M0000001.PGM", kTitle);
  MarkLine(editor, 6);  // JL R1, 2, done
  EXPECT_TRUE(WinSendMsg(Text(editor), MLM_QUERYLINEMARK, MPFROMLONG(6), 0));
  for (const bool fromDirectory : {false, true}) {
    SCOPED_TRACE(fromDirectory);
    Press(fromDirectory ? dir : editor, kRunId);
    ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
    ASSERT_TRUE(Answer("5"));
    for (int pass = 5; pass >= 1; --pass) {
      ASSERT_TRUE(PausedAt(7));
      EXPECT_EQ(WindowText(WinWindowFromID(RunClient(), kRunRegisterId + 1)).substr(6),
                FormatGeneral(pass, 15));
      Key(VK_F5);
    }
    EXPECT_TRUE(FinishRun("Enter a number:\n120.\n"));
    if (fromDirectory) Restore(Frame(dir));
  }
  // Run Saved with other text in the editor: the marks would name other lines. (The text put in
  // whole took the old mark along.)
  SetText(editor, std::string(kFactorial) + "\nWD more");
  EXPECT_FALSE(WinSendMsg(Text(editor), MLM_QUERYLINEMARK, MPFROMLONG(6), 0));
  MarkLine(editor, 6);
  EXPECT_TRUE(WinSendMsg(Text(editor), MLM_QUERYLINEMARK, MPFROMLONG(6), 0));
  TestQueueMessageBoxAnswer(MBID_NO);
  Press(editor, kRunId);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  ASSERT_TRUE(Answer("3"));
  EXPECT_TRUE(FinishRun("Enter a number:\n6.\n"));
  // Saved, the file holds the text alone.
  Press(editor, kSaveId);
  std::string saved = std::string(kFactorial) + "\nWD more";
  for (size_t at = 0; (at = saved.find('\n', at)) != std::string::npos; at += 2)
    saved.insert(at, "\r");
  EXPECT_EQ(Folder::Get("M0000001.PGM"), saved);
  // Unmarked, a run goes through.
  MarkLine(editor, 6);
  EXPECT_FALSE(WinSendMsg(Text(editor), MLM_QUERYLINEMARK, MPFROMLONG(6), 0));
  Press(editor, kRunId);
  ASSERT_TRUE(WaitUntil([] { return FindRunWindow() != 0; }));
  ASSERT_TRUE(Answer("3"));
  EXPECT_TRUE(FinishRun("Enter a number:\n6.\n"));
  EXPECT_TRUE(HelpQuotes(2001, "**F9**"));
  EXPECT_TRUE(HelpQuotes(2000, "F9 marks or unmarks the line"));
}

class WideLibraryWindows : public LibraryWindows {
 protected:
  WideLibraryWindows() {
    screenCx_ = 1920;
    screenCy_ = 1080;
  }
  // The frame's rectangle on the desktop: left, bottom, right, top.
  static RECTL FrameRect(HWND frame) {
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    return RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
  }
  static bool Overlap(const RECTL& a, const RECTL& b) {
    return a.xLeft < b.xRight && b.xLeft < a.xRight && a.yBottom < b.yTop && b.yBottom < a.yTop;
  }
};

// Where there is room beside the editor, its help stands there, and moves there again when Help
// is pressed while it covers the editor.
TEST_F(WideLibraryWindows, HelpStandsBesideTheEditorWhereThereIsRoom) {
  const HWND editor = OpenEditor("H.PGM", "Help");
  const HWND frame = Frame(editor);
  for (const LONG x : {0L, 1920L - ScaleToX(390)}) {
    SCOPED_TRACE(x);
    WinSetWindowPos(frame, HWND_TOP, x, ScaleToY(100), 0, 0, SWP_MOVE);
    TestProcessEvents();
    Press(editor, kHelpId);
    EXPECT_EQ(TestHelpWindow().panel, kHelpEditor);
    const RECTL help = TestHelpWindowRect();
    EXPECT_FALSE(Overlap(help, FrameRect(frame)))
        << help.xLeft << ".." << help.xRight << " and the editor at " << x;
    EXPECT_GE(help.xLeft, 0);
    EXPECT_LE(help.xRight, 1920);
  }
}

}  // namespace
