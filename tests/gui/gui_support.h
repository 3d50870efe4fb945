// Helpers of the window tests: driving the event loop, looking at the X
// display from outside the toolkit, and running the real program.
#pragma once

#include <sys/types.h>
#include <wx/gdicmn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace guitest {

// An X window id; Xlib's own header stays out of the tests (its macros
// clash with other headers).
using XWindowId = unsigned long;

// Runs the event loop until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 5000);
// Runs the event loop for a while.
void Pump(int ms);

// A connection of its own to the display the tests run on.
class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The managed windows, bottom to top, as the window manager stacks them.
  std::vector<XWindowId> stacking() const;
  std::string title(XWindowId w) const;
  // The title of the topmost managed window that is shown.
  std::string top_title() const;
  // A mapped window anywhere in the tree whose WM_CLASS name is `res_name`
  // and whose size is at most `max_side` on both sides; its screen rectangle.
  std::optional<wxRect> find_small_window(const std::string& res_name, int max_side) const;
  // Whether a pop-up menu window is shown.
  bool menu_shown() const;

 private:
  _XDisplay* d_;
};

// Saves the window with the title `title` (frame included) as a PNG.
bool save_screenshot(const std::string& title, const std::filesystem::path& png);

// The program as a child process under the test's display.
class ChildProgram {
 public:
  ChildProgram(const std::filesystem::path& folder, int port, std::map<std::string, std::string> env_changes = {});
  ~ChildProgram();  // kills a child that still runs
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The exit status once it has ended within the time; nullopt otherwise.
  // A child ended by a signal reports 128 + the signal.
  std::optional<int> wait_exit(int timeout_ms);
  std::string output() const;  // standard output and error so far
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

}  // namespace guitest
