// What held connections cost the service: N connections from many loopback
// addresses (each address within its share), either idle or trickling a
// request's head, and, while they are held, the time of an ordinary page
// load from another address. The service runs in a child process; its
// resident memory and threads are read from /proc ("open": connections made
// and not closed by the service, in its backlog or taken in).
//
//     idle_connections_bench [N=4000] [microhttpd]
//
// With "microhttpd" the rows are also measured against a libmicrohttpd
// daemon answering a fixed page of the landing page's size (one event loop
// thread, epoll, the same caps), as a candidate library.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/print_child.h"

#ifdef WITH_MICROHTTPD
#include <microhttpd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Below the service's share per address.
constexpr int PER_ADDRESS = 60;
constexpr int REQUESTS = 10;

void raise_file_limit() {
  rlimit l{};
  getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  setrlimit(RLIMIT_NOFILE, &l);
}

// A connection begun from `source` without waiting for it: the service may
// leave it in its backlog.
int begin_connection(int port, const std::string& source) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  fcntl(s, F_SETFL, O_NONBLOCK);
  if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    close(s);
    return -1;
  }
  return s;
}

// Milliseconds for one page load on a new connection; -1 when it failed or
// took over 10 s.
double page_load(int port) {
  auto begun = Clock::now();
  int s = begin_connection(port, "127.0.0.1");
  if (s < 0) return -1;
  pollfd p{s, POLLOUT, 0};
  if (poll(&p, 1, 10'000) <= 0) return close(s), -1;
  std::string request = "GET /photo/phone HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return close(s), -1;
  std::string got;
  for (;;) {
    int left = 10'000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count());
    p = {s, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return close(s), -1;
    char buf[16384];
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(s);
  if (got.rfind("HTTP/1.1 200", 0) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
}

struct Loads {
  double median = -1, worst = -1;
  int failed = 0;
};

Loads page_loads(int port) {
  std::vector<double> ms;
  Loads l;
  for (int i = 0; i < REQUESTS; ++i) {
    double t = page_load(port);
    if (t < 0) ++l.failed;
    else ms.push_back(t);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    l.median = ms[ms.size() / 2];
    l.worst = ms.back();
  }
  return l;
}

// Of the held sockets, those connected and not closed by the service.
int still_open(const std::vector<int>& held) {
  int open = 0;
  for (int s : held) {
    pollfd p{s, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLERR | POLLHUP))) continue;
    char c;
    if ((p.revents & POLLIN) && recv(s, &c, 1, MSG_PEEK) <= 0) continue;
    if (p.revents & POLLOUT) ++open;
  }
  return open;
}

// Waits up to `ms` for the held connections to be made (the service may take
// a burst in more slowly than it comes).
void wait_connected(const std::vector<int>& held, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (int s : held) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd p{s, POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return;
  }
}

#ifdef WITH_MICROHTTPD
MHD_Result fixed_page(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*, size_t*,
                      void**) {
  static const std::string page(6000, 'x');
  MHD_Response* r =
      MHD_create_response_from_buffer(page.size(), const_cast<char*>(page.data()), MHD_RESPMEM_PERSISTENT);
  MHD_Result ok = MHD_queue_response(connection, 200, r);
  MHD_destroy_response(r);
  return ok;
}

// A libmicrohttpd daemon in a child process, until its input ends.
bench::PrintChild start_microhttpd() {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  bench::PrintChild child;
  child.pid = fork();
  if (child.pid == 0) {
    close(to_child[1]);
    MHD_Daemon* d = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD, 0, nullptr, nullptr, &fixed_page, nullptr,
                                     MHD_OPTION_CONNECTION_LIMIT, 4096u, MHD_OPTION_PER_IP_CONNECTION_LIMIT, 64u,
                                     MHD_OPTION_CONNECTION_TIMEOUT, 5u, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
                                     MHD_OPTION_END);
    int port = d ? MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT)->port : 0;
    if (write(from_child[1], &port, sizeof port) != sizeof port) _exit(1);
    char c;
    while (read(to_child[0], &c, 1) > 0) {
    }
    if (d) MHD_stop_daemon(d);
    _exit(0);
  }
  close(to_child[0]);
  close(from_child[1]);
  child.to_child = to_child[1];
  if (read(from_child[0], &child.port, sizeof child.port) != sizeof child.port || child.port == 0)
    throw std::runtime_error("the daemon did not start");
  close(from_child[0]);
  return child;
}
#endif

// One row, on a service of its own.
void row(bench::PrintChild child, const char* name, size_t n, bool trickle) {
  page_loads(child.port);
  long rss_before = bench::status_kb(child.pid, "VmRSS");
  std::vector<int> held;
  for (size_t i = 0; held.size() < n; ++i) {
    std::string source = "127.0." + std::to_string(10 + i / 250) + "." + std::to_string(1 + i % 250);
    for (int j = 0; j < PER_ADDRESS && held.size() < n; ++j) {
      int s = begin_connection(child.port, source);
      if (s >= 0) held.push_back(s);
    }
  }
  // Well within the time an idle connection may wait for its request;
  // the trickling ones send the first bytes of their request line.
  wait_connected(held, 2000);
  const std::string line = "GET /photo/phone HTTP/1.1\r\n";
  for (size_t k = 0; k < 2; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (trickle)
      for (int s : held) send(s, line.data() + k, 1, MSG_NOSIGNAL);
  }
  int open = still_open(held);
  long rss = bench::status_kb(child.pid, "VmRSS");
  long threads = bench::status_kb(child.pid, "Threads");
  Loads loads = page_loads(child.port);
  std::printf("%-10s %7zu %7d %8ld %9.2f %8ld %10.1f %9.1f %7d\n", name, n, open, rss - rss_before,
              open > 0 ? static_cast<double>(rss - rss_before) / open : 0.0, threads, loads.median, loads.worst,
              loads.failed);
  for (int s : held) close(s);
  bench::stop_child(child);
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::is_child(argc, argv)) return bench::serve(argc, argv);
  size_t n = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 4000;
  raise_file_limit();
  bench::PrintChild child = bench::start_child(argv[0]);
  Loads quiet = page_loads(child.port);
  std::printf("quiet service: page load median %.1f ms, worst %.1f ms; resident %ld kB, threads %ld\n\n",
              quiet.median, quiet.worst, bench::status_kb(child.pid, "VmRSS"), bench::status_kb(child.pid, "Threads"));
  bench::stop_child(child);
  std::printf("%-10s %7s %7s %8s %9s %8s %10s %9s %7s\n", "held", "opened", "open", "+RSS kB", "kB/open", "threads",
              "page ms", "worst ms", "failed");
  row(bench::start_child(argv[0]), "idle", n, false);
  row(bench::start_child(argv[0]), "trickling", n, true);
  if (argc > 2 && std::string(argv[2]) == "microhttpd") {
#ifdef WITH_MICROHTTPD
    row(start_microhttpd(), "mhd idle", n, false);
    row(start_microhttpd(), "mhd trickl", n, true);
#else
    std::printf("built without libmicrohttpd\n");
#endif
  }
}
