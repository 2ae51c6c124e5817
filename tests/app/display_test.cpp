// The window system DEVOdid opens its windows on, and what it says when that display can not be
// opened: one line and status 1, never Qt's abort.

#include "platform/display.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

using Kind = DisplayChoice::Kind;

TEST(DisplayChoiceTest, XWhereverThereIsAnXDisplayWaylandOnlyWithoutOne) {
  struct Case {
    const char *display, *wayland, *platform;
    Kind kind;
    std::string asked, shown;
  };
  const Case cases[] = {
      {":0", nullptr, nullptr, Kind::kX11, "xcb", ":0"},
      {":0", "wayland-0", nullptr, Kind::kX11, "xcb", ":0"},
      {":0", "wayland-0", "", Kind::kX11, "xcb", ":0"},
      {nullptr, "wayland-1", nullptr, Kind::kWayland, "wayland", "wayland-1"},
      {"", "wayland-1", nullptr, Kind::kWayland, "wayland", "wayland-1"},
      {nullptr, nullptr, nullptr, Kind::kNone, "", ""},
      {"", "", "", Kind::kNone, "", ""},
      // A platform named by the user is Qt's to read, whatever displays there are.
      {":0", "wayland-0", "wayland", Kind::kNamed, "wayland", "wayland-0"},
      {nullptr, nullptr, "wayland", Kind::kNamed, "wayland", "wayland-0"},
      {":1", "wayland-0", "xcb", Kind::kNamed, "xcb", ":1"},
      {nullptr, nullptr, "offscreen", Kind::kNamed, "offscreen", "offscreen"},
      {":0", nullptr, "vnc:size=800x600", Kind::kNamed, "vnc:size=800x600", "vnc:size=800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-") +
                 " " + (c.platform ? c.platform : "-"));
    const DisplayChoice choice = ChooseDisplay(c.display, c.wayland, c.platform);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.platform, c.asked);
    EXPECT_EQ(choice.display, c.shown);
  }
}

// An X display number that no server answers on here.
std::string UnusedXDisplay() {
  for (int n = 99;; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return ":" + std::to_string(n);
}

struct Ran {
  std::string output;  // standard output and error together
  int status = -1;
};

Ran RunCalculator(const std::string& environment, const std::string& library) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              environment + " '" DEVODID_EXECUTABLE "' '" + library + "' 2>&1";
  Ran run;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return run;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) run.output += buf;
  const int status = pclose(p);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(DisplayFailureTest, ADisplayThatCanNotBeOpenedIsNamedInOneLineWithStatusOne) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("devodid-display-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "runtime");
  std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
  const std::string x = UnusedXDisplay();
  struct Case {
    std::string environment;
    std::string line;  // how the one line begins
  };
  const Case cases[] = {
      {"", "DEVOdid needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"DISPLAY=" + x, "DEVOdid could not open the X display \"" + x + "\": "},
      // With Qt's Wayland platform there is no such compositor, without it no platform: the
      // same one line either way, with what to try.
      {"XDG_RUNTIME_DIR=" + (dir / "runtime").string() + " WAYLAND_DISPLAY=devodid-none",
       "DEVOdid could not open the Wayland display \"devodid-none\": "},
      {"QT_QPA_PLATFORM=devodid-none",
       "DEVOdid could not open a display: Qt has no platform \"devodid-none\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const Ran run = RunCalculator(c.environment, dir.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind(c.line, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
