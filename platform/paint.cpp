// Presentation spaces: drawing onto a window's retained image, from any thread.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <shared_mutex>

#include "platform/harness.h"
#include "platform/internal.h"

namespace devodid::pm {
namespace {

// What a space remembers between calls. The paint flag decides which call may end it: WinReleasePS
// refuses a paint space and WinEndPaint refuses the others. Shared ownership lets a call that has
// already looked the space up finish even if its handle is removed meanwhile.
struct PresSpace : Object {
  std::shared_ptr<Surface> surface;  // keeps the image alive until released
  HWND hwnd = 0;
  bool paint = false;  // from WinBeginPaint
  QRegion clip;        // Qt coordinates; empty: none
  std::mutex mutex;    // one thread draws at a time
  LONG color = CLR_DEFAULT;
  POINTL pos{0, 0};
  LONG marker = MARKSYM_DEFAULT;
  LONG direction = CHDIRN_DEFAULT;
  int fontPixels = 12;
};

std::shared_ptr<PresSpace> GetPS(HPS hps) {
  return Find<PresSpace>(hps, Kind::PS);
}

// Held shared by every call that reaches Qt through a presentation space (painting, fonts, the
// blit), so that the window system does not end under a drawing thread.
std::shared_mutex& DrawGate() {
  // Never deleted, so a thread still drawing while the process exits finds a live mutex.
  static auto* m = new std::shared_mutex;
  return *m;
}

// GpiQueryTextBox builds the same font by itself. Family, hint and size must stay alike in both,
// or measured boxes no longer fit the drawn text.
QFont PsFont(const PresSpace& ps) {
  QFont f("DejaVu Sans");
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(ps.fontPixels);
  return f;
}

// A frame: another thread's drawing is put on the screen this often at most.
constexpr qint64 kBlitMs = 16;

// Qt widgets belong to the GUI thread, so this must run there. update() only requests a repaint,
// and requests made before the event loop gets to them merge into one.
void Blit(HWND hwnd) {
  if (auto w = GetWindow(hwnd); w && w->widget) w->widget->update();
}

// The image is shown after drawing: the main thread blits it when it next looks. What another
// thread draws is blitted once a frame at most, however many calls it draws with, so that the
// main thread does not spend its time painting (and holding the image) while the thread draws.
void ScheduleBlit(const std::shared_ptr<Surface>& s) {
  // Only the call that turns the flag from false to true schedules a blit. While the flag stays
  // set, later drawing relies on that pending one.
  if (s->dirty.exchange(true)) return;
  const HWND hwnd = s->hwnd;
  if (IsGuiThread()) {
    Blit(hwnd);
    return;
  }
  Defer([hwnd, s] {
    // The age is taken when the deferred function runs, not when the drawing was done. A timer
    // that never started counts as a full frame, so the first blit goes at once; 5 ms after the
    // last one, the next waits 16 - 5 = 11 ms.
    const qint64 since = s->sinceBlit.isValid() ? s->sinceBlit.elapsed() : kBlitMs;
    if (since >= kBlitMs) {
      Blit(hwnd);
    } else if (auto w = GetWindow(hwnd); w && w->widget) {
      // The widget is the timer's context object, so Qt drops the call if the widget is destroyed
      // before the time is up.
      QTimer::singleShot(static_cast<int>(kBlitMs - since), w->widget.data(),
                         [hwnd] { Blit(hwnd); });
    }
  });
}

// f(ps, image) under the presentation space's lock and its surface's, then the blit; false for a
// presentation space that is gone. A surface without an image yet takes nothing.
template <class F>
bool OnImage(HPS hps, F&& f) {
  // The lock order is gate, presentation space, surface; another order elsewhere could deadlock.
  // The gate comes before the lookup and is held through ScheduleBlit, so EndPresentationSpaces
  // waits for the whole call.
  std::shared_lock gate(DrawGate());
  auto ps = GetPS(hps);
  if (!ps) return false;
  {
    std::lock_guard psLock(ps->mutex);
    std::lock_guard lock(ps->surface->mutex);
    QImage& img = ps->surface->image;
    // This still counts as success, but f does not run, so state that f would change, such as the
    // current position, stays as it was, and no blit is scheduled.
    if (img.isNull()) return true;
    f(*ps, img);
  }
  ScheduleBlit(ps->surface);
  return true;
}

// Opens a painter for this one call, inside both locks, so none stays active on the image between
// calls and pen, brush and font start from Qt's defaults each time. f also gets the image height,
// which it needs to turn bottom-up coordinates into rows.
template <class F>
bool Draw(HPS hps, F&& f) {
  return OnImage(hps, [&](PresSpace& ps, QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!ps.clip.isEmpty()) p.setClipRegion(ps.clip);
    f(ps, p, img.height());
  });
}

// A count never reads past the string's end.
LONG Bounded(const char* s, LONG count) {
  // A negative count would become a huge size_t here, so callers must refuse it first.
  return static_cast<LONG>(strnlen(s, static_cast<std::size_t>(count)));
}

// A point far below the window would wrap round in 32 bits: it stays far out instead.
QPoint ToQt(const POINTL& pt, int height) {
  // Row 0 is at the top in Qt, y 0 at the bottom here: in an image 100 high, y 0 becomes row 99
  // and y 99 becomes row 0.
  const std::int64_t y = std::int64_t{height} - 1 - pt.y;
  return QPoint(pt.x, static_cast<int>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)));
}

std::shared_ptr<PresSpace> NewPS(const std::shared_ptr<Window>& w, bool paint) {
  auto ps = std::make_shared<PresSpace>();
  ps->surface = w->surface;
  ps->hwnd = w->hwnd;
  ps->paint = paint;
  ps->fontPixels = DefaultFont().pixelSize();
  return ps;
}

}  // namespace
}  // namespace devodid::pm

using namespace devodid::pm;

HPS WinGetPS(HWND hwnd) {
  return OnGui<HPS>(
      [&]() -> HPS {
        auto w = GetWindow(hwnd);
        if (!w || !w->surface) return 0;
        const HPS hps = AddHandle(Kind::PS, NewPS(w, false));
        // The harness hears of a space only when a handle was really made, and WinReleasePS
        // reports its release. Paint spaces are reported on neither side, which keeps the two
        // reports in step.
        if (Harness* harness = CurrentHarness(); harness != nullptr && hps != 0)
          harness->PresentationSpaceGot();
        return hps;
      },
      0);
}

HPS WinGetOverlayPS(HWND hwnd) {
  return OnGui<HPS>(
      [&]() -> HPS {
        auto w = GetWindow(hwnd);
        if (!w || !w->surface) return 0;
        // The overlay is made on the first request and then reused, so what was drawn on it
        // survives the release of a presentation space.
        if (!w->overlay) {
          auto overlay = std::make_shared<Surface>();
          overlay->hwnd = w->hwnd;
          // A QImage with a zero side is null, and OnImage would drop all drawing on it, hence at
          // least one pel each way.
          overlay->image = QImage(std::max<LONG>(1, w->cx), std::max<LONG>(1, w->cy),
                                  QImage::Format_ARGB32_Premultiplied);
          overlay->image.fill(Qt::transparent);
          w->overlay = std::move(overlay);
        }
        auto ps = NewPS(w, false);
        // NewPS has put the window's own surface in; it is replaced before the handle exists, so
        // no other thread can draw on the wrong one.
        ps->surface = w->overlay;
        const HPS hps = AddHandle(Kind::PS, ps);
        if (Harness* harness = CurrentHarness(); harness != nullptr && hps != 0)
          harness->PresentationSpaceGot();
        return hps;
      },
      0);
}

BOOL GpiErase(HPS hps) {
  return OnImage(hps,
                 [](PresSpace&, QImage& img) {
                   // An image with an alpha channel, like the overlay, goes back to transparent so
                   // that it hides nothing; an opaque one gets the background colour. The fill
                   // covers the whole image and does not look at the clip region.
                   if (img.hasAlphaChannel())
                     img.fill(Qt::transparent);
                   else
                     img.fill(RgbOf(CLR_BACKGROUND));
                 })
             ? TRUE
             : FALSE;
}

BOOL WinReleasePS(HPS hps) {
  // Holding the gate to the end keeps EndPresentationSpaces from coming between the removal of the
  // handle and the report to the harness.
  std::shared_lock gate(DrawGate());
  auto ps = GetPS(hps);
  if (!ps || ps->paint) return FALSE;
  ScheduleBlit(ps->surface);
  RemoveHandle(hps);
  if (Harness* harness = CurrentHarness()) harness->PresentationSpaceReleased();
  return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS /*hps*/, RECTL* prclPaint) {
  return OnGui<HPS>(
      [&]() -> HPS {
        auto w = GetWindow(hwnd);
        if (!w || !w->surface) return 0;
        auto ps = NewPS(w, true);
        QRect r = w->invalid.boundingRect();
        ps->clip = w->invalid;
        // With nothing invalid, the reported rectangle is the whole window. That agrees with the
        // clip, which is then empty and restricts nothing.
        if (r.isEmpty()) r = QRect(0, 0, w->cx, w->cy);
        // Emptied at the start of painting rather than in WinEndPaint, so an area invalidated
        // while the painting goes on is kept for the next one.
        w->invalid = QRegion();
        // In a window 100 high, an invalid area with top 10 and height 20 is reported as yBottom
        // 70 and yTop 90. The right edge is left plus width because QRect::right() is one less
        // than that.
        if (prclPaint != nullptr)
          *prclPaint = RECTL{r.left(), w->cy - (r.top() + r.height()), r.left() + r.width(),
                             w->cy - r.top()};
        return AddHandle(Kind::PS, ps);
      },
      0);
}

BOOL WinEndPaint(HPS hps) {
  std::shared_lock gate(DrawGate());
  auto ps = GetPS(hps);
  if (!ps || !ps->paint) return FALSE;
  ScheduleBlit(ps->surface);
  RemoveHandle(hps);
  return TRUE;
}

// The rectangle is relative to the window itself, so it starts at 0,0 and its right and top are
// the width and height. On failure the caller's rectangle is left untouched.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prclDest) {
  if (prclDest == nullptr) return FALSE;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        if (hwnd == HWND_DESKTOP) {
          *prclDest = RECTL{0, 0, ScreenCx(), ScreenCy()};
          return TRUE;
        }
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        *prclDest = RECTL{0, 0, w->cx, w->cy};
        return TRUE;
      },
      FALSE);
}

namespace {
QRect QtRect(const RECTL& r, LONG cy) {
  // xRight and yTop lie just outside the rectangle: xLeft 5 with xRight 8 covers columns 5, 6 and
  // 7. With cy 100, yBottom 70 and yTop 90 give top 10 and height 20, the reverse of the
  // conversion in WinBeginPaint.
  return QRect(r.xLeft, cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom);
}
}  // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL /*fIncludeChildren*/) {
  RECTL r{};
  if (prcl != nullptr) r = *prcl;
  const bool all = prcl == nullptr;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        // A window without a surface has nothing to paint, so this is success and not an error.
        if (!w->surface) return TRUE;
        if (all) {
          InvalidateAll(w);
        } else {
          // Cut to the window first: a rectangle wholly outside it, or an empty one, adds nothing
          // and schedules no paint. Other rectangles add up in the region until WinBeginPaint
          // takes it.
          QRect q = QtRect(r, w->cy).intersected(QRect(0, 0, w->cx, w->cy));
          if (q.isEmpty()) return TRUE;
          w->invalid += q;
          SchedulePaint(hwnd);
        }
        return TRUE;
      },
      FALSE);
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL /*fIncludeClippedChildren*/) {
  RECTL r{};
  if (prcl != nullptr) r = *prcl;
  const bool all = prcl == nullptr;
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        // Unlike in WinInvalidateRect, no cut to the window is needed, since subtracting an area
        // outside the region changes nothing.
        if (all)
          w->invalid = QRegion();
        else
          w->invalid -= QtRect(r, w->cy);
        return TRUE;
      },
      FALSE);
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
  if (prcl == nullptr) return FALSE;
  const RECTL r = *prcl;
  // The rectangle is turned with the height of the image drawn on, not the window's. The colour
  // comes from the argument, so the space's current colour is neither used nor changed.
  return Draw(hps, [&](PresSpace&, QPainter& p,
                       int h) { p.fillRect(QtRect(r, h), QColor(RgbOf(lColor))); })
             ? TRUE
             : FALSE;
}

BOOL GpiSetColor(HPS hps, LONG lColor) {
  auto ps = GetPS(hps);
  if (!ps) return FALSE;
  std::lock_guard lock(ps->mutex);
  // The index is stored as given and becomes an RGB value only when something is drawn, so this
  // affects later calls alone.
  ps->color = lColor;
  return TRUE;
}

LONG GpiQueryColor(HPS hps) {
  auto ps = GetPS(hps);
  if (!ps) return -1;
  std::lock_guard lock(ps->mutex);
  return ps->color;
}

BOOL GpiMove(HPS hps, const POINTL* pptl) {
  auto ps = GetPS(hps);
  if (!ps || pptl == nullptr) return FALSE;
  std::lock_guard lock(ps->mutex);
  // Kept in bottom-up coordinates; each drawing call turns it with the height the image has at
  // that moment.
  ps->pos = *pptl;
  return TRUE;
}

LONG GpiLine(HPS hps, const POINTL* pptlEndPoint) {
  if (pptlEndPoint == nullptr) return GPI_ERROR;
  const POINTL end = *pptlEndPoint;
  return Draw(hps,
              [&](PresSpace& ps, QPainter& p, int h) {
                // Width 0 is Qt's cosmetic pen, one pel wide under any transformation.
                p.setPen(QPen(QColor(RgbOf(ps.color)), 0));
                p.drawLine(ToQt(ps.pos, h), ToQt(end, h));
                // The separate points make sure that both end pels are coloured, also for a line
                // of no length.
                p.drawPoint(ToQt(ps.pos, h));
                p.drawPoint(ToQt(end, h));
                // The end becomes the current position, so successive calls draw a connected line.
                ps.pos = end;
              })
             ? GPI_OK
             : GPI_ERROR;
}

BOOL GpiSetMarker(HPS hps, LONG lSymbol) {
  auto ps = GetPS(hps);
  if (!ps) return FALSE;
  std::lock_guard lock(ps->mutex);
  ps->marker = lSymbol;
  return TRUE;
}

LONG GpiMarker(HPS hps, const POINTL* pptlPoint) {
  if (pptlPoint == nullptr) return GPI_ERROR;
  const POINTL at = *pptlPoint;
  // Half the marker's size, growing with the display scale but never below 2: a scale of 1.5 gives
  // 4.5, rounded to 5, while 0.3 gives 1, raised to 2.
  const int r = std::max(2, static_cast<int>(std::lround(3.0 * ScaleY())));
  return Draw(hps,
              [&](PresSpace& ps, QPainter& p, int h) {
                const QColor c(RgbOf(ps.color));
                const QPoint o = ToQt(at, h);
                p.setPen(QPen(c, 0));
                p.setBrush(Qt::NoBrush);
                const QPolygon diamond({QPoint(o.x(), o.y() - r), QPoint(o.x() + r, o.y()),
                                        QPoint(o.x(), o.y() + r), QPoint(o.x() - r, o.y())});
                switch (ps.marker) {
                  case MARKSYM_BLANK:
                    break;
                  case MARKSYM_PLUS:
                    p.drawLine(o.x() - r, o.y(), o.x() + r, o.y());
                    p.drawLine(o.x(), o.y() - r, o.x(), o.y() + r);
                    break;
                  case MARKSYM_DIAMOND:
                    p.drawPolygon(diamond);
                    break;
                  case MARKSYM_SOLIDDIAMOND:
                    p.setBrush(c);
                    p.drawPolygon(diamond);
                    break;
                  case MARKSYM_SQUARE:
                    p.drawRect(o.x() - r, o.y() - r, 2 * r, 2 * r);
                    break;
                  case MARKSYM_SOLIDSQUARE:
                    // An outline of width 2 * r covers one more pel than that, because the pen
                    // adds its own. The filled square adds the 1 itself to match: 7 pels a side
                    // for r = 3.
                    p.fillRect(o.x() - r, o.y() - r, 2 * r + 1, 2 * r + 1, c);
                    break;
                  case MARKSYM_DOT:
                    p.fillRect(o.x() - 1, o.y() - 1, 2, 2, c);
                    break;
                  case MARKSYM_SMALLCIRCLE:
                    p.drawEllipse(o, r, r);
                    break;
                  default:  // the cross, also for the stars
                    p.drawLine(o.x() - r, o.y() - r, o.x() + r, o.y() + r);
                    p.drawLine(o.x() - r, o.y() + r, o.x() + r, o.y() - r);
                    break;
                }
                // Reached for each symbol, so even a blank marker moves the current position.
                ps.pos = at;
              })
             ? GPI_OK
             : GPI_ERROR;
}

LONG GpiSetPels(HPS hps, LONG count, const POINTL* aptlPoints) {
  if (aptlPoints == nullptr || count < 0) return GPI_ERROR;
  // No points is success before the handle is looked at, so a stale handle is not noticed here.
  if (count == 0) return GPI_OK;
  auto set = [count, aptlPoints](PresSpace& ps, QImage& img) {
    // Straight into the rows: the checks that QImage::setPixel makes for every pel (format,
    // sharing, bounds) are made once here.
    const auto rgb = static_cast<quint32>(RgbOf(ps.color));
    // The cast needs an image of 32 bits a pel; a surface in another format would need another way
    // of writing. The non-const bits() also gives the image its own copy of the data if it is
    // shared, once for the whole batch.
    auto* bits = reinterpret_cast<quint32*>(img.bits());
    const auto stride = static_cast<std::ptrdiff_t>(img.bytesPerLine() / sizeof(quint32));
    const QRect r = ps.clip.isEmpty() ? img.rect() : ps.clip.boundingRect() & img.rect();
    // A region of one rectangle equals its bounding box, so the range test in the loop is enough.
    // Only a region of several rectangles has gaps that need the slower contains() for each point.
    const bool oneRect = ps.clip.rectCount() <= 1;
    // In 64 bits: a point far out must not wrap round into the image.
    const std::int64_t left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    const std::int64_t flip = img.height() - 1;
    for (LONG i = 0; i < count; ++i) {
      // QRect's right and bottom are the last column and row inside, so only values beyond them
      // are skipped. Points outside are passed over silently and do not make the call fail.
      const std::int64_t qx = aptlPoints[i].x, qy = flip - aptlPoints[i].y;
      if (qx < left || qx > right || qy < top || qy > bottom) continue;
      if (!oneRect && !ps.clip.contains(QPoint(static_cast<int>(qx), static_cast<int>(qy))))
        continue;
      bits[qy * stride + qx] = rgb;
    }
  };
  return OnImage(hps, set) ? GPI_OK : GPI_ERROR;
}

LONG GpiSetPel(HPS hps, const POINTL* pptlPoint) {
  if (pptlPoint == nullptr) return GPI_ERROR;
  return GpiSetPels(hps, 1, pptlPoint);
}

LONG GpiQueryPel(HPS hps, const POINTL* pptlPoint) {
  auto ps = GetPS(hps);
  if (!ps || pptlPoint == nullptr) return -1;
  std::lock_guard lock(ps->surface->mutex);
  QImage& img = ps->surface->image;
  const QPoint q = ToQt(*pptlPoint, img.height());
  if (!img.rect().contains(q)) return -1;
  // Dropping the alpha byte keeps a colour within 0 to 0xFFFFFF, so it cannot be mistaken for the
  // error value -1.
  return static_cast<LONG>(img.pixel(q) & 0xFFFFFF);
}

LONG GpiQueryRGBColor(HPS hps, ULONG /*flOptions*/, LONG lColorIndex) {
  if (!GetPS(hps)) return -1;
  // The handle is only checked for being live. The result has the same 24-bit form as that of
  // GpiQueryPel, so the two can be compared.
  return static_cast<LONG>(RgbOf(lColorIndex) & 0xFFFFFF);
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptlStart, LONG lCount, const char* pchString) {
  if (pptlStart == nullptr || pchString == nullptr || lCount < 0) return GPI_ERROR;
  const QString text = FromUtf8(pchString, Bounded(pchString, lCount));
  const POINTL start = *pptlStart;
  return Draw(hps,
              [&](PresSpace& ps, QPainter& p, int h) {
                const QFont f = PsFont(ps);
                p.setFont(f);
                p.setPen(QColor(RgbOf(ps.color)));
                const QFontMetrics fm(f);
                // One more than the row ToQt would give: at height 100 and start.y 10 the baseline
                // is 90, the lower edge of row 89.
                const int baseline = h - start.y;
                if (ps.direction == CHDIRN_RIGHTLEFT) {
                  // Each character goes left of the one before: the first ends up rightmost.
                  int x = start.x;
                  // Code points rather than QChars, so a character stored as a surrogate pair
                  // stays whole. From x 100 with advances 7 and 5, the first is drawn at 93 and
                  // the second at 88, where the position ends.
                  for (const uint cp : text.toUcs4()) {
                    const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
                    x -= fm.horizontalAdvance(ch);
                    p.drawText(QPoint(x, baseline), ch);
                  }
                  ps.pos = POINTL{x, start.y};
                } else {
                  p.drawText(QPoint(start.x, baseline), text);
                  // The position moves to the end of the text, so a following GpiCharString
                  // continues there.
                  ps.pos = POINTL{start.x + fm.horizontalAdvance(text), start.y};
                }
              })
             ? GPI_OK
             : GPI_ERROR;
}

LONG GpiCharString(HPS hps, LONG lCount, const char* pchString) {
  auto ps = GetPS(hps);
  if (!ps) return GPI_ERROR;
  POINTL at;
  {
    // The lock must be gone before GpiCharStringAt, which takes the same non-recursive mutex and
    // would deadlock.
    std::lock_guard lock(ps->mutex);
    at = ps->pos;
  }
  return GpiCharStringAt(hps, &at, lCount, pchString);
}

BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox) {
  auto ps = GetPS(hps);
  if (!ps || psizfxBox == nullptr || psizfxBox->cy < 0) return FALSE;
  // The height is fixed point with 16 fraction bits: 786432 is 12 pels, and a fraction is cut off.
  // Anything under one pel selects the default font's size.
  const int pels = static_cast<int>(psizfxBox->cy >> 16);
  std::lock_guard lock(ps->mutex);
  ps->fontPixels = pels > 0 ? pels : DefaultFont().pixelSize();
  return TRUE;
}

BOOL GpiSetCharDirection(HPS hps, LONG lDirection) {
  auto ps = GetPS(hps);
  if (!ps || lDirection < CHDIRN_DEFAULT || lDirection > CHDIRN_BOTTOMTOP) return FALSE;
  std::lock_guard lock(ps->mutex);
  // Only CHDIRN_RIGHTLEFT has a branch of its own in GpiCharStringAt; the other accepted values
  // draw left to right.
  ps->direction = lDirection;
  return TRUE;
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, const char* pchString, LONG lCount2,
                     POINTL* aptlPoints) {
  std::shared_lock gate(DrawGate());
  auto ps = GetPS(hps);
  if (!ps || pchString == nullptr || aptlPoints == nullptr || lCount1 < 0 || lCount2 < 0)
    return FALSE;
  int pixels;
  {
    std::lock_guard lock(ps->mutex);
    pixels = ps->fontPixels;
  }
  QFont f("DejaVu Sans");
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixels);
  const QFontMetrics fm(f);
  const LONG w = fm.horizontalAdvance(FromUtf8(pchString, Bounded(pchString, lCount1)));
  const LONG up = fm.ascent(), down = -fm.descent();
  // The points are relative to the start of the text on its baseline, with y upwards, so the
  // descent is negative. Ascent 11, descent 3 and width 40 give (0,11), (0,-3), (40,11), (40,-3)
  // and (40,0), the last being where following text would start.
  const POINTL box[TXTBOX_COUNT] = {{0, up}, {0, down}, {w, up}, {w, down}, {w, 0}};
  // A short array receives just the first points, and entries beyond the last point are left
  // untouched.
  for (LONG i = 0; i < std::min<LONG>(lCount2, TXTBOX_COUNT); ++i) aptlPoints[i] = box[i];
  return TRUE;
}

namespace devodid::pm {
void EndPresentationSpaces() {
  // Taken exclusively, this waits until the calls that hold the gate have finished; later ones
  // find no handle and fail. A thread that already holds the gate must not come here, or it would
  // wait for itself.
  std::unique_lock gate(DrawGate());
  RemoveHandles(Kind::PS);
  if (Harness* harness = CurrentHarness()) harness->PresentationSpacesEnded();
}

}  // namespace devodid::pm
