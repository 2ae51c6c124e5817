// The harness test support installs in the window system: boxes, dialogs and file dialogs
// answered from scripts, what is shown and said recorded, the screen and the help library chosen.
#include <QAccessible>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/harness.h"
#include "platform/internal.h"
#include "platform/testing/testing.h"

namespace devodid::testing {

using namespace devodid::pm;

// Stands between a test and the window system: the test sets scripts and switches through the free
// functions, and the window system calls the overridden methods, which use them up or record what
// happened. Both sides meet in the one object that Installed creates. Answers must be queued
// before the box or dialog they are for appears, and they are taken in the order queued. State is
// guarded in three ways: by the mutex, by staying on the main thread, or by being atomic, and new
// fields need to join one of these groups.
class TestHarness final : public Harness {
 public:
  // No value means the box is not scripted. Otherwise a queued answer wins over the handler, and
  // the handler over firstButton.
  std::optional<ULONG> AnswerBox(const MessageBoxRecord& box, ULONG firstButton) override {
    std::pair<ULONG, int> answer{0, 0};
    bool queued = false;
    std::function<ULONG(const MessageBoxRecord&)> handler;
    {
      std::lock_guard lock(mutex);
      if (!scripted) return std::nullopt;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
        queued = true;
      }
      // The handler is copied and called after the lock is gone, since it may call test functions
      // that take this same mutex, which is not recursive.
      handler = boxHandler;
    }
    if (!queued) return handler ? handler(box) : firstButton;
    if (answer.second > 0) {
      // The box "stays open" a while: the main thread keeps serving meanwhile.
      QEventLoop loop;
      QTimer::singleShot(answer.second, &loop, &QEventLoop::quit);
      // Tells the window system that a modal loop runs while the pretended box is open; each enter
      // needs its leave.
      EnterModal();
      loop.exec();
      LeaveModal();
    }
    return answer.first;
  }

  // Boxes may nest, so they form a stack that BoxClosed pops. The widget and button pointers are
  // not owned and must stay valid until then.
  void BoxOpened(QWidget* box,
                 const std::vector<std::pair<QPushButton*, ULONG>>& buttons) override {
    openBoxes.push_back({box, buttons});
  }
  void BoxClosed() override { openBoxes.pop_back(); }

  void BoxAnswered(const MessageBoxRecord& box) override {
    std::lock_guard lock(mutex);
    records.push_back(box);
  }

  // Each dialog shown uses up one script; with none queued the dialog is left alone.
  void DialogShown(HWND hwndDlg) override {
    std::function<void(HWND)> script;
    {
      std::lock_guard lock(mutex);
      if (dialogScripts.empty()) return;
      script = std::move(dialogScripts.front());
      dialogScripts.pop_front();
    }
    // The script is put off instead of being run inside this call. It is captured by copy, because
    // the local is gone by then.
    Defer([script, hwndDlg] {
      // The dialog may have been closed before the deferred call comes.
      if (GetWindow(hwndDlg)) script(hwndDlg);
    });
  }

  // The outer optional says whether the harness answers at all, the inner one whether the answer
  // has a path. Queued answers are used even when boxes are not scripted.
  std::optional<std::optional<std::string>> AnswerFileDialog() override {
    std::lock_guard lock(mutex);
    if (!fileAnswers.empty()) {
      std::optional<std::string> answer = fileAnswers.front();
      fileAnswers.pop_front();
      return answer;
    }
    // A scripted run never waits for a user.
    if (scripted) return std::optional<std::string>();
    return std::nullopt;
  }

  void MenuOpened(QMenu* menu) override { openMenu = menu; }

  void Announced(const std::string& text) override {
    if (recordAnnouncements) announcements.push_back(text);
  }

  // Both sizes must be set: with 640 and 0 the override counts as absent.
  std::optional<std::pair<LONG, LONG>> ScreenSize() override {
    const LONG cx = screenCx.load(), cy = screenCy.load();
    if (cx == 0 || cy == 0) return std::nullopt;
    return std::pair<LONG, LONG>(cx, cy);
  }

  std::optional<bool> DesktopPlacesWindows() override {
    if (!desktopPlaces.load()) return std::nullopt;
    return true;
  }

  std::vector<std::string> HelpDirectories() override {
    std::lock_guard lock(mutex);
    return helpDirectories;
  }

  void PresentationSpaceGot() override { ++spacesGot; }
  // Counts whatever is still out as released, so TestPresentationSpacesOut starts again from 0
  // here.
  void PresentationSpacesEnded() override { spacesReleased = spacesGot.load(); }
  void PresentationSpaceReleased() override {
    ++spacesReleased;
    if (!IsGuiThread()) ++spacesReleasedElsewhere;
  }

  // Under mutex: boxes, dialog and file-dialog scripts, help directories.
  std::mutex mutex;
  bool scripted = false;
  std::deque<std::pair<ULONG, int>> answers;
  std::function<ULONG(const MessageBoxRecord&)> boxHandler;
  std::vector<MessageBoxRecord> records;
  std::deque<std::function<void(HWND)>> dialogScripts;
  std::deque<std::optional<std::string>> fileAnswers;
  std::vector<std::string> helpDirectories;

  // Main thread only.
  struct OpenBox {
    QWidget* box;
    std::vector<std::pair<QPushButton*, ULONG>> buttons;
  };
  std::vector<OpenBox> openBoxes;  // innermost last
  // Turns null by itself when the menu is deleted, so a later query finds no menu instead of a
  // dangling pointer.
  QPointer<QMenu> openMenu;
  bool recordAnnouncements = false;
  std::vector<std::string> announcements;

  std::atomic<LONG> screenCx{0}, screenCy{0};  // 0: the real screen's
  std::atomic<bool> desktopPlaces{false};      // false: as the window system is
  std::atomic<std::uint64_t> spacesGot{0}, spacesReleased{0}, spacesReleasedElsewhere{0};
};

// Installed on first use, before the window system needs it; it lives as long as the process,
// since threads may reach it to the end.
TestHarness& Installed() {
  // A function's static is initialised once even if several threads arrive together, so one
  // harness is made and installed.
  static TestHarness* const harness = [] {
    auto* h = new TestHarness;
    InstallHarness(h);
    return h;
  }();
  return *harness;
}

}  // namespace devodid::testing

using devodid::testing::Installed;
using namespace devodid::pm;

void TestSetScreenSize(LONG cx, LONG cy) {
  Installed().screenCx = cx;
  Installed().screenCy = cy;
}

void TestSetDesktopPlacesWindows(bool places) {
  Installed().desktopPlaces = places;
}

void TestSetHelpDirectories(const std::vector<std::string>& dirs) {
  std::lock_guard lock(Installed().mutex);
  Installed().helpDirectories = dirs;
}

std::uint64_t TestPresentationSpacesOut() {
  // Released first: a space got meanwhile makes the difference larger, never negative.
  const std::uint64_t released = Installed().spacesReleased.load();
  return Installed().spacesGot.load() - released;
}

std::uint64_t TestPresentationSpacesReleasedElsewhere() {
  return Installed().spacesReleasedElsewhere.load();
}

// ----- message boxes -----------------------------------------------------------------------

void TestScriptMessageBoxes(bool scripted) {
  std::lock_guard lock(Installed().mutex);
  Installed().scripted = scripted;
  // Leftover answers would otherwise reach boxes of a later scripted run. The handler and the
  // records stay as they are.
  if (!scripted) Installed().answers.clear();
}

// With serveMs above 0 the answer comes after that many milliseconds of event serving; otherwise
// it is immediate. The id is returned as given, without being compared with the box's buttons.
void TestQueueMessageBoxAnswer(ULONG mbid, int serveMs) {
  std::lock_guard lock(Installed().mutex);
  Installed().answers.emplace_back(mbid, serveMs);
}

// An empty handler brings back the default answer, the first button.
void TestSetMessageBoxHandler(std::function<ULONG(const MessageBoxRecord&)> handler) {
  std::lock_guard lock(Installed().mutex);
  Installed().boxHandler = std::move(handler);
}

std::vector<MessageBoxRecord> TestMessageBoxes() {
  std::lock_guard lock(Installed().mutex);
  return Installed().records;
}

void TestClearMessageBoxes() {
  std::lock_guard lock(Installed().mutex);
  Installed().records.clear();
}

// Looks at the innermost open box; without one the list stays empty.
std::vector<ULONG> TestOpenMessageBoxButtons() {
  std::vector<ULONG> ids;
  RunOnGui([&] {
    if (Installed().openBoxes.empty()) return;
    for (const auto& [button, id] : Installed().openBoxes.back().buttons) ids.push_back(id);
  });
  return ids;
}

bool TestAnswerOpenMessageBox(ULONG mbid) {
  bool pressed = false;
  RunOnGui([&] {
    if (Installed().openBoxes.empty()) return;
    for (const auto& [button, id] : Installed().openBoxes.back().buttons)
      if (id == mbid) {
        button->click();
        pressed = true;
        // The loop must end here: the click can close the box, and BoxClosed then removes the very
        // list being walked.
        return;
      }
  });
  return pressed;
}

// Qt marks the shortcut letter with '&'; it is given back as '~', so "&Yes" reads "~Yes". The
// order is that of TestOpenMessageBoxButtons.
std::vector<std::string> TestOpenMessageBoxLabels() {
  std::vector<std::string> labels;
  RunOnGui([&] {
    if (Installed().openBoxes.empty()) return;
    for (const auto& [button, id] : Installed().openBoxes.back().buttons)
      labels.push_back(button->text().replace('&', '~').toStdString());
  });
  return labels;
}

ShownBox TestOpenMessageBoxShown() {
  ShownBox shown;
  RunOnGui([&] {
    if (Installed().openBoxes.empty()) return;
    QWidget* box = Installed().openBoxes.back().box;
    // The native window's title is preferred; before that window exists, the widget's own title
    // stands in.
    shown.caption = box->windowHandle() != nullptr ? box->windowHandle()->title().toStdString()
                                                   : box->windowTitle().toStdString();
    shown.width = box->width();
    // This is the object name Qt gives the text label inside a QMessageBox.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      // The accessible name is what a screen reader would be given for the label.
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label))
        shown.text = a->text(QAccessible::Name).toStdString();
      const int line = QFontMetrics(label->font()).lineSpacing();
      // Adding half a line rounds to the nearest count: a height of 50 with lines of 16 gives 58 /
      // 16, so 3. The test for a positive line height prevents a division by zero.
      if (line > 0) shown.textLines = (label->height() + line / 2) / line;
    }
  });
  return shown;
}

// Sends a press without a release, unlike TestKey. The result says that a box was open, not that
// it acted on the key.
bool TestKeyOpenMessageBox(int ch) {
  bool typed = false;
  RunOnGui([&] {
    if (Installed().openBoxes.empty()) return;
    QWidget* box = Installed().openBoxes.back().box;
    int key = 0;
    QString text;
    if (ch == 27) {
      key = Qt::Key_Escape;
    } else if (ch == 9) {
      key = Qt::Key_Tab;
      text = "\t";
    } else if (ch == 13) {
      key = Qt::Key_Return;
      text = "\r";
    } else {
      // Key codes use the capital, so 'y' is sent as the key Y with the text "y".
      key = QChar(ch).toUpper().unicode();
      text = QChar(ch);
    }
    // Where a key goes: to the box's control that has the focus, and from there to the box.
    QWidget* to = box->focusWidget() != nullptr ? box->focusWidget() : box;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    typed = true;
  });
  return typed;
}

// ----- dialogs, file dialogs, menus, screen readers ----------------------------------------

void TestOnNextDialog(std::function<void(HWND hwndDlg)> script) {
  std::lock_guard lock(Installed().mutex);
  Installed().dialogScripts.push_back(std::move(script));
}

// An empty path queues an answer without a path, which AnswerFileDialog keeps apart from having no
// answer queued.
void TestQueueFileDialogAnswer(const std::string& path) {
  std::lock_guard lock(Installed().mutex);
  if (path.empty())
    Installed().fileAnswers.push_back(std::nullopt);
  else
    Installed().fileAnswers.push_back(path);
}

std::vector<std::string> TestOpenMenuItems() {
  return OnGui<std::vector<std::string>>(
      []() -> std::vector<std::string> {
        std::vector<std::string> items;
        QMenu* menu = Installed().openMenu;
        // A menu that still exists but is hidden counts as not open.
        if (menu == nullptr || !menu->isVisible()) return items;
        for (QAction* a : menu->actions())
          if (!a->isSeparator()) items.push_back(a->text().remove('&').toStdString());
        return items;
      },
      {});
}

// The text is compared without '&', as TestOpenMenuItems lists it, and the first match wins.
bool TestChooseMenuItem(const std::string& text) {
  return OnGui<bool>(
      [&]() -> bool {
        QMenu* menu = Installed().openMenu;
        if (menu == nullptr) return false;
        for (QAction* a : menu->actions())
          if (!a->isSeparator() && a->text().remove('&').toStdString() == text) {
            // The menu is closed before the action runs, so what the action opens does not appear
            // under an open menu.
            menu->close();
            a->trigger();
            return true;
          }
        return false;
      },
      false);
}

void TestRecordAnnouncements(bool record) {
  // Called for its side effect: the harness is in place before anything is to be recorded.
  Installed();
  RunOnGui([&] {
    Installed().recordAnnouncements = record;
    // Cleared on stopping as well as starting, so read the announcements before turning recording
    // off.
    Installed().announcements.clear();
  });
}

std::vector<std::string> TestAnnouncements() {
  // The list has no lock, so it is copied on the main thread, where it is filled.
  return OnGui<std::vector<std::string>>([] { return Installed().announcements; }, {});
}
