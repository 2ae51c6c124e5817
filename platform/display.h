#pragma once
// Which of Qt's window systems the windows open on, chosen from the environment alone before Qt
// starts, and the line that says why a display could not be opened. Needs no Qt.

#include <string>

struct DisplayChoice {
  enum class Kind {
    kNone,     // no display named at all
    kX11,      // DISPLAY: an X server, XWayland in a Wayland session
    kWayland,  // WAYLAND_DISPLAY without DISPLAY
    kNamed,    // QT_QPA_PLATFORM names the platform, and Qt reads it itself
  };
  Kind kind = Kind::kNone;
  std::string platform;  // the Qt platform asked for: "xcb", "wayland", or QT_QPA_PLATFORM's
  std::string display;   // what is opened, as the user names it: ":0", "wayland-0", "offscreen"
};

// The three variables as the environment holds them; null or empty is unset.
DisplayChoice ChooseDisplay(const char* display, const char* waylandDisplay,
                            const char* qpaPlatform);
DisplayChoice ChooseDisplayFromEnvironment();

// One line, without its line feed, naming what could not be opened and what to try. pluginMissing:
// Qt has no platform of that name (qt6-wayland not installed, a misspelt QT_QPA_PLATFORM).
std::string DisplayFailureLine(const DisplayChoice& choice, bool pluginMissing);
