// The program library's row of start-up.
#include "shell/subsystem.h"
#include "windows/library/windows.h"

namespace {
const WindowClass kClasses[] = {kProgramsClass, kEditorClass};
const DLGTEMPLATE* const kDialogs[] = {&kRenameDialog, &kCreateDialog};
}  // namespace

// The extern declaration in windows.h gives this const object external linkage; without that
// include it would be private to this file.
const Subsystem kLibrarySubsystem{
    .name = "library", .classes = kClasses, .dialogs = kDialogs, .mayQuit = CloseEditorsBeforeQuit};
