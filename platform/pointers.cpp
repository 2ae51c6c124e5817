// Pointers: the system's, those loaded from resources, and the one the desktop shows.
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <map>

#include "platform/internal.h"

namespace devodid::pm {
namespace {
// Keeps mouse pointers behind handles and shows the chosen one as the application's override
// cursor. Loading or querying looks in a map first, so a resource id or system index keeps one
// handle until DestroyPointers runs. WinSetPointer takes such a handle, notes it in g_pointer and
// changes what is on screen. The maps and g_pointer have no lock: the Win calls reach them through
// OnGui, while DestroyPointers and CurrentPointer rely on their caller being on that thread.
struct Pointer : Object {
  QCursor cursor;
  // Loaded pointers keep 0 here; system ones hold the index they were queried with, by which
  // WinSetPointer knows the arrow.
  LONG sys = 0;
};
std::map<LONG, HPOINTER> g_sysPointers;
std::map<ULONG, HPOINTER> g_loadedPointers;
HPOINTER g_pointer = 0;
}  // namespace

void DestroyPointers() {
  for (auto& [k, h] : g_sysPointers) RemoveHandle(h);
  for (auto& [k, h] : g_loadedPointers) RemoveHandle(h);
  g_sysPointers.clear();
  g_loadedPointers.clear();
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  g_pointer = 0;
}

HPOINTER CurrentPointer() {
  return g_pointer;
}
}  // namespace devodid::pm

using namespace devodid::pm;

HPOINTER WinLoadPointer(HWND /*hwndDesktop*/, HMODULE /*hmod*/, ULONG idres) {
  return OnGui<HPOINTER>(
      [&]() -> HPOINTER {
        if (auto it = g_loadedPointers.find(idres); it != g_loadedPointers.end()) return it->second;
        QPixmap pm = ResourceImage("pointers", idres);
        if (pm.isNull()) {
          // A plain stand-in: a small graph sheet with a cross on it.
          QImage img(32, 32, QImage::Format_ARGB32);
          // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
          img.fill(Qt::transparent);
          QPainter p(&img);
          p.setPen(QColor(RgbOf(CLR_BLACK)));
          p.setBrush(QColor(RgbOf(CLR_DARKGREEN)));
          p.drawRect(4, 4, 24, 20);
          p.setPen(QColor(RgbOf(CLR_YELLOW)));
          p.drawLine(16, 6, 16, 22);
          p.drawLine(6, 14, 26, 14);
          // The painter must let go of the image before it is turned into a pixmap.
          p.end();
          pm = QPixmap::fromImage(img);
        }
        auto ptr = std::make_shared<Pointer>();
        ptr->cursor = QCursor(pm, pm.width() / 2, pm.height() / 2);
        HPOINTER h = AddHandle(Kind::Pointer, ptr);
        g_loadedPointers[idres] = h;
        return h;
      },
      0);
}

HPOINTER WinQuerySysPointer(HWND /*hwndDesktop*/, LONG iptr, BOOL /*fLoad*/) {
  return OnGui<HPOINTER>(
      [&]() -> HPOINTER {
        if (auto it = g_sysPointers.find(iptr); it != g_sysPointers.end()) return it->second;
        Qt::CursorShape shape;
        switch (iptr) {
          case SPTR_ARROW:
            shape = Qt::ArrowCursor;
            break;
          case SPTR_TEXT:
            shape = Qt::IBeamCursor;
            break;
          case SPTR_WAIT:
            shape = Qt::WaitCursor;
            break;
          case SPTR_SIZE:
          // Both indexes show the same shape but get separate handles, as the map is keyed by
          // index.
          case SPTR_MOVE:
            shape = Qt::SizeAllCursor;
            break;
          case SPTR_ILLEGAL:
            shape = Qt::ForbiddenCursor;
            break;
          default:
            // An unknown index gets no handle and leaves nothing in the map.
            return 0;
        }
        auto ptr = std::make_shared<Pointer>();
        ptr->cursor = QCursor(shape);
        ptr->sys = iptr;
        HPOINTER h = AddHandle(Kind::Pointer, ptr);
        g_sysPointers[iptr] = h;
        return h;
      },
      0);
}

BOOL WinSetPointer(HWND /*hwndDesktop*/, HPOINTER hptrNew) {
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto p = Find<Pointer>(hptrNew, Kind::Pointer);
        if (!p) return FALSE;
        g_pointer = hptrNew;
        if (p->sys == SPTR_ARROW) {
          // The arrow means no override: once the stack is empty, the widgets' own cursors show
          // again.
          while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
        } else if (QGuiApplication::overrideCursor() != nullptr) {
          // Replacing the top entry instead of pushing another keeps repeated calls from deepening
          // the stack.
          QGuiApplication::changeOverrideCursor(p->cursor);
        } else {
          QGuiApplication::setOverrideCursor(p->cursor);
        }
        return TRUE;
      },
      FALSE);
}

HPOINTER WinQueryPointer(HWND /*hwndDesktop*/) {
  return OnGui<HPOINTER>([&]() -> HPOINTER { return g_pointer; }, 0);
}

BOOL WinDestroyPointer(HPOINTER hptr) {
  // Loaded and system pointers are shared and live until the window system ends.
  return FindHandle(hptr, Kind::Pointer) ? TRUE : FALSE;
}
