// POST /photo/print in mode 1 on the simulated printer, for a phone page's
// 1800 x 3000 PNG and a 4000 x 3000 JPEG: median time and the service's peak
// memory above its resting size, against a held job (mode 0) of the same
// body as the baseline, and that against its floor: the data URL written to
// a file and synced, as storing it with synchronous=FULL must at the least;
// beside it the same body refused once read and parsed, the held job's time
// without the store. --held measures the held rows alone.
// The form is encoded once, before the clock runs: the client's work. The
// service runs in a child process so that its memory is measured alone.
// Then a burst: 20 bodies of 60 MB posted to /photo/print at once (refused
// for their width once read), and the service's memory at rest before, at
// its peak, at the last answer and 10 s later, with glibc's allocator as it
// comes and as the program sets it up.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_BENCH=ON
//   cmake --build build/bench --target print_bench && build/bench/bench/print_bench
#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "bench/support/print_child.h"
#include "bench/support/print_pictures.h"
#include "tests/support/pictures.h"
#include "tests/support/test_service.h"
#include "web/http/server.h"

namespace {

using namespace testsupport;
using namespace bench;

constexpr int RUNS = 7;

struct Figures {
  double median_ms;
  double median_cpu_ms;  // the service's own CPU time: steadier on a busy machine
  long peak_kb;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Without `with_width` the body is refused once it is read and parsed (400,
// a value missing): the transfer, the read and the parse without the store.
Figures measure(pid_t child, int port, const std::string& url, bool with_width = true) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  std::vector<double> ms, cpu;
  long peak = 0;
  httplib::Params form{{"height", "150"}, {"image", url}};
  if (with_width) form.emplace("width", "70");
  const std::string body = httplib::detail::params_to_query_str(form);
  const int expected = with_width ? 200 : 400;
  // Peaks are above the size before the first run: what a run freed stays
  // with the service until it has been quiet a moment.
  const long resting = status_kb(child, "VmRSS");
  for (int run = 0; run <= RUNS; ++run) {
    reset_peak(child);
    double c0 = cpu_ms(child);
    auto t0 = std::chrono::steady_clock::now();
    auto r = client.Post("/photo/print", body, "application/x-www-form-urlencoded");
    auto t1 = std::chrono::steady_clock::now();
    double c1 = cpu_ms(child);
    if (!r || r->status != expected)
      throw std::runtime_error("print failed: " + (r ? std::to_string(r->status) : httplib::to_string(r.error())));
    if (run == 0) continue;  // warm-up
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(c1 - c0);
    peak = std::max(peak, status_kb(child, "VmHWM") - resting);
  }
  return {median(ms), median(cpu), peak};
}

// The held job's floor: the data URL written to a file and synced.
double floor_ms(const std::string& folder, const std::string& url) {
  std::string file = folder + "/floor.bin";
  std::vector<double> ms;
  for (int run = 0; run < RUNS; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, url.data(), url.size()) != static_cast<ssize_t>(url.size()) || ::fsync(fd) != 0)
      throw std::runtime_error("cannot write " + file);
    ::close(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  ::unlink(file.c_str());
  return median(ms);
}

struct BurstFigures {
  long idle_kb, peak_kb, last_answer_kb, later_kb;
};

BurstFigures burst(const PrintChild& service) {
  constexpr int SENDERS = 20;
  constexpr size_t BODY = 60'000'000;
  const std::string body = "width=x&height=1&image=" + std::string(BODY - 23, 'A');
  BurstFigures f{status_kb(service.pid, "VmRSS"), 0, 0, 0};
  reset_peak(service.pid);
  std::vector<std::thread> senders;
  for (int i = 0; i < SENDERS; ++i)
    senders.emplace_back([&] {
      httplib::Client client("127.0.0.1", service.port);
      client.set_read_timeout(120, 0);
      client.set_write_timeout(120, 0);
      client.Post("/photo/print", body, "application/x-www-form-urlencoded");
    });
  for (auto& t : senders) t.join();
  f.last_answer_kb = status_kb(service.pid, "VmRSS");
  f.peak_kb = status_kb(service.pid, "VmHWM");
  std::this_thread::sleep_for(std::chrono::seconds(10));
  f.later_kb = status_kb(service.pid, "VmRSS");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (is_child(argc, argv)) return serve(argc, argv);
  const bool held_only = argc > 1 && std::string(argv[1]) == "--held";
  PrintChild service = start_child(argv[0]);
  const pid_t child = service.pid;
  const int port = service.port;

  struct Case {
    const char* name;
    std::string bytes;
    long decoded_kb;
  };
  Case cases[] = {
      {"PNG 1800x3000 RGBA", phone_png(), 1800L * 3000 * 4 / 1024},
      {"JPEG 4000x3000", camera_jpeg(), 4000L * 3000 * 3 / 1024},
  };
  // The floor's file beside the service's database: the same disk.
  const std::string folder = std::filesystem::path(service.database).parent_path().string();
  std::printf("%-20s %8s %8s %8s %8s %10s %8s %10s %11s %11s %9s %10s %8s\n", "picture", "file KB", "floor ms",
              "held ms", "cpu ms", "held/floor", "read ms", "read/floor", "printed ms", "cpu ms", "peak KB",
              "decoded KB", "peak/dec");
  for (const auto& c : cases) {
    std::string url = data_url(c.bytes);
    set_print_mode(service, 0);
    Figures held = measure(child, port, url);
    Figures read = measure(child, port, url, false);
    double floor = floor_ms(folder, url);
    Figures printed{};
    if (!held_only) {
      set_print_mode(service, 1);
      // At rest first: the held rows' memory given back.
      std::this_thread::sleep_for(web::MEMORY_RELEASE_QUIET + std::chrono::seconds(1));
      printed = measure(child, port, url);
    }
    std::printf("%-20s %8zu %8.1f %8.1f %8.1f %10.2f %8.1f %10.2f %11.1f %11.1f %9ld %10ld %8.2f\n", c.name,
                c.bytes.size() / 1024, floor, held.median_ms, held.median_cpu_ms, held.median_ms / floor,
                read.median_ms, read.median_ms / floor, printed.median_ms, printed.median_cpu_ms, printed.peak_kb,
                c.decoded_kb, double(printed.peak_kb) / c.decoded_kb);
  }
  stop_child(service);
  if (held_only) return 0;

  std::printf("\n%-24s %8s %8s %12s %9s %9s\n", "burst 20 x 60 MB", "idle MiB", "peak MiB", "at last MiB",
              "10 s MiB", "10 s/idle");
  for (bool tuned : {false, true}) {
    PrintChild child = start_child(argv[0], tuned);
    BurstFigures f = burst(child);
    stop_child(child);
    std::printf("%-24s %8ld %8ld %12ld %9ld %9.2f\n", tuned ? "allocator as set up" : "glibc as it comes",
                f.idle_kb / 1024, f.peak_kb / 1024, f.last_answer_kb / 1024, f.later_kb / 1024,
                double(f.later_kb) / f.idle_kb);
  }
  return 0;
}
