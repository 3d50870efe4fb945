// Streaming a 1 MB plotter file to a pty whose far end is drained as fast as
// it can be, beside a plain 4 KiB write loop of the same bytes in the same
// run. The sender must stay far above the fastest line rate (115200 baud is
// about 11.5 kB/s), so that it never slows a cut.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "../tests/support/temp_folder.h"
#include "devices/plt_proc.h"
#include "devices/serial_port.h"

namespace {

constexpr size_t FILE_BYTES = 1 << 20;
constexpr size_t PLAIN_CHUNK = 4096;
constexpr int BAUD = 115200;
constexpr int DRAIN_POLL_MS = 50;

// A pty pair with a thread that reads the master side until stopped.
struct DrainedPty {
  int master = -1, slave = -1;
  std::string name;
  std::atomic<bool> stop{false};
  std::atomic<size_t> drained{0};
  std::thread reader;

  DrainedPty() {
    char path[256];
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    name = path;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, DRAIN_POLL_MS) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) drained += static_cast<size_t>(n);
      }
    });
  }
  ~DrainedPty() {
    stop = true;
    reader.join();
    close(master);
    close(slave);
  }
};

// About 1 MB of plotter commands in lines of the usual shape.
std::string plotter_text() {
  std::string text = "IN;SP1;\r\n";
  for (int i = 0; text.size() < FILE_BYTES; ++i)
    text += "PU" + std::to_string(i % 4000) + "," + std::to_string(i % 3000) + ";PD" + std::to_string(i % 3900) + "," +
            std::to_string(i % 2900) + ";\r\n";
  text.resize(FILE_BYTES - 2);
  return text + "\r\n";
}

struct Fixture {
  testsupport::TempFolder folder{"plt-bench"};
  std::filesystem::path file = folder / "bench.plt";
  std::string bytes_without_line_ends;
  Fixture() {
    std::string text = plotter_text();
    std::ofstream(file, std::ios::binary) << text;
    for (char c : text)
      if (c != '\r' && c != '\n') bytes_without_line_ends.push_back(c);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PltProcSend(benchmark::State& state) {
  DrainedPty pty;
  std::atomic<int> cell{0};
  for (auto _ : state) {
    devices::PltProc(fixture().file, pty.name, BAUD).send(cell);
    if (cell.load() != 100) state.SkipWithError("the send did not reach 100");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().bytes_without_line_ends.size()));
}

void BM_Plain4KiBWrites(benchmark::State& state) {
  DrainedPty pty;
  const std::string& bytes = fixture().bytes_without_line_ends;
  for (auto _ : state) {
    devices::SerialPort port(pty.name, BAUD);
    for (size_t at = 0; at < bytes.size(); at += PLAIN_CHUNK)
      port.write(std::string_view(bytes).substr(at, PLAIN_CHUNK));
    port.close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_PltProcSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Plain4KiBWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
