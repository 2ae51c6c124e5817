/*
 * Gives the application's windows their common tools: building and placing frames and controls,
 * reading window texts, finding open windows and allocating the blocks that messages carry. Frames
 * are created without a size and get one from PlaceFrame, which scales the design rectangle and
 * moves it onto the work area. Searches by class work on a list of top-level frames and look at
 * the class of each frame's client, as the frames themselves share one class.
 */
#include "shell/shell.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/dos.h"

// Both windows start at size 0 and the frame is not made visible here, so the caller places it
// afterwards. The client's WM_CREATE runs inside the second call, before the frame has its final
// size.
HWND CreateFrameWithClient(HWND parent, USHORT frameId, ULONG createFlags, USHORT resourceId,
                           const char* className, void* createData) {
  FRAMECDATA fcd{};
  fcd.cb = 10;
  fcd.flCreateFlags = createFlags;
  fcd.hmodResources = 0;
  fcd.idResources = resourceId;
  HWND frame = WinCreateWindow(parent, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, frameId, &fcd,
                               nullptr);
  // The frame shows its client with itself.
  WinCreateWindow(frame, className, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, FID_CLIENT, createData,
                  nullptr);
  return frame;
}

// Moves the position and leaves the size alone; when the work area cannot be queried, x and y stay
// as they were. With an area from 0 to 640, a window 300 wide at x = 500 moves to min(500, 340) =
// 340.
void KeepOnWorkArea(HWND frame, LONG& x, LONG& y, LONG cx, LONG cy) {
  RECTL area{};
  if (!WinQueryDesktopWorkArea(frame, &area)) return;
  // The left and top edges last: where the window does not fit, they win.
  x = std::max(std::min(x, area.xRight - cx), area.xLeft);
  // Since y counts upward, the top edge is yTop - cy: a window 500 high in an area from 0 to 460
  // gets y = -40, which keeps its title bar in view and lets the bottom run out.
  y = std::min(std::max(y, area.yBottom), area.yTop - cy);
}

void PlaceFrame(HWND frame, const DesignRect& rect) {
  PixelRect r = ScaleRect(rect);
  LONG x = r.x, y = r.y;
  KeepOnWorkArea(frame, x, y, r.cx, r.cy);
  WinSetWindowPos(frame, HWND_TOP, x, y, r.cx, r.cy, kPlaceFlags);
}

void KeepOnWorkArea(LONG& x, LONG& y, LONG cx, LONG cy) {
  KeepOnWorkArea(HWND_DESKTOP, x, y, cx, cy);
}

HWND OpenFrame(HWND parent, const FrameSpec& frame, ULONG createFlags, const char* className,
               void* createData) {
  const HWND hwnd =
      CreateFrameWithClient(parent, frame.id, createFlags, frame.id, className, createData);
  // A null title leaves the frame without a text of its own.
  if (frame.title != nullptr) WinSetWindowText(hwnd, frame.title);
  PlaceFrame(hwnd, frame.place);
  return hwnd;
}

namespace {

// Takes design units and scales position and size separately. The parent is also the owner, so the
// control's notifications go to it, and HWND_BOTTOM puts each new control behind its earlier
// siblings, so creation order sets their order.
HWND CreateControl(HWND parent, const char* cls, const char* text, USHORT x, USHORT y, USHORT cx,
                   USHORT cy, USHORT id, ULONG style) {
  return WinCreateWindow(parent, cls, text, style | WS_VISIBLE, ScaleToX(x), ScaleToY(y),
                         ScaleToX(cx), ScaleToY(cy), parent, HWND_BOTTOM, id, nullptr, nullptr);
}

}  // namespace

HWND CreateEntryField(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                      USHORT id, ULONG style) {
  return CreateControl(parent, WC_ENTRYFIELD, text, x, y, cx, cy, id,
                       style | ES_MARGIN | ES_AUTOSCROLL);
}

HWND CreateListBox(HWND parent, USHORT x, USHORT y, USHORT cx, USHORT cy, USHORT id, ULONG style) {
  return CreateControl(parent, WC_LISTBOX, nullptr, x, y, cx, cy, id, style);
}

HWND CreateMultiLineEdit(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                         USHORT id, ULONG style) {
  return CreateControl(parent, WC_MLE, text, x, y, cx, cy, id, style);
}

HWND CreatePushButton(HWND parent, const char* text, USHORT x, USHORT y, USHORT cx, USHORT cy,
                      USHORT id, ULONG style) {
  return CreateControl(parent, WC_BUTTON, text, x, y, cx, cy, id, style);
}

void ApplySmallFont(HWND control) {
  // Screens wider than 640 pixels keep the control's default font.
  if (ScaleX > 1.0f) return;
  static constexpr char kSmallFont[] = "8.Helv";
  WinSetPresParam(control, PP_FONTNAMESIZE, sizeof kSmallFont, kSmallFont);
}

void PaintClientFilled(HWND hwnd, LONG color) {
  RECTL rcl{};
  const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
  // Widens the rectangle from the update area to the whole window before filling.
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, color);
  WinEndPaint(hps);
}

std::string WindowText(HWND hwnd) {
  // One more than the length, for the terminating NUL: a text of 4 characters gets a buffer of 5
  // and is cut back to the 4 that were copied. A failed or empty query gives an empty string.
  std::string text(static_cast<std::size_t>(WinQueryWindowTextLength(hwnd)) + 1, '\0');
  const LONG length = WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data());
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

void KeepScrollback(HWND mle) {
  const MLESCROLLBACK bound{kScrollbackLines, kScrollbackChars, kLinesDroppedLine};
  WinSendMsg(mle, MLM_SETSCROLLBACK, MPFROMP(&bound), 0);
}

HWND FindWindowByTitle(HWND parent, std::string_view text, int mode) {
  HENUM henum = WinBeginEnumWindows(parent);
  HWND found = 0;
  while (HWND hwnd = WinGetNextWindow(henum)) {
    WinLockWindow(hwnd, FALSE);
    // The whole title, however long: windows of programs with long titles must still be found.
    const std::string title = WindowText(hwnd);
    // A mode other than kTitleContains asks for the exact title. In contains mode an empty text
    // matches the first window enumerated.
    const bool match =
        mode == kTitleContains ? title.find(text) != std::string::npos : title == text;
    if (match) {
      found = hwnd;
      break;
    }
  }
  // Reached after a match as well, because the loop leaves by break, so the enumeration is ended
  // on both paths.
  WinEndEnumWindows(henum);
  return found;
}

namespace {

// Collects the handles and ends the enumeration before the caller looks at them, so a frame in the
// list may be gone by the time it is used.
std::vector<HWND> TopLevelFrames() {
  std::vector<HWND> frames;
  const HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  while (const HWND frame = WinGetNextWindow(henum)) {
    WinLockWindow(frame, FALSE);
    frames.push_back(frame);
  }
  WinEndEnumWindows(henum);
  return frames;
}

}  // namespace

bool IsOfClass(HWND hwnd, const char* className) {
  char name[64] = {};
  WinQueryClassName(hwnd, sizeof name, name);
  // A frame without a client yields handle 0 from WinWindowFromID, which counts as no match.
  return hwnd != 0 && std::strcmp(name, className) == 0;
}

// Returns the frame, although accept is given the client. An empty accept takes the first frame
// whose client has the class.
HWND FindFrameByClass(const char* className, const std::function<bool(HWND client)>& accept) {
  // The frames first: accept may send messages, and an enumeration holds no lock across them.
  for (const HWND frame : TopLevelFrames()) {
    const HWND client = WinWindowFromID(frame, FID_CLIENT);
    if (IsOfClass(client, className) && (!accept || accept(client))) return frame;
  }
  return 0;
}

std::vector<HWND> FramesOfClass(const char* className) {
  std::vector<HWND> found;
  for (const HWND frame : TopLevelFrames())
    if (IsOfClass(WinWindowFromID(frame, FID_CLIENT), className)) found.push_back(frame);
  return found;
}

// Each block is a segment of its own and starts at offset 0, which is why FreeBlock needs only the
// selector.
void* AllocBlock(USHORT size) {
  SEL sel = 0;
  if (DosAllocSeg(size, &sel, SEG_GIVEABLE) != NO_ERROR) return nullptr;
  return MAKEP(sel, 0);
}

char* CopyToBlock(std::string_view text) {
  // The limit leaves room for the NUL: 65534 + 1 = 65535 is the largest size a USHORT holds, and
  // one more would wrap to 0. Longer texts are cut.
  const std::size_t n = std::min<std::size_t>(text.size(), 65534);
  auto* block = static_cast<char*>(AllocBlock(static_cast<USHORT>(n + 1)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.data(), n);
  block[n] = '\0';
  return block;
}

// Returns 1 when the segment was freed, and 0 for a null selector or a refused release.
int FreeBlock(void* block) {
  const SEL sel = SELECTOROF(block);
  if (sel == 0) return 0;
  return DosFreeSeg(sel) == NO_ERROR ? 1 : 0;
}
