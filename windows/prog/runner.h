#pragma once
// Running a program: a runner thread of its own loads and executes it, and a run window titled
// "Running: " + title shows what it writes and takes what the user types for it. One run at a
// time: callers start a run only while ProgramRunning() is false. Run windows are known by their
// class and the program file they run, never by their titles, which hold what the user typed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm.h"
#include "shell/shell.h"
#include "shell/subsystem.h"

// A run window's title is kRunTitlePrefix + the program's title.
inline constexpr char kRunTitlePrefix[] = "Running: ";

// Shows the program's line (from 1) at which its run failed, where the program is edited. Called
// on the main thread.
using ErrorLineShower = void (*)(const std::string& file, std::int32_t line);

// How a run starts: paused before its first instruction (Step), and the lines of its file (from
// 1) before whose instructions it pauses (the marks of its editor).
struct RunOptions {
  bool paused = false;
  std::vector<std::int32_t> marks = {};
};

// Starts a run of the program file (a bare file name in the current directory) on the main
// thread. When the runner can not be started, a box says so and no run window is left. A run
// that fails at a line of the file writes "Line <n>." and hands the line to `showLine`.
void StartProgramRun(std::string_view fileName, std::string_view title,
                     ErrorLineShower showLine = nullptr, const RunOptions& options = {});

// True while a run window exists: a run is going on, or has ended and its run window waits for
// Done.
bool ProgramRunning();

// That window's frame (to give it the focus), 0 when there is none.
HWND FindRunWindow();

// The frame of the run window of this program file (the same file through a link too), 0 when
// it is not running.
HWND FindRunWindowOf(const std::string& file);

// Stops a run that is still going and waits, at most timeoutMs, until its runner has ended;
// true when no runner is left. For the end of the application.
bool StopProgramRun(int timeoutMs);

// The run window's client.
MRESULT WPRUN(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
inline constexpr WindowClass kRunClass{"calc_run", WPRUN, CS_SIZEREDRAW, kRecordWords};
// Its frame, titled kRunTitlePrefix + the program's title.
inline constexpr FrameSpec kRunFrame{700, nullptr, {280, 100, 320, 320}};

// The runner's row of start-up: the run window's class, and the end of a run still going when
// the application ends.
extern const Subsystem kProgSubsystem;

// Ids of the run window's controls.
inline constexpr USHORT kRunOutputId = 9020;
inline constexpr USHORT kRunInputId = 8040;
inline constexpr USHORT kRunDoneId = 11020;
// The output area's context menu: its text saved to a file; a running program paused, a paused
// one stepped or let go on (as F6, F10 and F5 do).
inline constexpr USHORT kRunSaveOutputId = 9102;
inline constexpr USHORT kRunPauseId = 9103;
inline constexpr USHORT kRunStepId = 9104;
inline constexpr USHORT kRunContinueId = 9105;
// The panel of a run that has paused: where it paused (a static text and, read-only, the line
// of the file), and registers R0 to R19 (static texts kRunRegisterId + the register's number).
inline constexpr USHORT kRunWhereId = 10100;
inline constexpr USHORT kRunLineId = 8041;
inline constexpr USHORT kRunRegisterId = 10101;
