/*
 * Runs a separate cupsd as a child process and drives it with the CUPS command-line tools. The
 * constructor lays out the folder, writes both configuration files, forks, and polls the socket
 * until the scheduler accepts a connection. The queue methods then go through run_client(), which
 * points CUPS_SERVER at that socket, so they work only against this scheduler. The destructor asks
 * the child to stop and collects its exit status.
 */
#include "private_cups.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr auto START_TIMEOUT = std::chrono::seconds(10);
constexpr auto STOP_TIMEOUT = std::chrono::seconds(10);

// A successful connect is the whole test: no request is sent, and the connection is closed at
// once.
bool answers(const std::string& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path always ends in a zero byte.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<std::string> PrivateCups::unavailable() {
  if (::geteuid() != 0) return "the private CUPS scheduler needs root";
  if (::access(CUPSD, X_OK) != 0) return "cupsd is not installed";
  return std::nullopt;
}

PrivateCups::PrivateCups(fs::path folder) : folder_(std::move(folder)) {
  // sun_path is a small fixed array that must also hold the final zero byte, so a path of exactly
  // its size is already too long. Checking first gives a clear error instead of a cut-off path
  // that never answers.
  if (server().size() >= sizeof(sockaddr_un::sun_path)) throw std::runtime_error("CUPS socket path too long");
  for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out"}) fs::create_directories(folder_ / sub);
  fs::permissions(folder_, fs::perms(0755));
  fs::permissions(folder_ / "spool", fs::perms(0710));
  // Mode 01777 lets processes that do not run as root, such as those under the `lp` user named
  // below, create files here. The sticky bit keeps users from deleting each other's files.
  // Permissions are set explicitly because the umask may have narrowed them at creation.
  fs::permissions(folder_ / "tmp", fs::perms(01777));
  fs::permissions(folder_ / "out", fs::perms(01777));
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // cupsd starts.
  std::ofstream(folder_ / "cupsd.conf") << "LogLevel info\n"
                                        << "Listen " << server() << "\n"
                                        << "Browsing No\n"
                                        << "DefaultAuthType None\n"
                                        << "WebInterface No\n"
                                        << "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                                        << "<Location /admin>\n  Order allow,deny\n  Allow localhost\n</Location>\n";
  // FileDevice lets queues print to file: URIs, which add_queue() relies on. The directory
  // settings keep spool, state and logs inside the folder, while programs and data come from the
  // installed CUPS.
  std::ofstream(folder_ / "cups-files.conf") << "FileDevice Yes\n"
                                             << "ServerRoot " << folder_.string() << "\n"
                                             << "RequestRoot " << (folder_ / "spool").string() << "\n"
                                             << "TempDir " << (folder_ / "tmp").string() << "\n"
                                             << "CacheDir " << (folder_ / "cache").string() << "\n"
                                             << "StateDir " << (folder_ / "state").string() << "\n"
                                             << "ErrorLog " << (folder_ / "log" / "error_log").string() << "\n"
                                             << "AccessLog " << (folder_ / "log" / "access_log").string() << "\n"
                                             << "PageLog " << (folder_ / "log" / "page_log").string() << "\n"
                                             << "ServerBin /usr/lib/cups\n"
                                             << "DataDir /usr/share/cups\n"
                                             << "SystemGroup root\nUser lp\nGroup lp\n";
  // The paths are made before the fork so that the child has only system calls left to do before
  // it becomes cupsd.
  std::string log = (folder_ / "log" / "cupsd.out").string();
  std::string conf = (folder_ / "cupsd.conf").string(), files = (folder_ / "cups-files.conf").string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork for cupsd");
  // With -f cupsd stays in the foreground, so `pid_` remains the scheduler's own process. If exec
  // fails, _exit(127) ends the child without running the test program's exit handlers, and the
  // parent sees it as a stop at start.
  if (pid_ == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::dup2(fd, 1), ::dup2(fd, 2);
    ::execl(CUPSD, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
  while (!answers(server())) {
    int status = 0;
    // Without this check a cupsd that rejects its configuration would be noticed only when the ten
    // seconds are up. WNOHANG keeps the check from blocking.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("cupsd stopped at start; see " + log);
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("cupsd did not answer; see " + log);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateCups::~PrivateCups() {
  // kill() treats 0 and -1 as whole groups of processes, so only a real child id may go on.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
  int status = 0;
  // waitpid returns 0 while the child still runs. Once it has exited, the same call collects it,
  // so no zombie is left. After ten seconds SIGKILL takes over, and the blocking wait that follows
  // collects the child.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PrivateCups::run_client(const std::string& command) const {
  // Only the administration commands, and only against our socket.
  std::string line = "CUPS_SERVER=" + quoted(server()) + " " + command + " >>" +
                     quoted((folder_ / "log" / "clients.out").string()) + " 2>&1";
  // The line runs through the shell, so callers must quote each value they put in `command`. Any
  // non-zero exit becomes an exception; the tool's own message is in clients.out.
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void PrivateCups::add_queue(const std::string& name, const fs::path& ppd) const {
  run_client("lpadmin -p " + quoted(name) + " -E -v " + quoted("file://" + output(name).string()) + " -P " +
             quoted(ppd.string()));
}

void PrivateCups::set_default(const std::string& name) const {
  run_client("lpadmin -d " + quoted(name));
}

void PrivateCups::stop_queue(const std::string& name, const std::string& reason) const {
  run_client("cupsdisable -r " + quoted(reason) + " " + quoted(name));
}

void PrivateCups::reject_jobs(const std::string& name, const std::string& reason) const {
  run_client("cupsreject -r " + quoted(reason) + " " + quoted(name));
}

// Polls every 50 ms. With zero or negative `seconds` the loop never runs and the result is false,
// even if no job is pending.
bool PrivateCups::wait_until_idle(double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The pipeline's status is grep's: 0 when lpstat printed at least one non-empty line, which
  // means a job is still listed.
  std::string check = "CUPS_SERVER=" + quoted(server()) + " lpstat -o 2>/dev/null | grep -q .";
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::system(check.c_str()) != 0) return true;  // no job listed
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace testsupport
