// Screen metrics, the palette, fonts, presentation parameters and text conversion.
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/harness.h"
#include "platform/internal.h"
#include "platform/os/utf8.h"

namespace devodid::pm {

namespace {
// Empty when there is no harness or the harness names no size. The size queries ask this first, so
// a chosen size wins over the real screen's.
std::optional<std::pair<LONG, LONG>> ChosenScreen() {
  Harness* const harness = CurrentHarness();
  return harness != nullptr ? harness->ScreenSize() : std::nullopt;
}
}  // namespace

LONG ScreenCx() {
  if (const auto chosen = ChosenScreen()) return chosen->first;
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().width();
  return 640;
}

LONG ScreenCy() {
  if (const auto chosen = ChosenScreen()) return chosen->second;
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().height();
  return 480;
}

// The available area is cut to the reported screen; an empty cut would leave no room to place a
// window, so the whole screen is returned then.
QRect WorkArea() {
  const QRect screen(ScreenOrigin(), QSize(ScreenCx(), ScreenCy()));
  if (ChosenScreen()) return screen;
  if (auto* s = QGuiApplication::primaryScreen()) {
    const QRect avail = s->availableGeometry() & screen;
    if (!avail.isEmpty()) return avail;
  }
  return screen;
}

bool Offscreen() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// The harness may leave the question open, and then the platform's name decides. The prefix test
// also takes in names such as "wayland-egl".
bool DesktopPlacesWindows() {
  if (Harness* const harness = CurrentHarness())
    if (const std::optional<bool> places = harness->DesktopPlacesWindows()) return *places;
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Desktop coordinates start at the bottom left of the primary screen.
QPoint ScreenOrigin() {
  if (auto* s = QGuiApplication::primaryScreen()) return s->geometry().topLeft();
  return QPoint(0, 0);
}

double ScaleX() {
  return static_cast<double>(ScreenCx()) / 640.0;
}

double ScaleY() {
  return static_cast<double>(ScreenCy()) / 480.0;
}

// Text grows with the screen, but never faster than the narrower of the two scales: buttons get
// their widths from the screen's width, so on a portrait screen a font that followed the height
// would overflow them.
double FontScale() {
  // 1920 x 1080 gives min(3.0, 2.25) = 2.25; turned to 1080 x 1920 it gives min(1.6875, 4.0) =
  // 1.6875.
  return std::min(ScaleX(), ScaleY());
}

// CLR_DEFAULT is black here whatever it is used for, so a caller that wants another default
// background must test for it before calling.
QRgb RgbOf(LONG clr) {
  switch (clr) {
    case CLR_WHITE:
    case CLR_BACKGROUND:
    case CLR_FALSE:
      return qRgb(255, 255, 255);
    case CLR_BLACK:
    case CLR_DEFAULT:
    case CLR_NEUTRAL:
    case CLR_TRUE:
      return qRgb(0, 0, 0);
    case CLR_BLUE:
      return qRgb(0, 0, 255);
    case CLR_RED:
      return qRgb(255, 0, 0);
    case CLR_PINK:
      return qRgb(255, 0, 255);
    case CLR_GREEN:
      return qRgb(0, 255, 0);
    case CLR_CYAN:
      return qRgb(0, 255, 255);
    case CLR_YELLOW:
      return qRgb(255, 255, 0);
    case CLR_DARKGRAY:
      return qRgb(128, 128, 128);
    case CLR_DARKBLUE:
      return qRgb(0, 0, 128);
    case CLR_DARKRED:
      return qRgb(128, 0, 0);
    case CLR_DARKPINK:
      return qRgb(128, 0, 128);
    case CLR_DARKGREEN:
      return qRgb(0, 128, 0);
    case CLR_DARKCYAN:
      return qRgb(0, 128, 128);
    case CLR_BROWN:
      return qRgb(128, 128, 0);
    case CLR_PALEGRAY:
      return qRgb(204, 204, 204);
    default:
      return qRgb(0, 0, 0);
  }
}

QFont DefaultFont() {
  QFont f("DejaVu Sans");
  f.setStyleHint(QFont::SansSerif);
  // The size is set in pixels because FontScale has already fitted it to the screen: at a scale of
  // 2.25, 10 becomes 22.5 and rounds to 23.
  f.setPixelSize(std::max(8, static_cast<int>(std::lround(10.0 * FontScale()))));
  return f;
}

// Splits at the first dot, so "8.Helv" is size 8 of face "Helv", 18 pixels at a scale of 2.25. A
// name without a dot is all face and keeps size 10.
QFont FontFromName(const std::string& name) {
  const auto dot = name.find('.');
  int points = 10;
  std::string face = name;
  if (dot != std::string::npos) {
    points = std::atoi(name.substr(0, dot).c_str());
    face = name.substr(dot + 1);
  }
  // atoi gives 0 for text that is not a number, so ".Helv" also ends up at size 10.
  if (points <= 0 || points > 200) points = 10;
  QString lower = QString::fromStdString(face).toLower();
  QFont f;
  // The face is matched by parts of its lower-case name, so "Courier New" is monospaced; a face
  // that matches nothing, an empty one included, becomes sans serif.
  if (lower.contains("courier") || lower.contains("mono")) {
    f = QFont("DejaVu Sans Mono");
    f.setStyleHint(QFont::Monospace);
  } else if (lower.contains("tms") || lower.contains("roman") || lower.contains("times")) {
    f = QFont("DejaVu Serif");
    f.setStyleHint(QFont::Serif);
  } else {
    f = QFont("DejaVu Sans");  // Helv, Helvetica, System Proportional
    f.setStyleHint(QFont::SansSerif);
  }
  f.setPixelSize(std::max(6, static_cast<int>(std::lround(points * FontScale()))));
  return f;
}

QString FromUtf8(const char* text, LONG len) {
  if (text == nullptr) return QString();
  return QString::fromUtf8(text, len < 0 ? -1 : len);
}

// Pairs are taken from the left, so "~~~A" becomes "~&A". A literal "&" is doubled because Qt
// would take a single one as the mnemonic mark: "R&D ~List" becomes "R&&D &List".
QString Mnemonic(const std::string& text) {
  QString out;
  const QString in = QString::fromStdString(text);
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    if (c == '&') {
      out += "&&";
    } else if (c == '~' && i + 1 < in.size() && in[i + 1] == '~') {
      out += '~';  // "~~" is the character itself
      ++i;
    } else if (c == '~') {
      out += '&';
    } else {
      out += c;
    }
  }
  return out;
}

QString PlainTitle(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void CopyOut(const std::string& text, LONG cchBufferMax, char* buf, LONG* written) {
  *written = 0;
  if (buf == nullptr || cchBufferMax <= 0) return;
  // One byte is kept for the terminator, so a buffer of 1 gets only the zero. The count handed
  // back leaves the terminator out.
  const std::size_t n =
      BoundaryAtOrBefore(text, std::min<std::size_t>(text.size(), cchBufferMax - 1));
  text.copy(buf, n);
  buf[n] = '\0';
  *written = static_cast<LONG>(n);
}

}  // namespace devodid::pm

using namespace devodid::pm;

// The answers come from Qt, so they are worked out on the main thread; a caller on another thread
// gets 0 once the window system has gone.
LONG WinQuerySysValue(HWND /*hwndDesktop*/, LONG iSysValue) {
  return OnGui<LONG>(
      [&]() -> LONG {
        switch (iSysValue) {
          case SV_CXSCREEN:
            return ScreenCx();
          case SV_CYSCREEN:
            return ScreenCy();
          case SV_CXBORDER:
          case SV_CYBORDER:
            return 1;
          case SV_CXDLGFRAME:
          case SV_CYDLGFRAME:
            return 2;
          case SV_CYTITLEBAR:
            // Multiplying before the integer division keeps the scaling: 18 * 1080 / 480 is 40,
            // the half dropped.
            return static_cast<LONG>(18 * ScreenCy() / 480);
          case SV_CXPOINTER:
          case SV_CYPOINTER:
          case SV_CXICON:
          case SV_CYICON:
            return 32;
          case SV_DBLCLKTIME:
            return QApplication::doubleClickInterval();
          case SV_MINIMIZEHIDES:
            return DesktopPlacesWindows() ? 1 : 0;
          default:
            return 0;
        }
      },
      0);
}

// The value is read from the caller's buffer first, and only the store and the widget change run
// on the main thread. An unknown id or window changes nothing and returns FALSE.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, const void* pbParam) {
  if (pbParam == nullptr) return FALSE;
  std::string font;
  LONG value = 0;
  if (id == PP_FONTNAMESIZE) {
    const char* s = static_cast<const char*>(pbParam);
    font.assign(s, strnlen(s, cbParam));
  } else if (cbParam >= sizeof(LONG)) {
    std::memcpy(&value, pbParam, sizeof(LONG));
  } else {
    return FALSE;
  }
  return OnGui<BOOL>(
      [&]() -> BOOL {
        auto w = GetWindow(hwnd);
        if (!w) return FALSE;
        switch (id) {
          case PP_FONTNAMESIZE:
            w->fontName = font;
            if (w->widget) w->widget->setFont(FontFromName(font));
            return TRUE;
          case PP_FOREGROUNDCOLORINDEX:
            w->fgColor = value;
            break;
          case PP_BACKGROUNDCOLORINDEX:
            w->bgColor = value;
            break;
          case PP_FOREGROUNDCOLOR:
            // The added bit keeps a direct colour apart from a colour index: RGB 0 is stored as
            // 0x1000000, not as index 0.
            w->fgColor = 0x1000000 | (value & 0xFFFFFF);
            break;
          case PP_BACKGROUNDCOLOR:
            w->bgColor = 0x1000000 | (value & 0xFFFFFF);
            break;
          default:
            return FALSE;
        }
        ApplyColors(w);
        return TRUE;
      },
      FALSE);
}
