/*
 * Turns three environment values into a choice of Qt platform and display, and words the error for
 * when that display does not open. ChooseDisplay fills a DisplayChoice, and DisplayFailureLine
 * works from that value and the plugin flag alone, without reading the environment again. Nothing
 * here keeps state between calls.
 */
#include "platform/display.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

DisplayChoice ChooseDisplay(const char* display, const char* waylandDisplay,
                            const char* qpaPlatform) {
  DisplayChoice c;
  // A named platform is tested first, so it wins even when both display variables are set.
  if (IsSet(qpaPlatform)) {
    c.kind = DisplayChoice::Kind::kNamed;
    c.platform = qpaPlatform;
    const std::string_view name = c.platform;
    // Prefixes are matched, so "wayland-egl" counts as Wayland and, with WAYLAND_DISPLAY unset,
    // reports "wayland-0". "xcb" with DISPLAY unset falls to the last branch and reports "xcb"
    // itself.
    if (name.starts_with("xcb") && IsSet(display))
      c.display = display;
    else if (name.starts_with("wayland"))
      c.display = IsSet(waylandDisplay) ? waylandDisplay : "wayland-0";
    else
      c.display = c.platform;
  } else if (IsSet(display)) {
    // X11 wherever there is an X display, also beside a Wayland one: there the windows open
    // where the layout puts them and a drag follows the pointer across the desktop, which a
    // Wayland compositor keeps to itself.
    c.kind = DisplayChoice::Kind::kX11;
    c.platform = "xcb";
    c.display = display;
  } else if (IsSet(waylandDisplay)) {
    c.kind = DisplayChoice::Kind::kWayland;
    c.platform = "wayland";
    c.display = waylandDisplay;
  }
  // With all three unset, the defaults remain: kNone and two empty strings.
  return c;
}

DisplayChoice ChooseDisplayFromEnvironment() {
  // getenv gives null for an unset variable, which ChooseDisplay accepts; set values are copied
  // into its strings.
  return ChooseDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                       std::getenv("QT_QPA_PLATFORM"));
}

std::string DisplayFailureLine(const DisplayChoice& choice, bool pluginMissing) {
  const std::string display = Quoted(choice.display);
  switch (choice.kind) {
    case DisplayChoice::Kind::kNone:
      return "DEVOdid needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set";
    case DisplayChoice::Kind::kX11:
      return "DEVOdid could not open the X display " + display +
             ": start it in a desktop session, or set DISPLAY to a running X server";
    case DisplayChoice::Kind::kWayland:
      // The flag changes the advice only here and for kNamed; the X11 line ignores it.
      if (pluginMissing)
        return "DEVOdid could not open the Wayland display " + display +
               ": Qt's Wayland platform is missing; install qt6-wayland, or set DISPLAY to an "
               "X display";
      return "DEVOdid could not open the Wayland display " + display +
             ": start it in a desktop session, or set WAYLAND_DISPLAY to a running compositor's "
             "socket (or DISPLAY to an X display)";
    case DisplayChoice::Kind::kNamed:
      if (pluginMissing)
        return "DEVOdid could not open a display: Qt has no platform " + Quoted(choice.platform) +
               " (QT_QPA_PLATFORM); unset QT_QPA_PLATFORM, or name xcb, wayland or offscreen";
      return "DEVOdid could not open the display " + display + " on the Qt platform " +
             Quoted(choice.platform) +
             " (QT_QPA_PLATFORM): check that display, or unset QT_QPA_PLATFORM";
  }
  // Reached only if kind holds none of the enumerators, since each case returns.
  return "DEVOdid could not open a display";
}
