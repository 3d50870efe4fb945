// POST /photo/print in mode 1 on the simulated printer, for a phone page's
// 1800 x 3000 PNG and a 4000 x 3000 JPEG: median time and the service's peak
// memory above its resting size, against a held job (mode 0) of the same
// body as the baseline. The service runs in a child process so that its
// memory is measured alone.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_BENCH=ON
//   cmake --build build/bench --target print_bench && build/bench/bench/print_bench
#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "bench/support/print_child.h"
#include "bench/support/print_pictures.h"
#include "tests/support/pictures.h"
#include "tests/support/test_service.h"

namespace {

using namespace testsupport;
using namespace bench;

constexpr int RUNS = 7;

struct Figures {
  double median_ms;
  double median_cpu_ms;  // the service's own CPU time: steadier on a busy machine
  long peak_kb;
};

Figures measure(pid_t child, int port, const std::string& url) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  std::vector<double> ms, cpu;
  long peak = 0;
  httplib::Params form{{"width", "70"}, {"height", "150"}, {"image", url}};
  for (int run = 0; run <= RUNS; ++run) {
    reset_peak(child);
    long resting = status_kb(child, "VmRSS");
    double c0 = cpu_ms(child);
    auto t0 = std::chrono::steady_clock::now();
    auto r = client.Post("/photo/print", form);
    auto t1 = std::chrono::steady_clock::now();
    double c1 = cpu_ms(child);
    if (!r || r->status != 200) throw std::runtime_error("print failed");
    if (run == 0) continue;  // warm-up
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(c1 - c0);
    peak = std::max(peak, status_kb(child, "VmHWM") - resting);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], cpu[cpu.size() / 2], peak};
}

}  // namespace

int main(int argc, char** argv) {
  if (is_child(argc, argv)) return serve();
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
  std::printf("%-20s %8s %8s %8s %11s %11s %9s %10s %8s\n", "picture", "file KB", "held ms", "cpu ms", "printed ms",
              "cpu ms", "peak KB", "decoded KB", "peak/dec");
  for (const auto& c : cases) {
    std::string url = data_url(c.bytes);
    set_print_mode(service, 0);
    Figures held = measure(child, port, url);
    set_print_mode(service, 1);
    Figures printed = measure(child, port, url);
    std::printf("%-20s %8zu %8.1f %8.1f %11.1f %11.1f %9ld %10ld %8.2f\n", c.name, c.bytes.size() / 1024,
                held.median_ms, held.median_cpu_ms, printed.median_ms, printed.median_cpu_ms, printed.peak_kb,
                c.decoded_kb, double(printed.peak_kb) / c.decoded_kb);
  }
  stop_child(service);
  return 0;
}
