// Picture bombs posted to /photo/print in mode 1 on the simulated printer.
//
// Alone: each bomb posted RUNS times in turn; the median and longest time to
// its answer, the service's CPU time and its peak memory above its resting
// size. Under load: ORDINARY ordinary prints posted at once, first by
// themselves (the baseline), then again while a thread per kind of bomb
// posts BOMBS of that kind one after another; how many ordinary prints
// succeed, how long the bombs take to be refused, and the peak memory of
// each round. The service runs in a child process so that its memory is
// measured alone.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_TESTS=ON -DENABLE_BENCH=ON
//   cmake --build build/bench --target picture_bomb_bench
//   build/bench/bench/picture_bomb_bench [--runs 5] [--bombs 10] [--ordinary 10]
#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "bench/support/print_child.h"
#include "tests/support/picture_bombs.h"
#include "tests/support/pictures.h"
#include "tests/support/test_service.h"

namespace {

using namespace testsupport;
using namespace bench;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Post {
  int status = 0;  // 0: no answer
  double ms = 0;
};

Post post(int port, const std::string& url) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  auto t0 = Clock::now();
  auto r = client.Post("/photo/print", httplib::Params{{"width", "70"}, {"height", "150"}, {"image", url}});
  return {r ? r->status : 0, ms_since(t0)};
}

struct Bomb {
  std::string name;
  std::string url;
  size_t file_bytes;
};

// The ordinary prints, and the bombs between them, all posted at once.
struct Round {
  int ordinary_ok = 0;
  std::vector<double> ordinary_ms;
  int bombs_refused = 0;
  int bombs_accepted = 0;
  std::vector<double> bomb_ms;
  long peak_kb = 0;
  double wall_ms = 0;
};

Round load_round(pid_t child, int port, const std::string& ordinary, int ordinaries, const std::vector<Bomb>& bombs,
                 int per_kind) {
  Round round;
  std::vector<Post> ordinary_posts(ordinaries), bomb_posts(bombs.size() * per_kind);
  reset_peak(child);
  long resting = status_kb(child, "VmRSS");
  auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < ordinaries; ++i) threads.emplace_back([&, i] { ordinary_posts[i] = post(port, ordinary); });
  // A thread per kind of bomb posts its bombs one after another.
  for (size_t kind = 0; kind < bombs.size(); ++kind)
    threads.emplace_back([&, kind] {
      for (int n = 0; n < per_kind; ++n) bomb_posts[kind * per_kind + n] = post(port, bombs[kind].url);
    });
  for (auto& t : threads) t.join();
  round.wall_ms = ms_since(t0);
  round.peak_kb = status_kb(child, "VmHWM") - resting;
  for (const auto& p : ordinary_posts) {
    round.ordinary_ok += p.status == 200;
    round.ordinary_ms.push_back(p.ms);
  }
  for (const auto& p : bomb_posts) {
    round.bombs_refused += p.status == 500;
    round.bombs_accepted += p.status == 200;
    round.bomb_ms.push_back(p.ms);
  }
  return round;
}

int option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::stoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (is_child(argc, argv)) return serve(argc, argv);
  const int runs = option(argc, argv, "--runs", 5);
  const int per_kind = option(argc, argv, "--bombs", 10);
  const int ordinaries = option(argc, argv, "--ordinary", 10);

  PrintChild service = start_child(argv[0]);
  const pid_t child = service.pid;
  const int port = service.port;
  set_print_mode(service, 1);

  // The hand-made bombs, and a complete PNG whose pixels all decode.
  std::vector<Bomb> bombs;
  for (const auto& b : picture_bombs()) bombs.push_back({b.name, data_url(b.bytes), b.bytes.size()});
  std::string png = black_png(12000, 12000);
  bombs.push_back({"PNG 12000 x 12000 complete", data_url(png), png.size()});

  std::printf("Alone, %d runs each (status: the answer; ms: time to the answer)\n", runs);
  std::printf("%-40s %8s %6s %9s %9s %9s %9s\n", "bomb", "bytes", "status", "median ms", "max ms", "cpu ms", "peak KB");
  for (const auto& b : bombs) {
    std::vector<double> ms, cpu;
    long peak = 0;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
      reset_peak(child);
      long resting = status_kb(child, "VmRSS");
      double c0 = cpu_ms(child);
      Post p = post(port, b.url);
      cpu.push_back(cpu_ms(child) - c0);
      ms.push_back(p.ms);
      status = p.status;
      peak = std::max(peak, status_kb(child, "VmHWM") - resting);
    }
    std::printf("%-40s %8zu %6d %9.1f %9.1f %9.1f %9ld\n", b.name.c_str(), b.file_bytes, status, median(ms),
                *std::max_element(ms.begin(), ms.end()), median(cpu), peak);
  }

  // A phone page's picture: smooth colours, 1200 x 2000 pixels.
  auto picture = make_picture(1200, 2000, [](int x, int y) {
    return Rgba{uint8_t(x / 5), uint8_t(y / 8), uint8_t((x + y) / 13), 255};
  });
  std::string ordinary = data_url(png_bytes(picture));

  std::printf("\nUnder load: %d ordinary prints posted at once, alone and with %d of each of the %zu bombs posted\n",
              ordinaries, per_kind, bombs.size());
  std::printf("%-16s %9s %12s %8s %8s %11s %11s %11s %9s %9s\n", "round", "prints ok", "print med ms", "refused",
              "accepted", "bomb med ms", "bomb p90 ms", "bomb max ms", "wall ms", "peak KB");
  Round baseline = load_round(child, port, ordinary, ordinaries, bombs, 0);
  Round loaded = load_round(child, port, ordinary, ordinaries, bombs, per_kind);
  for (const auto& [name, r] : {std::pair<const char*, const Round&>{"prints alone", baseline}, {"with bombs", loaded}}) {
    std::vector<double> sorted = r.bomb_ms;
    std::sort(sorted.begin(), sorted.end());
    double p90 = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];
    double bomb_max = sorted.empty() ? 0 : sorted.back();
    std::printf("%-16s %5d/%-3d %12.1f %8d %8d %11.1f %11.1f %11.1f %9.1f %9ld\n", name, r.ordinary_ok, ordinaries,
                median(r.ordinary_ms), r.bombs_refused, r.bombs_accepted, median(sorted), p90, bomb_max, r.wall_ms,
                r.peak_kb);
  }
  std::printf("print time with bombs / alone: %.2f\n", median(loaded.ordinary_ms) / median(baseline.ordinary_ms));
  std::printf("\nBombs under load, by kind\n%-40s %9s %9s\n", "bomb", "median ms", "max ms");
  for (size_t kind = 0; kind < bombs.size() && per_kind > 0; ++kind) {
    std::vector<double> ms(loaded.bomb_ms.begin() + kind * per_kind, loaded.bomb_ms.begin() + (kind + 1) * per_kind);
    std::printf("%-40s %9.1f %9.1f\n", bombs[kind].name.c_str(), median(ms), *std::max_element(ms.begin(), ms.end()));
  }

  stop_child(service);
  return 0;
}
