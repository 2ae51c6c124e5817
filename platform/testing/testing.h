// Test support: a screen of a chosen size, message boxes recorded and answered from a script,
// beeps recorded, window images read back, dialogs driven, and the event loop stepped until
// everything queued has been handled. Everything runs in-process (offscreen is fine).
//
// Only tests, benchmarks and screenshot drivers link it: devodid_platform_testing, and for the
// beeps alone (no window system) devodid_os_testing. It reaches the window system through the
// platform's harness (platform/harness.h), which it installs on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/harness.h"
#include "platform/pm.h"

// Creates the application object for a test program (after InitGoogleTest), offscreen unless
// QT_QPA_PLATFORM says otherwise. It lives until the process ends, so start-up and shut-down
// (WinInitialize ... WinTerminate) may run many times in one test program.
void TestCreateApplication(int& argc, char** argv);

// The screen size SV_CXSCREEN / SV_CYSCREEN report; set it before start-up. 0, 0 goes back to the
// real screen.
void TestSetScreenSize(LONG cx, LONG cy);

// Handles every message that is queued for the main thread, every pending repaint, sends from
// other threads and the window system's own events, until none is left (or maxRounds passes).
void TestProcessEvents(int maxRounds = 1000);
// Serves the main thread until pred() holds or timeoutMs passes; returns pred(). On another
// thread it only looks again every millisecond.
bool TestWaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// The number of calls other threads have handed the main thread that wait to run.
std::size_t TestCallsWaiting();

// Message boxes. While scripted, no box is shown: each one is recorded and answered by the next
// queued answer (after serving the main thread for serveMs), else by the handler, else with its
// first button. Unscripted boxes are recorded too (MessageBoxRecord: platform/harness.h).
void TestScriptMessageBoxes(bool scripted);
void TestQueueMessageBoxAnswer(ULONG mbid, int serveMs = 0);
void TestSetMessageBoxHandler(std::function<ULONG(const MessageBoxRecord&)> handler);
std::vector<MessageBoxRecord> TestMessageBoxes();
// An unscripted box that is open now (the topmost one): its buttons as MBID_ values, in order
// (empty when none is open), and pressing the one that answers mbid (false if it has none).
// Call them from another thread: the main thread is inside the box's modal loop.
std::vector<ULONG> TestOpenMessageBoxButtons();
bool TestAnswerOpenMessageBox(ULONG mbid);
// The labels the open box's buttons show ("~" before a mnemonic), and a key typed into it: a
// character, 27 for Escape, 13 for Enter, 9 for Tab, delivered to the control that has the focus.
std::vector<std::string> TestOpenMessageBoxLabels();
bool TestKeyOpenMessageBox(int ch);
// The open box as the user sees it: its title bar, and its text as Qt lays it out, which is what
// a screen reader is told (markup rendered away, were it rendered).
struct ShownBox {
  std::string caption;
  std::string text;
  LONG width = 0;      // the box's width in pels
  LONG textLines = 0;  // the lines its text is laid out in
};
ShownBox TestOpenMessageBoxShown();
void TestClearMessageBoxes();

// Beeps. While recorded, beeps make no sound.
struct BeepRecord {
  std::uint16_t frequency;
  std::uint16_t duration;
};
void TestRecordBeeps(bool record);
std::vector<BeepRecord> TestBeeps();
void TestClearBeeps();

// The window's image at (x, y), origin bottom left, as 0xRRGGBB; -1 outside or no image.
LONG TestPixel(HWND hwnd, LONG x, LONG y);
// The RGB value a colour index paints with.
LONG TestColorRGB(LONG clrIndex);
// The number of pels of the window's image with that RGB value.
LONG TestCountPixels(HWND hwnd, LONG rgb);
// The pel as the screen shows it: the image with the window's overlay (WinGetOverlayPS) over it.
LONG TestShownPixel(HWND hwnd, LONG x, LONG y);

// Dialogs: each queued script runs once, on the main thread, inside the next dialog's modal loop
// after WM_INITDLG (it may set texts, press buttons, dismiss).
void TestOnNextDialog(std::function<void(HWND hwndDlg)> script);

// Input as the user would give it, delivered through the window system.
void TestClick(HWND hwnd, LONG x, LONG y);          // button 1 down and up
void TestClickLineMargin(HWND hwndMle, LONG line);  // in the line-mark margin, beside the line
void TestDoubleClick(HWND hwnd, LONG x, LONG y);    // down, up, double click, up
// WM_BUTTON1DOWN/UP/DBLCLK, WM_MOUSEMOVE, WM_MOUSELEAVE (the pointer leaves; x, y unused)
void TestMouse(HWND hwnd, ULONG msg, LONG x, LONG y);
// The wheel turned at (x, y) of the window by `turn` (WHEEL_DELTA a notch, away from the user
// positive).
void TestWheel(HWND hwnd, LONG x, LONG y, LONG turn);
void TestPressButton(HWND hwndButton);
// The user drags a top-level frame's border until its outer size is cx x cy.
void TestUserResize(HWND hwndFrame, LONG cx, LONG cy);
// The user brings a minimised top-level frame back through the window manager (its task bar
// entry or its icon): the window is restored and activated.
void TestUserRestore(HWND hwndFrame);
// The user presses the close button the desktop draws on a top-level frame.
void TestCloseButton(HWND hwndFrame);
// As on a desktop that places the windows itself and gives no minimised one back (Wayland):
// what would be minimised is hidden. Off again with false.
void TestSetDesktopPlacesWindows(bool places);
// Whether a top-level frame is on the screen: shown, neither minimised nor hidden.
bool TestOnScreen(HWND hwndFrame);
void TestKey(HWND hwnd, int ch);  // a character code; 13 is Enter, 27 Escape, 9 Tab
// A key with KC_SHIFT, KC_CTRL or KC_ALT held: a character (ch), or, where ch is 0, a virtual key
// (VK_F1, VK_ENTER for the numeric keypad's Enter, VK_BACKSPACE, ...). numericKeypad: the key is
// on the numeric keypad.
void TestKeyStroke(HWND hwnd, int ch, USHORT vk, USHORT flags, bool numericKeypad = false);
void TestTypeText(HWND hwnd, const char* utf8);
// Keys as a keyboard gives them: to the window that has the focus (WinQueryFocus) now, then the
// main thread served. A character, or a virtual key where ch is 0 (VK_TAB with KC_SHIFT is
// Shift+Tab), with KC_SHIFT, KC_CTRL or KC_ALT held.
void TestKeyToFocus(int ch, USHORT vk = 0, USHORT flags = 0);
void TestTypeToFocus(const char* utf8);
// The user activates a top-level frame through the window manager (Alt+Tab, its task bar entry).
void TestUserActivate(HWND hwndFrame);
// The focus ring on the desktop (origin bottom left, right and top exclusive); all 0 when none is
// shown.
RECTL TestFocusRing();

// Help: the panel the help window shows now (0 if it is hidden), its window title and text.
struct HelpWindowState {
  bool visible;
  USHORT panel;
  std::string title;
  std::string panelTitle;
  std::string text;
  bool minimized = false;
};
HelpWindowState TestHelpWindow();
// Draws the help window as the screen would (its text laid out and painted); false when none is
// shown. What a user waits for before the panel is there to read.
bool TestPaintHelpWindow();
// How many panels the help instances hold laid out (made when first shown).
std::size_t TestHelpPanelsMade();
// The help window's outer rectangle on the desktop (origin bottom left); all 0 when none is shown.
RECTL TestHelpWindowRect();
// The user closes the help window, minimises it, or types a key into it (27 for Escape).
void TestCloseHelpWindow();
void TestMinimizeHelpWindow();
void TestKeyHelpWindow(int ch);
// Where the help library is looked for, instead of beside the executable and the data directory.
// An empty list goes back to those.
void TestSetHelpDirectories(const std::vector<std::string>& dirs);

// Screen readers: the name, or the value, a screen reader is given for the window; the texts
// that windows announced while recording.
std::string TestAccessibleText(HWND hwnd, bool value);
// An entry field's grey hint, and the description screen readers are given for a window.
std::string TestPlaceholderText(HWND hwndEntry);
std::string TestAccessibleDescription(HWND hwnd);
void TestRecordAnnouncements(bool record);
std::vector<std::string> TestAnnouncements();

// Context menus: the user asks for one at (x, y) of the window; the items of the menu open now
// (empty when none is), and choosing one of them by its text (without "~").
void TestContextMenu(HWND hwnd, LONG x, LONG y);
std::vector<std::string> TestOpenMenuItems();
bool TestChooseMenuItem(const std::string& text);

// The next file dialog is answered with this file (an empty text: cancelled) instead of being
// shown. While message boxes are scripted, a file dialog without an answer is cancelled.
void TestQueueFileDialogAnswer(const std::string& path);

// The clipboard's text, set as another program would, and whether it holds an image.
std::string TestClipboardText();
void TestSetClipboardText(const std::string& text);
// A clipboard that holds nothing, not even an empty text, as after its owner has quit.
void TestEmptyClipboard();
bool TestClipboardHasImage();
// The clipboard's image: its size (0 x 0 when it holds none) and its pel at (x, y), origin bottom
// left, as 0xRRGGBB (-1 outside).
std::pair<LONG, LONG> TestClipboardImageSize();
LONG TestClipboardPixel(LONG x, LONG y);

// Files as a standard reader sees them: an image file read by Qt's image readers (its size, 0 x 0
// when it can not be read, and its pels from the bottom left as 0xRRGGBB), and an XML document
// read by Qt's XML reader (every element in document order with its attributes; nothing when
// the text is not well-formed XML, with the reader's complaint in error).
struct ImageFile {
  LONG cx = 0, cy = 0;
  std::vector<LONG> rgb;  // row by row from the bottom
  LONG Pixel(LONG x, LONG y) const {
    return x >= 0 && y >= 0 && x < cx && y < cy ? rgb[static_cast<std::size_t>(y * cx + x)] : -1;
  }
};
ImageFile TestReadImageFile(const std::string& path);
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string Attribute(const std::string& attribute) const {
    for (const auto& [a, v] : attributes)
      if (a == attribute) return v;
    return {};
  }
};
std::optional<std::vector<XmlElement>> TestReadXml(const std::string& text, std::string* error);

// Internals worth checking.
std::string TestWindowClass(HWND hwnd);  // "#1" for a frame, a registered name for a client
// A frame's title as the desktop's title bar gets it.
std::string TestShownTitle(HWND hwndFrame);
HPOINTER TestCurrentPointer();
std::string TestFontOf(HWND hwnd);  // family and pixel size of a control, e.g. "Helvetica 10"
ULONG TestTextLimit(HWND hwndEntryField);
// What a multi-line edit shows now: its text without what still waits to be taken in; and
// whether text appended at its end still waits.
std::string TestShownText(HWND hwndMle);
bool TestTextWaiting(HWND hwndMle);
// Presentation spaces of WinGetPS not yet released (a drawing thread may still be drawing with
// them), and how many WinReleasePS has taken back on threads other than the main thread.
std::uint64_t TestPresentationSpacesOut();
std::uint64_t TestPresentationSpacesReleasedElsewhere();
// Whether everything drawn into the window's image is on the screen, no blit waiting; and how
// many times the image has been put on the screen.
bool TestImageOnScreen(HWND hwnd);
std::uint64_t TestBlits(HWND hwnd);
// The RGB values a control draws its text and its background with.
LONG TestTextColor(HWND hwnd);
LONG TestBackColor(HWND hwnd);
