/*
 * Lets the GUI tests wait, look at the real screen and run the program as a child process. The
 * pump functions keep wxWidgets handling events until a condition holds or time runs out. XDisplay
 * reads window properties and the window tree over its own X connection, and save_screenshot uses
 * it to turn a title into a window id. ChildProgram starts the binary with its output in a log
 * file, and ends and reaps it at the latest in its destructor.
 */
#include "gui_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace guitest {

// The condition is tested before the clock, so one that already holds returns true without
// pumping, even with a timeout of 0. Call it on the GUI thread with the wxApp in place.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(5);
  }
  return true;
}

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition ends the wait; the extra second only keeps the timeout from coming first.
  // Pump(50) stops after about 50 ms, with its limit at 1050.
  PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

XDisplay::XDisplay() : d_(XOpenDisplay(nullptr)) {
  if (!d_) throw std::runtime_error("cannot open the X display");
}

XDisplay::~XDisplay() {
  XCloseDisplay(d_);
}

// The window manager keeps this list from bottom to top. If the property is missing, the result is
// empty.
std::vector<XWindowId> XDisplay::stacking() const {
  Atom list = XInternAtom(d_, "_NET_CLIENT_LIST_STACKING", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<XWindowId> windows;
  if (XGetWindowProperty(d_, DefaultRootWindow(d_), list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib returns 32-bit properties as an array of unsigned long, also where a long has 64 bits,
    // so the cast must not be to a 32-bit type.
    auto* ids = reinterpret_cast<unsigned long*>(data);
    windows.assign(ids, ids + count);
    XFree(data);
  }
  return windows;
}

std::string XDisplay::title(XWindowId w) const {
  Atom name = XInternAtom(d_, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length is counted in units of four bytes, so 1024 reads up to 4096 bytes of title. The
  // items are bytes here, which makes count the text's length.
  if (XGetWindowProperty(d_, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

namespace {

// A window may list several types in order of preference; a match at any place counts.
bool has_window_type(Display* d, Window w, const char* type_name) {
  Atom type_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  Atom wanted = XInternAtom(d, type_name, False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, w, type_atom, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

}  // namespace

std::string XDisplay::top_title() const {
  auto windows = stacking();
  // Walks from the top down, and the first viewable window that is no dock decides.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    XWindowAttributes a;
    // The tray host is a dock, kept above every window.
    if (has_window_type(d_, *it, "_NET_WM_WINDOW_TYPE_DOCK")) continue;
    if (XGetWindowAttributes(d_, *it, &a) && a.map_state == IsViewable) return title(*it);
  }
  return "";
}

namespace {

// Visits a window before its children. A window that vanishes during the walk makes XQueryTree
// fail, and only its branch is skipped.
template <class Visit>
void walk(Display* d, Window w, const Visit& visit) {
  visit(w);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) walk(d, children[i], visit);
  if (children) XFree(children);
}

// Returns the instance name, res_name, and not res_class. Xlib allocates both strings, so both are
// freed.
std::string class_name(Display* d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return "";
  std::string name = hint.res_name ? hint.res_name : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

}  // namespace

std::optional<wxRect> XDisplay::find_small_window(const std::string& res_name, int max_side) const {
  std::optional<wxRect> found;
  Window top = DefaultRootWindow(d_);
  walk(d_, top, [&](Window w) {
    // The walk cannot be stopped, so once a window is found the remaining visits return at once
    // and the first match stands.
    if (found) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return;
    if (a.width > max_side || a.height > max_side || class_name(d_, w) != res_name) return;
    int x = 0, y = 0;
    Window child;
    // A window's own position is relative to its parent; this gives it relative to the root, that
    // is, on the screen.
    XTranslateCoordinates(d_, w, top, 0, 0, &x, &y, &child);
    found = wxRect(x, y, a.width, a.height);
  });
  return found;
}

bool XDisplay::menu_shown() const {
  bool shown = false;
  // Menus are normally not managed by the window manager and so are absent from the client list;
  // the whole tree is searched instead.
  walk(d_, DefaultRootWindow(d_), [&](Window w) {
    if (shown) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return;
    shown = has_window_type(d_, w, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  });
  return shown;
}

bool save_screenshot(const std::string& title, const std::filesystem::path& png) {
  XDisplay x;
  for (Window w : x.stacking()) {
    if (x.title(w) != title) continue;
    std::filesystem::create_directories(png.parent_path());
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", w);
    // ImageMagick's import takes the picture, with -frame including the window manager's border.
    // The first window with exactly this title is used.
    std::string command = "import -silent -frame -window " + std::string(id) + " '" + png.string() + "'";
    return std::system(command.c_str()) == 0;
  }
  return false;
}

ChildProgram::ChildProgram(const std::filesystem::path& folder, int port,
                           std::map<std::string, std::string> env_changes) {
  static int count = 0;
  // The counter gives each child of this test process its own log. The path is absolute so that
  // output() finds it whatever the current folder is.
  log_ = std::filesystem::absolute(folder) / ("child-" + std::to_string(++count) + ".log");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // A variable named in env_changes is left out here and added below only if its value is not
    // empty, so an empty value removes it from the child's environment.
    if (!env_changes.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : env_changes)
    if (!value.empty()) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must stay unchanged until posix_spawn has
  // returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = PROGRAM_BINARY, port_text = std::to_string(port);
  std::vector<char*> argv{program.data(), const_cast<char*>("--port"), port_text.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order they are added: standard output must already be the log when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ChildProgram::~ChildProgram() {
  // wait_exit(0) reaps a child that has already ended. One still running is killed and then waited
  // for, so that no zombie stays behind.
  if (pid_ > 0 && !wait_exit(0)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ChildProgram::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Forgetting the id keeps the destructor from signalling a process that has since been given
      // the same number. Later calls return nullopt.
      pid_ = -1;
      // A death by signal is reported as the shell does it: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The log as it stands, with both output streams; it can be read while the child is still running.
std::string ChildProgram::output() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace guitest
