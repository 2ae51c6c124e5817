#pragma once
// The program library on the screen: the program directory ("calc_progs") with its create
// dialog (1300), and the program editor ("calc_edit") with the rename dialog (1200), which the
// directory uses too.

#include <cstdint>
#include <string>
#include <vector>

#include "library/progfiles.h"
#include "platform/pm.h"
#include "shell/shell.h"
#include "shell/subsystem.h"

MRESULT WPPROGS(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPEDIT(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT DPPROGCREATE(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT DPPROGREN(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

inline constexpr WindowClass kProgramsClass{"calc_progs", WPPROGS, CS_SIZEREDRAW, 0};
inline constexpr WindowClass kEditorClass{"calc_edit", WPEDIT, CS_SIZEREDRAW, kRecordWords};

// The program library's row of start-up: the directory's and the editor's classes, the two
// dialog templates, and the question before the application ends (CloseEditorsBeforeQuit).
extern const Subsystem kLibrarySubsystem;

inline constexpr char kDirectoryTitle[] = "Program Directory";
inline constexpr char kEditorTitlePrefix[] = "Editing: ";

// The directory's frame, and the editor's (titled kEditorTitlePrefix + the program's title).
inline constexpr FrameSpec kDirectoryFrame{500, kDirectoryTitle, {10, 100, 620, 218}};
inline constexpr FrameSpec kEditorFrame{600, nullptr, {70, 100, 390, 350}};

// The dialog templates.
inline constexpr ULONG kRenameDialogId = 1200;
inline constexpr ULONG kCreateDialogId = 1300;
extern const DLGTEMPLATE kRenameDialog;
extern const DLGTEMPLATE kCreateDialog;

// Ids of the controls.
inline constexpr USHORT kCreateId = 11010;
inline constexpr USHORT kDeleteId = 11011;
inline constexpr USHORT kEditId = 11012;
inline constexpr USHORT kHelpId = 11013;
inline constexpr USHORT kRenameId = 11014;
inline constexpr USHORT kRunId = 11015;
inline constexpr USHORT kStepId = 11016;
inline constexpr USHORT kSaveId = 11040;
inline constexpr USHORT kProgramListId = 12000;
inline constexpr USHORT kProgramTextId = 9010;
// In the dialogs.
inline constexpr USHORT kAcceptId = 11030;
inline constexpr USHORT kCancelId = 11020;
inline constexpr USHORT kCurrentTitleId = 8030;
inline constexpr USHORT kNewTitleId = 8031;
// The title fields take this many characters; what is kept of them is kMaxTypedTitle.
inline constexpr USHORT kTitleFieldLimit = 128;

// The keypad's "Prog" key: gives the open directory the focus, or opens it.
void OpenProgramDirectory();

// Opens an editor on the program; returns its frame.
HWND OpenEditorWindow(const std::string& file, const std::string& title);

// The frame of the open editor of this program file (the same file through a link too), 0 when
// there is none. Titles need not be unique, so editors are known by their files.
HWND FindEditorOf(const std::string& file);

// What LoadProgramText found.
inline constexpr int kTextLoaded = 1;
// The file does not exist and could not be made: the editor stays, empty, for a later Save.
inline constexpr int kTextNotMade = 0;
// The file exists but can not be read, or holds a NUL character (the text control would cut the
// text there): nothing of it is shown, so the editor must not stay, or a save would replace it.
inline constexpr int kTextUnreadable = -1;
inline constexpr int kTextHoldsNul = -2;

// Fills the editor's text control (id 9010) from the file, in place of what it held, and keeps
// how the file was written for the save. A missing file is created at once with its title.
int LoadProgramText(HWND hwndEditor, const std::string& file, const std::string& title);

// Writes the editor's text and the title, in the character set the text came in; `loaded`
// describes the file before and, after a save, the new one. An empty text writes nothing and
// succeeds. False when the save failed; the reason in words is in `failure` and the old file is
// left as it was.
bool SaveProgramText(HWND hwndEditor, const std::string& file, const std::string& title,
                     LoadedText& loaded, std::string& failure);

// Rebuilds the directory's list of programs and its list box from the disk.
void RefreshProgramList(HWND hwndListBox);

// Asks for a new program's title (dialog 1300); true with the title and a new file name in
// `program`, false when the user cancelled or typed nothing.
bool NewProgram(ProgRef& program);

// Before a run of the program: when its editor holds changes not yet saved, the box "Save the
// changes to <title> before running?" asks. Save saves them (false when the save did not
// happen), Run Saved leaves them in the editor and runs the file as it is, Cancel gives false.
// True at once when no editor holds changes.
bool ReadyToRun(const std::string& file);

// The lines (from 1) marked in the program's open editor, for a run of its file; none when no
// editor is open or its text is not the file's, where the marks name other lines.
std::vector<std::int32_t> MarkedLines(const std::string& file);

// A run of the program failed at this line of its file (from 1): its open editor selects the line,
// when its text is the file's.
void ShowErrorLine(const std::string& file, std::int32_t line);

// Before the application ends: closes every editor, each asking first if its text changed.
// False when the user chose to keep one open (the application should go on).
bool CloseEditorsBeforeQuit();
