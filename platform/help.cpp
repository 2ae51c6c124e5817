// The help manager: a library of panels, one help window per instance.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>

#include <charconv>
#include <map>

#include "platform/internal.h"

#ifndef DEVODID_DATADIR
#define DEVODID_DATADIR "/usr/local/share/devodid"
#endif
#ifndef DEVODID_DATA_FROM_BIN
#define DEVODID_DATA_FROM_BIN "../share/devodid"
#endif

namespace devodid::pm {

namespace {

std::vector<std::string> g_searchDirs;  // main thread only; empty: the usual places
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
    std::vector<std::string> dirs = g_searchDirs;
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

void Show(HelpData& h, USHORT id) {
  const Panel& p = h.panels.at(id);
  if (h.window == nullptr) {
    h.window = new QTextBrowser;
    h.window->setOpenExternalLinks(false);
    h.window->setFont(DefaultFont());
    h.window->resize(static_cast<int>(420 * ScaleX()), static_cast<int>(360 * ScaleY()));
  }
  h.window->setWindowTitle(QString::fromStdString(h.windowTitle));
  std::string md = p.body;
  const auto first = md.find_first_not_of(" \t\r\n");
  if (!p.title.empty() && (first == std::string::npos || md.compare(first, 2, "# ") != 0))
    md = "# " + p.title + "\n\n" + md;
  h.window->setMarkdown(QString::fromStdString(md));
  h.shown = id;
  h.window->show();
  if (!Offscreen()) {
    h.window->raise();
    h.window->activateWindow();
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
      Show(h, id);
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

void SetHelpDirectories(std::vector<std::string> dirs) {
  g_searchDirs = std::move(dirs);
}

}  // namespace devodid::pm
