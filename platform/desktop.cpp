// What a desktop offers beyond windows: the clipboard, pop-up menus, the file dialog, and the
// names and values that screen readers announce.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>

#include <optional>

#include "platform/harness.h"
#include "platform/internal.h"

namespace devodid::pm {

namespace {

// Main thread only: the clipboard between WinOpenClipbrd and WinCloseClipbrd.
bool g_clipboardOpen = false;
// The pointer handed to the caller points into this string, so it holds only until the next
// successful query or WinCloseClipbrd.
std::string g_clipboardText;  // what WinQueryClipbrdData handed out

// The menu deletes itself on close, and QPointer then turns null, so a stale menu is never closed
// twice.
QPointer<QMenu> g_openMenu;

// A client window with a name: what it shows is its value.
class ClientAccessible final : public QAccessibleWidget {
 public:
  explicit ClientAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

  // Value and Description give the same string: the value set through WinSetAccessibleValue if
  // there is one, otherwise the window's own text. A window with text "12" and the value "12
  // percent" reads as "12 percent".
  QString text(QAccessible::Text t) const override {
    auto w = GetWindow(HwndOfWidget(widget()));
    if (!w) return {};
    switch (t) {
      case QAccessible::Name:
        return widget()->accessibleName();
      case QAccessible::Value:
      case QAccessible::Description:
        return QString::fromStdString(w->accessibleValue.value_or(w->text));
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

// Returning nullptr leaves the object to Qt's other factories and its built-in handling. Only a
// named widget that is itself the main widget of a Client window gets a ClientAccessible, which Qt
// then owns.
QAccessibleInterface* ClientFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || widget->accessibleName().isEmpty()) return nullptr;
  auto w = GetWindow(HwndOfWidget(widget));
  if (!w || w->kind != WKind::Client || w->widget != widget) return nullptr;
  return new ClientAccessible(widget);
}

void InstallClientFactory() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(ClientFactory);
}

}  // namespace

// Sends both a value change and a description change, because ClientAccessible answers both
// queries with this same text. Windows without an accessible name are skipped, and the harness
// hears nothing of them either.
void AnnounceText(const Window& w) {
  if (w.kind != WKind::Client || !w.widget || w.widget->accessibleName().isEmpty()) return;
  const std::string shown = w.accessibleValue.value_or(w.text);
  if (Harness* harness = CurrentHarness()) harness->Announced(shown);
  const QString text = QString::fromStdString(shown);
  QAccessibleValueChangeEvent value(w.widget.data(), text);
  QAccessible::updateAccessibility(&value);
  QAccessibleEvent description(w.widget.data(), QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&description);
}

void ShowContextMenuOf(HWND hwnd, QContextMenuEvent* e) {
  auto w = GetWindow(hwnd);
  if (!w) return;
  const QPoint q = e->pos();
  const auto x = static_cast<USHORT>(static_cast<SHORT>(q.x()));
  // Qt counts y downward from the top, the message counts upward from the bottom. With cy = 100, a
  // click at Qt y 0 becomes 99 and one at 99 becomes 0. Going through SHORT keeps the low 16 bits,
  // so -1 travels as 65535 and reads back as -1 when taken as a SHORT.
  const auto y = static_cast<USHORT>(static_cast<SHORT>(w->cy - 1 - q.y()));
  const BOOL byPointer = e->reason() == QContextMenuEvent::Mouse;
  SendDirect(w, WM_CONTEXTMENU, MPFROM2SHORT(x, y),
             MPFROM2SHORT(0, static_cast<USHORT>(byPointer)));
}

}  // namespace devodid::pm

using namespace devodid::pm;

// Opening only sets a flag that the other clipboard calls check. A second open fails until
// WinCloseClipbrd, even if the same caller makes it.
BOOL WinOpenClipbrd(HAB /*hab*/) {
  return OnGui<BOOL>(
      []() -> BOOL {
        if (g_clipboardOpen) return FALSE;
        g_clipboardOpen = true;
        return TRUE;
      },
      FALSE);
}

BOOL WinEmptyClipbrd(HAB /*hab*/) {
  return OnGui<BOOL>(
      []() -> BOOL {
        if (!g_clipboardOpen) return FALSE;
        QGuiApplication::clipboard()->clear();
        return TRUE;
      },
      FALSE);
}

// The format and the flag must match: CF_TEXT comes with CFI_POINTER and a string, CF_BITMAP with
// CFI_HANDLE and the handle of a window whose surface is to be copied. Other pairings return
// FALSE. Each store replaces what the clipboard held, so text followed by a bitmap leaves only the
// bitmap.
BOOL WinSetClipbrdData(HAB /*hab*/, std::uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        if (!g_clipboardOpen || ulData == 0) return FALSE;
        if (fmt == CF_TEXT && (rgfFmtInfo & CFI_POINTER)) {
          QGuiApplication::clipboard()->setText(FromUtf8(reinterpret_cast<const char*>(ulData)));
          return TRUE;
        }
        if (fmt == CF_BITMAP && (rgfFmtInfo & CFI_HANDLE)) {
          auto w = GetWindow(static_cast<HWND>(ulData));
          if (!w || !w->surface) return FALSE;
          QImage image;
          {
            std::lock_guard lock(w->surface->mutex);
            // copy() duplicates the pixels, so the lock is held just for that and not while the
            // clipboard takes the image.
            image = w->surface->image.copy();
          }
          if (image.isNull()) return FALSE;
          QGuiApplication::clipboard()->setImage(image);
          return TRUE;
        }
        return FALSE;
      },
      FALSE);
}

// The caller's string is written only on success; after FALSE it still holds what it held before.
BOOL WinQueryWindowPng(HWND hwnd, std::string* pngBytes) {
  if (pngBytes == nullptr) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w || !w->surface) return FALSE;
        QImage image;
        {
          std::lock_guard lock(w->surface->mutex);
          image = w->surface->image.copy();
        }
        if (image.isNull()) return FALSE;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return FALSE;
        // The length is passed explicitly because PNG data contains zero bytes, which would cut
        // off a plain C string assignment.
        pngBytes->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return TRUE;
      },
      FALSE);
}

std::uintptr_t WinQueryClipbrdData(HAB /*hab*/, ULONG fmt) {
  return OnGui<std::uintptr_t>(
      [&]() -> std::uintptr_t {
        if (!g_clipboardOpen || fmt != CF_TEXT) return 0;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return 0;
        // Overwrites the text of the previous query, so a caller that needs both must copy the
        // first one.
        g_clipboardText = data->text().toStdString();
        return reinterpret_cast<std::uintptr_t>(g_clipboardText.c_str());
      },
      0);
}

BOOL WinCloseClipbrd(HAB /*hab*/) {
  return OnGui<BOOL>(
      []() -> BOOL {
        if (!g_clipboardOpen) return FALSE;
        g_clipboardOpen = false;
        g_clipboardText.clear();
        return TRUE;
      },
      FALSE);
}

BOOL WinPopupMenuItems(HWND hwndOver, HWND hwndOwner, LONG x, LONG y, const MENUITEMDEF* items,
                       ULONG count) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto over = GetWindow(hwndOver);
        // A null item list is accepted only with a count of 0, which for a text editor still shows
        // its standard menu.
        if (!over || !over->widget || (items == nullptr && count > 0)) return FALSE;
        if (g_openMenu) g_openMenu->close();
        QMenu* menu = nullptr;
        if (auto* edit = qobject_cast<QPlainTextEdit*>(over->widget.data())) {
          menu = edit->createStandardContextMenu();
          if (count > 0) menu->addSeparator();
        } else {
          menu = new QMenu;
        }
        // Nothing else deletes the menu: popup() returns at once, so it has to outlive this call
        // and go away on close.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (ULONG i = 0; i < count; ++i) {
          const USHORT id = items[i].id;
          QAction* action = menu->addAction(Mnemonic(items[i].pszText ? items[i].pszText : ""));
          // The handler copies the owner and the id, since the caller's item array may be gone by
          // the time the user chooses. The choice arrives later as a posted WM_COMMAND, not
          // through the return value.
          QObject::connect(action, &QAction::triggered, [hwndOwner, id] {
            WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, TRUE));
          });
        }
        g_openMenu = menu;
        // x and y count from the window's lower left corner: with cy = 200, y = 10 becomes 189 in
        // Qt's terms.
        const QPoint at = over->widget->mapToGlobal(QPoint(x, over->cy - 1 - y));
        menu->popup(at);
        if (Harness* harness = CurrentHarness()) harness->MenuOpened(menu);
        return TRUE;
      },
      FALSE);
}

HWND WinFileDlg(HWND /*hwndParent*/, HWND hwndOwner, FILEDLG* pfild) {
  if (pfild == nullptr) return 0;
  return OnGui<HWND>(
      [&]() -> HWND {
        std::optional<std::string> chosen;
        Harness* const harness = CurrentHarness();
        // An answer from the harness replaces the dialog altogether, including the modal and focus
        // steps below.
        if (auto answer = harness != nullptr ? harness->AnswerFileDialog() : std::nullopt) {
          chosen = *answer;
        } else {
          const QString title = FromUtf8(pfild->pszTitle ? pfild->pszTitle : "");
          const QString offered = QString::fromStdString(pfild->szFullFile);
          QWidget* parent = WidgetOf(TopLevelOf(hwndOwner));
          // The focus is noted before the dialog takes it and given back only after LeaveModal,
          // once the dialog has returned.
          const HWND before = FocusWindow();
          EnterModal();
          const QString file = (pfild->fl & FDS_SAVEAS_DIALOG)
                                   ? QFileDialog::getSaveFileName(parent, title, offered)
                                   : QFileDialog::getOpenFileName(parent, title, offered);
          LeaveModal();
          KeyboardBack(before);
          if (!file.isEmpty()) chosen = file.toStdString();
        }
        // HWND_DESKTOP is returned for a cancel as well, so callers must look at lReturn. On a
        // cancel szFullFile keeps the name that was offered.
        pfild->lReturn = chosen ? DID_OK : DID_CANCEL;
        if (chosen) pfild->szFullFile = *chosen;
        return HWND_DESKTOP;
      },
      0);
}

// A null name clears it, and for a client window that also stops the announcements, since
// AnnounceText and ClientFactory both require a name.
BOOL WinSetAccessibleName(HWND hwnd, const char* pszName) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        QWidget* widget = WidgetOf(hwnd);
        if (widget == nullptr) return FALSE;
        InstallClientFactory();
        widget->setAccessibleName(FromUtf8(pszName ? pszName : ""));
        return TRUE;
      },
      FALSE);
}

BOOL WinSetPlaceholderText(HWND hwndEntry, const char* pszText) {
  const QString text = FromUtf8(pszText != nullptr ? pszText : "");
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwndEntry);
        auto* field =
            w && w->kind == WKind::Entry ? qobject_cast<QLineEdit*>(w->widget.data()) : nullptr;
        if (field == nullptr) return FALSE;
        // Setting the same hint again succeeds without a second announcement.
        if (field->placeholderText() == text) return TRUE;
        field->setPlaceholderText(text);
        // Without a description of its own, a field's description is its hint.
        QAccessibleEvent changed(field, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        if (Harness* harness = CurrentHarness()) harness->Announced(text.toStdString());
        return TRUE;
      },
      FALSE);
}

// Null removes the value, so the window's text counts again, and nothing is announced. An empty
// string is still a value and hides the text. A value set before the window has a name is stored
// but not announced.
BOOL WinSetAccessibleValue(HWND hwnd, const char* pszValue) {
  std::optional<std::string> value;
  if (pszValue != nullptr) value = pszValue;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w || w->kind != WKind::Client) return FALSE;
        w->accessibleValue = value;
        if (value) AnnounceText(*w);
        return TRUE;
      },
      FALSE);
}
