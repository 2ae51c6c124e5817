// Program runs through the real run window: a runner thread per run, output and input through
// the window's controls, the boxes of failed runs, and stopping a run that would not end.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "prog/runner.h"
#include "shell/layout.h"
#include "tests/gui_test.h"

namespace {

class RunWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "devodid-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    TestSetScreenSize(640, 480);
    ASSERT_TRUE(InitShell(shell_));
  }
  void TearDown() override {
    // Every runner has ended before the windows go.
    EXPECT_TRUE(StopProgramRun(5000));
    EndShell(shell_);
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    WindowTest::TearDown();
  }

  // Starts a run of the text; returns the run window's client.
  HWND Run(const std::string& text, const std::string& title = "Test") {
    std::ofstream("T.PGM", std::ios::binary) << text;
    StartProgramRun("T.PGM", title);
    TestProcessEvents();
    const HWND frame = FindRunWindow();
    return frame != 0 ? WinWindowFromID(frame, FID_CLIENT) : 0;
  }
  static std::string Output(HWND client) {
    const HWND mle = WinWindowFromID(client, kRunOutputId);
    std::string text(static_cast<size_t>(WinQueryWindowTextLength(mle)) + 1, '\0');
    text.resize(
        static_cast<size_t>(WinQueryWindowText(mle, static_cast<LONG>(text.size()), text.data())));
    return text;
  }
  static HWND Field(HWND client) { return WinWindowFromID(client, kRunInputId); }
  static HWND Done(HWND client) { return WinWindowFromID(client, kRunDoneId); }
  static bool WaitDone(HWND client) {
    return WaitUntil([&] { return Done(client) != 0; });
  }
  static void Type(HWND client, const char* text) {
    TestTypeText(Field(client), text);
    TestKey(Field(client), 13);
  }
  static void PressDone(HWND client) {
    TestPressButton(Done(client));
    TestProcessEvents();
  }

  ShellWindows shell_;
  std::filesystem::path old_, dir_;
};

TEST_F(RunWindow, FactorialReadsWritesAndEnds) {
  const HWND client =
      Run("* factorial of a number\nCLRS\nWD Enter a number:\nRD R1\nMOV R2, 1\n:loop\n"
          "JL R1, 2, done\nMUL R2,R1\nSUB R1, 1\nJ LOOP\n:DONE\nWD R2\nHALT");
  ASSERT_NE(client, 0u);
  char title[64] = {};
  WinQueryWindowText(WinQueryWindow(client, QW_PARENT), sizeof title, title);
  EXPECT_STREQ(title, "Running: Test");
  ASSERT_TRUE(WaitUntil([&] { return Output(client) == "Enter a number:\n"; }));
  Type(client, "5");
  ASSERT_TRUE(WaitDone(client));
  EXPECT_EQ(Output(client), "Enter a number:\n120.\n");
  EXPECT_EQ(Field(client), 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Done(client));
  EXPECT_TRUE(ProgramRunning());
  PressDone(client);
  EXPECT_FALSE(ProgramRunning());
  EXPECT_TRUE(TestMessageBoxes().empty());
}

}  // namespace
