// The one way test support reaches into the window system. The application installs nothing:
// every call below is made only where a harness is installed, and the platform behaves as on a
// desktop otherwise. The test-support library (platform/testing/) installs one to script boxes,
// dialogs and file dialogs, record what is shown and said, and choose the screen and the help
// library's place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pm.h"

class QMenu;
class QPushButton;
class QWidget;

// A message box as it is asked for, and the answer it got.
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  ULONG style;
  ULONG id;
  HWND owner;
  bool fromWorker;  // asked from a thread other than the main thread
  ULONG answer;
  std::vector<std::string> buttons;  // their labels in order, "~" before a mnemonic
};

namespace devodid::pm {

// All calls but the presentation-space ones come on the main thread.
class Harness {
 public:
  virtual ~Harness() = default;

  // A message box is about to be shown; an answer here stands in for the user's, and no box is
  // shown. firstButton: the answer of the box's first button.
  virtual std::optional<ULONG> AnswerBox(const MessageBoxRecord& box, ULONG firstButton) = 0;
  // A box that is shown: open now, its buttons with the answers they give; then closed.
  virtual void BoxOpened(QWidget* box,
                         const std::vector<std::pair<QPushButton*, ULONG>>& buttons) = 0;
  virtual void BoxClosed() = 0;
  // Every box, once answered (shown or not).
  virtual void BoxAnswered(const MessageBoxRecord& box) = 0;
  // A dialog is shown and about to run its modal loop.
  virtual void DialogShown(HWND hwndDlg) = 0;
  // A file dialog is about to be shown; an answer here stands in for it (a file, or nullopt for
  // cancelled).
  virtual std::optional<std::optional<std::string>> AnswerFileDialog() = 0;
  // A pop-up menu is open now.
  virtual void MenuOpened(QMenu* menu) = 0;
  // A client's new value, or an entry field's new hint, given to screen readers.
  virtual void Announced(const std::string& text) = 0;
  // The screen size to report instead of the real screen's. Any thread.
  virtual std::optional<std::pair<LONG, LONG>> ScreenSize() = 0;
  // Whether the desktop places the windows itself and gives no minimised one back (as Wayland
  // does), instead of what the window system says.
  virtual std::optional<bool> DesktopPlacesWindows() = 0;
  // Where to look for the help library instead of the usual places; empty: those.
  virtual std::vector<std::string> HelpDirectories() = 0;
  // WinGetPS handed out a presentation space, WinReleasePS took one back (any thread); the
  // window system ended, and every space still out is refused from now on.
  virtual void PresentationSpaceGot() = 0;
  virtual void PresentationSpaceReleased() = 0;
  virtual void PresentationSpacesEnded() = 0;
};

// The installed harness, nullptr in the application. Installed once, before the window system
// starts, and never removed.
Harness* CurrentHarness();
void InstallHarness(Harness* harness);

}  // namespace devodid::pm
