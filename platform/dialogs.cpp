// Modal dialogs from templates, and message boxes (also asked from other threads).
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/harness.h"
#include "platform/internal.h"

namespace devodid::pm {
namespace {

std::map<USHORT, const DLGTEMPLATE*> g_templates;  // main thread only

class DialogWidget : public QDialog, public HasHwnd {
 public:
  using QDialog::QDialog;
  ~DialogWidget() override {
    // Taken down with its owner: the modal loop must not wait for a dismissal that never comes.
    if (auto w = GetWindow(hwnd)) {
      w->dismissed = true;
      QuitDialogLoop(w->dlgLoop);
    }
  }

 protected:
  void Command(ULONG id) {
    if (auto w = GetWindow(hwnd))
      SendDirect(w, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)),
                 MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  }
  void reject() override { Command(DID_CANCEL); }  // Escape
  void accept() override {}
  void keyPressEvent(QKeyEvent* e) override {
    // Enter is the dialog procedure's to handle: WinDefDlgProc presses the button that has the
    // focus, or the default one.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (auto w = GetWindow(hwnd)) {
        MPARAM mp1, mp2;
        CharMessage(e, &mp1, &mp2);
        SendDirect(w, WM_CHAR, mp1, mp2);
      }
      return;
    }
    // Alt with a letter too: WinDefDlgProc presses the button of that mnemonic.
    if ((e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier))
      if (auto w = GetWindow(hwnd)) {
        MPARAM mp1, mp2;
        CharMessage(e, &mp1, &mp2);
        if (SendDirect(w, WM_CHAR, mp1, mp2) != FALSE) return;
      }
    QDialog::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (auto w = GetWindow(hwnd)) SendDirect(w, WM_CLOSE, 0, 0);
  }
};

WKind KindOfClass(const char* cls) {
  const std::string c = cls != nullptr ? cls : "";
  if (c == WC_BUTTON) return WKind::Button;
  if (c == WC_ENTRYFIELD) return WKind::Entry;
  if (c == WC_LISTBOX) return WKind::List;
  if (c == WC_MLE) return WKind::Mle;
  return WKind::Static;
}

ULONG RunDialog(HWND hwndParent, HWND hwndOwner, PFNWP proc, const DLGTEMPLATE* t, void* params) {
  const QFontMetrics fm(DefaultFont());
  const double ux = fm.averageCharWidth() / 4.0, uy = fm.height() / 8.0;
  auto px = [&](SHORT v) { return static_cast<LONG>(std::lround(v * ux)); };
  auto py = [&](SHORT v) { return static_cast<LONG>(std::lround(v * uy)); };
  // Where the keyboard goes back to once the dialog has gone.
  const HWND before = FocusWindow();
  if (hwndParent != HWND_DESKTOP && !GetWindow(hwndParent)) hwndParent = HWND_DESKTOP;
  if (hwndOwner != 0 && hwndOwner != HWND_DESKTOP && !GetWindow(hwndOwner)) hwndOwner = 0;
  // Dialogs are top-level windows placed on the desktop.
  LONG ox = 0, oy = 0;
  if (hwndParent != HWND_DESKTOP) {
    POINTL p{0, 0};
    WinMapWindowPoints(hwndParent, HWND_DESKTOP, &p, 1);
    ox = p.x;
    oy = p.y;
  }
  auto w = NewWindow(HWND_DESKTOP, WKind::Dialog, "#dialog", t->pszTitle, t->flStyle, ox + px(t->x),
                     oy + py(t->y), px(t->cx), py(t->cy), hwndOwner, HWND_TOP, t->id);
  if (!w) return DID_ERROR;
  const HWND hwnd = w->hwnd;
  w->proc = proc;
  // A dialog procedure keeps its creation data in QWL_USER, as on a frame.
  w->words.assign(1, 0);
  w->cbWords = 4;
  w->fcf = t->flCreateFlags;
  if (t->flStyle & FS_DLGBORDER) w->fcf |= FCF_DLGBORDER;
  if (t->flStyle & FS_BORDER) w->fcf |= FCF_BORDER;
  if (t->flStyle & FS_SIZEBORDER) w->fcf |= FCF_SIZEBORDER;
  // Like the old dialogs, an owned one shuts out its owner's window only (the help window, say,
  // stays usable); one owned by the desktop shuts out the whole application.
  QWidget* ownerTop = nullptr;
  if (auto o = GetWindow(hwndOwner); o && o->widget) ownerTop = o->widget->window();
  auto* dw = new DialogWidget(ownerTop);
  Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint;
  if (w->fcf & FCF_TITLEBAR) f |= Qt::WindowTitleHint;
  if (w->fcf & FCF_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dw->setWindowFlags(f);
  dw->setWindowTitle(PlainTitle(w->text));
  dw->setWindowModality(ownerTop != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  w->widget = dw;
  dw->hwnd = hwnd;
  dw->setFont(DefaultFont());
  // Wholly on the work area, as every frame is placed: moved by the least that does it.
  LONG x = w->x, y = w->y;
  if (RECTL area{}; WinQueryDesktopWorkArea(hwnd, &area)) {
    x = std::max(std::min(x, area.xRight - w->cx), area.xLeft);
    y = std::min(std::max(y, area.yBottom), area.yTop - w->cy);
  }
  WinSetWindowPos(hwnd, HWND_TOP, x, y, w->cx, w->cy, SWP_MOVE | SWP_SIZE);
  HWND firstTab = 0;
  QString label;  // the static text before a field names it for screen readers
  for (std::size_t i = 0; i < t->cItems && t->items != nullptr; ++i) {
    const DLGTITEM& it = t->items[i];
    auto item = NewWindow(hwnd, KindOfClass(it.pszClass), it.pszClass, it.pszText, it.flStyle,
                          px(it.x), py(it.y), px(it.cx), py(it.cy), hwnd, HWND_BOTTOM, it.id);
    if (!item) continue;
    // Items go in template order: that is also the tab order.
    if (auto* sib = &w->children; !sib->empty() && sib->back() != item->hwnd) {
      std::erase(*sib, item->hwnd);
      sib->push_back(item->hwnd);
    }
    QWidget* qw = MakeControlWidget(item, dw);
    if (qw == nullptr) {
      WinDestroyWindow(item->hwnd);
      continue;
    }
    item->widget = qw;
    if (auto* h = dynamic_cast<HasHwnd*>(qw)) h->hwnd = item->hwnd;
    qw->setFont(DefaultFont());
    WinSetWindowPos(item->hwnd, 0, item->x, item->y, item->cx, item->cy, SWP_MOVE | SWP_SIZE);
    ApplyColors(item);
    if (item->kind == WKind::Static) {
      label = FromUtf8(it.pszText ? it.pszText : "").remove('~').trimmed();
      if (label.endsWith(':')) label.chop(1);
    } else if (item->kind == WKind::Entry || item->kind == WKind::Mle ||
               item->kind == WKind::List) {
      if (!label.isEmpty()) qw->setAccessibleName(label);
      label.clear();
    } else {
      label.clear();
    }
    WinShowWindow(item->hwnd, (it.flStyle & WS_VISIBLE) ? TRUE : FALSE);
    if (firstTab == 0 && (it.flStyle & WS_TABSTOP)) firstTab = item->hwnd;
  }
  const MRESULT focusSet = SendDirect(w, WM_INITDLG, MPFROMHWND(firstTab), MPFROMP(params));
  if (!GetWindow(hwnd)) return DID_ERROR;
  if (!w->dismissed) {
    WinShowWindow(hwnd, TRUE);
    if (!Offscreen()) {
      dw->raise();
      dw->activateWindow();
    }
    if (focusSet == FALSE && firstTab != 0) SetFocusTo(firstTab);
    if (Harness* harness = CurrentHarness()) harness->DialogShown(hwnd);
  }
  if (!w->dismissed) {
    QEventLoop loop;
    w->dlgLoop = &loop;
    EnterModal();
    loop.exec();
    LeaveModal();
    w->dlgLoop = nullptr;
  }
  const ULONG result = w->dlgResult;
  WinDestroyWindow(hwnd);
  KeyboardBack(before);
  return result;
}

// ----- message boxes -----------------------------------------------------------------------

struct BoxButton {
  const char* label;
  ULONG id;
  QMessageBox::ButtonRole role;
};

std::vector<BoxButton> ButtonsOf(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL:
      return {{"OK", MBID_OK, QMessageBox::AcceptRole},
              {"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    case MB_RETRYCANCEL:
      return {{"Retry", MBID_RETRY, QMessageBox::AcceptRole},
              {"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    case MB_ABORTRETRYIGNORE:
      return {{"Abort", MBID_ABORT, QMessageBox::RejectRole},
              {"Retry", MBID_RETRY, QMessageBox::AcceptRole},
              {"Ignore", MBID_IGNORE, QMessageBox::AcceptRole}};
    case MB_YESNO:
      return {{"Yes", MBID_YES, QMessageBox::YesRole}, {"No", MBID_NO, QMessageBox::NoRole}};
    case MB_YESNOCANCEL:
      return {{"Yes", MBID_YES, QMessageBox::YesRole},
              {"No", MBID_NO, QMessageBox::NoRole},
              {"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    case MB_CANCEL:
      return {{"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    case MB_ENTER:
      return {{"Enter", MBID_ENTER, QMessageBox::AcceptRole}};
    case MB_ENTERCANCEL:
      return {{"Enter", MBID_ENTER, QMessageBox::AcceptRole},
              {"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    default:
      return {{"OK", MBID_OK, QMessageBox::AcceptRole}};
  }
}

// The buttons of a style, labelled as the box shows them ("~" before a mnemonic).
std::vector<BoxButton> LabelledButtons(ULONG style) {
  auto buttons = ButtonsOf(style);
  for (BoxButton& b : buttons) {
    if (style & MB_SAVEDISCARD) {
      if (b.id == MBID_YES) b = {"~Save", MBID_YES, QMessageBox::AcceptRole};
      if (b.id == MBID_NO) b = {"~Discard", MBID_NO, QMessageBox::DestructiveRole};
    }
    if (style & MB_OVERWRITERELOAD) {
      if (b.id == MBID_YES) b = {"~Overwrite", MBID_YES, QMessageBox::DestructiveRole};
      if (b.id == MBID_NO) b = {"~Reload", MBID_NO, QMessageBox::ResetRole};
    }
    if (style & MB_SAVERUNSAVED) {
      if (b.id == MBID_YES) b = {"~Save", MBID_YES, QMessageBox::AcceptRole};
      if (b.id == MBID_NO) b = {"~Run Saved", MBID_NO, QMessageBox::AcceptRole};
    }
    if ((style & MB_SAVEASUTF8) && b.id == MBID_OK)
      b = {"Save as ~UTF-8", MBID_OK, QMessageBox::AcceptRole};
  }
  return buttons;
}

// Qt sizes a box by its text alone and leaves its title to the title bar, which cuts a long one
// ("Delet... ram?"): several boxes carry their message in the title. The box is made as wide as
// its title in the application's font, with room for the title bar's buttons, and as its text,
// as far as the screen allows; a text wider than that is wrapped at words.
void WidenBoxToShowAll(QMessageBox& box, const QString& caption) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (grid == nullptr || label == nullptr) return;
  // The widest Qt lets a box become before it breaks words anywhere (Qt 6's own limit).
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : ScreenCx();
  const int limit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
  const QMargins m = grid->contentsMargins();
  const bool icon = !box.iconPixmap().isNull();
  const int spacing = std::max(0, grid->horizontalSpacing());
  // Beside the text: the margins, the icon and the indent Qt puts after it.
  const int aside =
      m.left() + m.right() +
      (icon ? box.iconPixmap().deviceIndependentSize().toSize().width() + 7 + 2 * spacing
            : 15 + spacing);
  const int text = std::min(label->sizeHint().width(), limit - aside);
  grid->addItem(new QSpacerItem(text, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), icon ? 2 : 1);
  constexpr double kTitleFontRatio = 1.3;  // a title bar's font against the application's
  constexpr int kTitleButtons = 120;       // the title bar's icon and buttons
  const int title = static_cast<int>(std::ceil(
                        QFontMetrics(DefaultFont()).horizontalAdvance(caption) * kTitleFontRatio)) +
                    kTitleButtons;
  grid->addItem(new QSpacerItem(std::min(title, limit) - m.left() - m.right(), 0,
                                QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

ULONG ShowBox(MessageBoxRecord& r) {
  const auto buttons = LabelledButtons(r.style);
  r.buttons.clear();
  for (const auto& b : buttons) r.buttons.emplace_back(b.label);
  Harness* const harness = CurrentHarness();
  ULONG result;
  if (const std::optional<ULONG> answer =
          harness != nullptr ? harness->AnswerBox(r, buttons.front().id) : std::nullopt) {
    result = *answer;
  } else {
    QMessageBox box;
    box.setWindowTitle(PlainTitle(r.caption));
    // Texts of boxes name titles, files and program lines: never markup for Qt to render, nor
    // an image for it to load (which, from a fifo, would block for good).
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(r.text));
    box.setFont(DefaultFont());
    switch (r.style & 0x00F0) {
      case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
      case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
      case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
      case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
      default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    std::vector<QPushButton*> qbuttons;
    for (const auto& b : buttons) qbuttons.push_back(box.addButton(Mnemonic(b.label), b.role));
    const std::size_t def = (r.style & MB_DEFBUTTON3) ? 2 : (r.style & MB_DEFBUTTON2) ? 1 : 0;
    box.setDefaultButton(qbuttons[std::min(def, qbuttons.size() - 1)]);
    // Escape never discards anything.
    const bool noMeansNo = !(r.style & (MB_SAVEDISCARD | MB_OVERWRITERELOAD | MB_SAVERUNSAVED));
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].id == MBID_CANCEL ||
          (buttons[i].id == MBID_NO && buttons.size() == 2 && noMeansNo))
        box.setEscapeButton(qbuttons[i]);
    if (buttons.size() == 1) box.setEscapeButton(qbuttons[0]);
    WidenBoxToShowAll(box, QString::fromStdString(r.caption));
    if (harness != nullptr) {
      std::vector<std::pair<QPushButton*, ULONG>> answers;
      for (std::size_t i = 0; i < buttons.size(); ++i)
        answers.emplace_back(qbuttons[i], buttons[i].id);
      harness->BoxOpened(&box, answers);
    }
    const HWND before = FocusWindow();
    EnterModal();
    box.exec();
    LeaveModal();
    // The desktop would hand the keyboard to any window once the box has gone.
    KeyboardBack(before);
    if (harness != nullptr) harness->BoxClosed();
    result = MBID_ERROR;
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == qbuttons[i]) result = buttons[i].id;
  }
  r.answer = result;
  if (harness != nullptr) harness->BoxAnswered(r);
  return result;
}

bool IsPushButtonOf(HWND hwndDlg, HWND hwnd) {
  return OnGui<bool>(
      [&]() -> bool {
        auto w = GetWindow(hwnd);
        return w && w->kind == WKind::Button && w->parent == hwndDlg && w->widget &&
               w->widget->isEnabled() && w->widget->isVisible();
      },
      false);
}

HWND DefaultButtonOf(HWND hwndDlg) {
  return OnGui<HWND>(
      [&]() -> HWND {
        auto d = GetWindow(hwndDlg);
        if (!d) return 0;
        for (HWND h : d->children)
          if (auto c = GetWindow(h); c && (c->style & BS_DEFAULT) && IsPushButtonOf(hwndDlg, h))
            return h;
        return 0;
      },
      0);
}

}  // namespace

void QuitDialogLoop(void* loop) {
  if (loop != nullptr) static_cast<QEventLoop*>(loop)->quit();
}

}  // namespace devodid::pm

using namespace devodid::pm;

BOOL WinAddDlgTemplate(const DLGTEMPLATE* pTemplate) {
  if (pTemplate == nullptr) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        g_templates[pTemplate->id] = pTemplate;
        return TRUE;
      },
      FALSE);
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE /*hmod*/, ULONG idDlg,
                void* pCreateParams) {
  return OnGui<ULONG>(
      [&]() -> ULONG {
        auto it = g_templates.find(static_cast<USHORT>(idDlg));
        if (it == g_templates.end()) return DID_ERROR;
        return RunDialog(hwndParent, hwndOwner, pfnDlgProc, it->second, pCreateParams);
      },
      DID_ERROR);
}

ULONG WinDlgBoxIndirect(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                        const DLGTEMPLATE* pTemplate, void* pCreateParams) {
  if (pTemplate == nullptr) return DID_ERROR;
  return OnGui<ULONG>(
      [&]() -> ULONG {
        return RunDialog(hwndParent, hwndOwner, pfnDlgProc, pTemplate, pCreateParams);
      },
      DID_ERROR);
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwndDlg);
        if (!w || w->kind != WKind::Dialog) return FALSE;
        w->dlgResult = usResult;
        w->dismissed = true;
        if (w->widget) w->widget->hide();
        w->visible = false;
        QuitDialogLoop(w->dlgLoop);
        return TRUE;
      },
      FALSE);
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return FALSE;
    case WM_COMMAND:
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return 0;
    case WM_CLOSE:
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return 0;
    case WM_CHAR:
      if ((SHORT1FROMMP(mp1) & KC_CHAR) && SHORT1FROMMP(mp2) == 13 &&
          !(SHORT1FROMMP(mp1) & KC_KEYUP)) {
        // As on every desktop: the push button that has the focus, else the default button,
        // else DID_OK.
        const HWND focus = WinQueryFocus(HWND_DESKTOP);
        HWND pressed = IsPushButtonOf(hwndDlg, focus) ? focus : DefaultButtonOf(hwndDlg);
        if (pressed != 0) {
          WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(WinQueryWindowId(pressed)),
                     MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        } else {
          WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_OK),
                     MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        }
        return TRUE;
      }
      return PressMnemonic(hwndDlg, mp1, mp2);
    default:
      return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
  }
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, char* pchBuffer) {
  const HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    if (pchBuffer != nullptr && cchBufferMax > 0) *pchBuffer = '\0';
    return 0;
  }
  return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, const char* pszText) {
  const HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != 0 ? WinSetWindowText(item, pszText) : FALSE;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != 0 ? WinSendMsg(item, msg, mp1, mp2) : 0;
}

ULONG WinMessageBox(HWND /*hwndParent*/, HWND hwndOwner, const char* pszText,
                    const char* pszCaption, ULONG idWindow, ULONG flStyle) {
  MessageBoxRecord r{pszText != nullptr ? pszText : "",
                     pszCaption != nullptr ? pszCaption : "",
                     flStyle,
                     idWindow,
                     hwndOwner,
                     !IsGuiThread(),
                     MBID_ERROR,
                     {}};
  ULONG result = MBID_ERROR;
  if (!RunOnGui([&] { result = ShowBox(r); })) return MBID_ERROR;
  return result;
}
