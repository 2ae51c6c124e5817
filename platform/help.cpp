// The help manager: a library of panels, one help window per instance.
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/harness.h"
#include "platform/internal.h"

#ifndef DEVODID_DATADIR
#define DEVODID_DATADIR "/usr/local/share/devodid"
#endif
#ifndef DEVODID_DATA_FROM_BIN
#define DEVODID_DATA_FROM_BIN "../share/devodid"
#endif

namespace devodid::pm {

namespace {

std::vector<HWND> g_instances;

// The library: lines before the first panel are comments; "@panel <id> <title>" begins a panel
// whose body (Markdown) runs to the next such line or the end.
ULONG ParseLibrary(const QByteArray& data, std::map<USHORT, Panel>* panels) {
  Panel* current = nullptr;
  std::size_t start = 0;
  const std::string text = data.toStdString();
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.rfind("@panel", 0) == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      std::size_t p = 6;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      unsigned id = 0;
      const auto [ptr, ec] = std::from_chars(line.data() + p, line.data() + line.size(), id);
      if (ec != std::errc() || id == 0 || id > 0xFFFF) return HMERR_INVALID_LIB_FILE;
      p = static_cast<std::size_t>(ptr - line.data());
      if (p < line.size() && line[p] != ' ' && line[p] != '\t') return HMERR_INVALID_LIB_FILE;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (panels->count(static_cast<USHORT>(id)) != 0) return HMERR_INVALID_LIB_FILE;
      current = &(*panels)[static_cast<USHORT>(id)];
      current->title = line.substr(p);
      continue;
    }
    if (current != nullptr) {
      current->body += line;
      current->body += '\n';
    }
    if (end == text.size()) break;
  }
  return HMERR_NO_ERROR;
}

ULONG LoadLibrary(const std::string& name, std::map<USHORT, Panel>* panels) {
  std::vector<std::string> candidates;
  if (name.find('/') != std::string::npos) {
    candidates.push_back(name);
  } else {
    Harness* const harness = CurrentHarness();
    std::vector<std::string> dirs;
    if (harness != nullptr) dirs = harness->HelpDirectories();
    if (dirs.empty()) {
      const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
      dirs.push_back(exeDir);
      dirs.push_back(exeDir + "/" DEVODID_DATA_FROM_BIN);
      dirs.push_back(DEVODID_DATADIR);
    }
    for (const auto& d : dirs) candidates.push_back(d + "/" + name);
  }
  for (const auto& path : candidates) {
    QFile f(QString::fromStdString(path));
    if (!f.exists()) continue;
    if (!f.open(QIODevice::ReadOnly)) return HMERR_OPEN_LIB_FILE;
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return HMERR_READ_LIB_FILE;
    return ParseLibrary(data, panels);
  }
  return HMERR_OPEN_LIB_FILE;
}

// The panel's Markdown, headed by its title unless the text has its own heading.
QString PanelMarkdown(const Panel& p) {
  std::string md = p.body;
  const auto first = md.find_first_not_of(" \t\r\n");
  if (!p.title.empty() && (first == std::string::npos || md.compare(first, 2, "# ") != 0))
    md = "# " + p.title + "\n\n" + md;
  return QString::fromStdString(md);
}

// At least this many average characters of the help font in a line, where the screen allows:
// narrower, the cells of the panels' tables break inside their words.
constexpr int kMinimumColumns = 60;
// Space between the help window and the window it stands beside.
constexpr int kGap = 8;

// The help window: Escape puts it away, as it does a dialog.
class HelpWindow : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      hide();
      // Back to the window whose Help was asked for, not wherever the desktop would put it.
      KeyboardBack(FocusWindow());
      return;
    }
    QStackedWidget::keyPressEvent(e);
  }
};

// The frame of a shown top-level window on the screen, decorations included; null if none.
QRect FrameOnScreen(HWND hwnd) {
  if (HWND top = TopLevelOf(hwnd))
    if (auto t = GetWindow(top);
        t && t->widget && t->widget->isVisible() && !t->widget->isMinimized())
      return t->widget->frameGeometry();
  return QRect();
}

// Beside the window that asked for help, inside the work area: on a side where the help window
// fits, so that what the user asked about stays in view; else against the side with more room,
// covering as little of that window as it can. On the first placement the window also gets its
// size, narrowed to fit beside the asker as far as a readable width allows; later it keeps the
// size the user gave it.
void PlaceHelpWindow(HelpData& h, HWND asker, bool sized) {
  QWidget* b = h.window;
  const QRect area = WorkArea();
  const QRect beside = FrameOnScreen(asker);
  // The desktop's decorations: a window not yet shown has none, so take the asker's.
  int frameW = b->frameGeometry().width() - b->width();
  int frameH = b->frameGeometry().height() - b->height();
  if (!b->isVisible() && !beside.isNull())
    if (QWidget* top = WidgetOf(TopLevelOf(asker))) {
      frameW = beside.width() - top->width();
      frameH = beside.height() - top->height();
    }
  const int widest = std::max(1, area.width() - frameW);
  const int minWidth =
      std::min(QFontMetrics(DefaultFont()).averageCharWidth() * kMinimumColumns, widest);
  int w = sized ? b->width() : static_cast<int>(420 * ScaleX());
  w = std::clamp(w, minWidth, widest);
  const int hgt = std::clamp(sized ? b->height() : static_cast<int>(360 * ScaleY()), 1,
                             std::max(1, area.height() - frameH));
  int x = area.right() - w - frameW + 1;
  if (!beside.isNull()) {
    const int right = area.right() - beside.right() - kGap - frameW;
    const int left = beside.left() - area.left() - kGap - frameW;
    if (!sized && std::max(right, left) < w) w = std::max(minWidth, std::max(right, left));
    if (right >= w)
      x = beside.right() + 1 + kGap;
    else if (left >= w)
      x = beside.left() - kGap - frameW - w;
    else
      x = right >= left ? area.right() - w - frameW + 1 : area.left();
  }
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() - w - frameW + 1));
  int y = beside.isNull() ? area.top() : beside.top();
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - hgt - frameH + 1));
  b->resize(w, hgt);
  b->move(x, y);
}

void MakeWindow(HelpData& h) {
  if (h.window != nullptr) return;
  h.window = new HelpWindow;
  h.window->setFont(DefaultFont());
  h.window->setWindowTitle(QString::fromStdString(h.windowTitle));
  // Sized now, so that panels prepared before the first show are laid out at that width.
  PlaceHelpWindow(h, h.notify, false);
}

// Each panel has a browser of its own, made at the panel's first show (nothing is laid out
// while the application starts, so that no window waits for it) and kept, so that showing a
// panel again is only bringing its browser to the front. The Markdown goes into a document that no
// browser shows yet: shown, a document is laid out again after every piece of the panel that goes
// in, which for the long tables took many seconds.
QTextBrowser* PanelBrowser(HelpData& h, USHORT id) {
  if (auto it = h.browsers.find(id); it != h.browsers.end() && it->second) return it->second;
  MakeWindow(h);
  auto* browser = new QTextBrowser;
  browser->setOpenExternalLinks(false);
  browser->setFont(DefaultFont());
  // Always there, the scroll bar leaves the text one width: a panel is laid out once, not again
  // when it turns out to need the bar.
  browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* doc = new QTextDocument(browser);
  doc->setDefaultFont(DefaultFont());
  doc->setUndoRedoEnabled(false);
  doc->setMarkdown(PanelMarkdown(h.panels.at(id)));
  browser->setDocument(doc);
  h.window->addWidget(browser);
  h.browsers[id] = browser;
  return browser;
}

void Show(HelpData& h, USHORT id, HWND asker) {
  QTextBrowser* browser = PanelBrowser(h, id);
  h.window->setCurrentWidget(browser);
  h.shown = id;
  if (asker == 0) asker = h.notify;
  // Placed against the asking window as it stands now: the window may have been made while the
  // application started, before that window was shown. Later it keeps the place the user gave
  // it, unless it covers the window that asks.
  QWidget* b = h.window;
  if (!h.placed) {
    PlaceHelpWindow(h, asker, false);
  } else if (b->isVisible() && !b->isMinimized() &&
             b->frameGeometry().intersects(FrameOnScreen(asker))) {
    PlaceHelpWindow(h, asker, true);
  }
  h.placed = true;
  // Minimised, it comes back as it was.
  if (b->isMinimized()) b->setWindowState(b->windowState() & ~Qt::WindowMinimized);
  b->show();
  if (!Offscreen()) {
    b->raise();
    b->activateWindow();
  }
}

}  // namespace

MRESULT HelpProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HelpData& h = *w->help;
  switch (msg) {
    case HM_DISPLAY_HELP: {
      USHORT id = 0;
      if (mp2 == HM_PANELNAME) {
        id = 0;
      } else if (mp1 != 0 && mp1 < 0x10000) {
        id = static_cast<USHORT>(mp1);  // the id itself
      } else if (mp1 != 0) {
        id = *static_cast<const USHORT*>(PVOIDFROMMP(mp1));
      }
      ULONG error = HMERR_NO_ERROR;
      if (h.loadError != HMERR_NO_ERROR)
        error = h.loadError;
      else if (h.panels.count(id) == 0)
        error = HMERR_INDEX_NOT_FOUND;
      if (error != HMERR_NO_ERROR) {
        if (h.notify != 0) WinPostMsg(h.notify, HM_ERROR, MPFROMLONG(error), 0);
        return MRFROMLONG(error);
      }
      Show(h, id, SendingWindow());
      return 0;
    }
    case HM_DISMISS_WINDOW:
      if (h.window) h.window->hide();
      h.shown = 0;
      return TRUE;
    case WM_DESTROY:
      delete h.window.data();
      std::erase(g_instances, w->hwnd);
      return 0;
    default:
      return 0;
  }
}

void HideHelpWindows() {
  for (HWND hwnd : std::vector<HWND>(g_instances))
    if (auto w = GetWindow(hwnd); w && w->help && w->help->window) w->help->window->hide();
}

}  // namespace devodid::pm

using namespace devodid::pm;

HWND WinCreateHelpInstance(HAB hab, HELPINIT* init) {
  if (init == nullptr || !FindHandle(hab, Kind::Anchor)) return 0;
  return OnGui<HWND>(
      [&]() -> HWND {
        auto w = NewWindow(HWND_OBJECT, WKind::Object, "#help", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0);
        if (!w) return 0;
        w->help = std::make_shared<HelpData>();
        HelpData& h = *w->help;
        h.windowTitle = init->pszHelpWindowTitle != nullptr ? init->pszHelpWindowTitle : "Help";
        h.notify = RunningWindow();
        h.loadError = LoadLibrary(
            init->pszHelpLibraryName != nullptr ? init->pszHelpLibraryName : "", &h.panels);
        init->ulReturnCode = h.loadError;
        g_instances.push_back(w->hwnd);
        return w->hwnd;
      },
      0);
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwndHelpInstance);
        if (!w || !w->help) return FALSE;
        return WinDestroyWindow(hwndHelpInstance);
      },
      FALSE);
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwndHelpInstance);
        if (!w || !w->help) return FALSE;
        w->help->notify = hwndApp;
        return TRUE;
      },
      FALSE);
}

namespace devodid::pm {

const std::vector<HWND>& HelpInstances() {
  return g_instances;
}

}  // namespace devodid::pm
