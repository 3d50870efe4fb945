// Outline previews: the renderer against the bare PNG encoding of the same
// blank canvas (the baseline, measured in the same run), PNG encoder
// settings, the TLS call alone, and the whole request through the service
// with the stand-in store on loopback.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_BENCH=ON
//   cmake --build build/bench --target preview_bench
//   build/bench/bench/preview_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "../tests/support/standin_process.h"
#include "../tests/support/temp_folder.h"
#include "../tests/support/test_ca.h"
#include "../tests/support/test_service.h"
#include "outside/outside_client.h"
#include "outside/outside_pool.h"
#include "web/preview/canvas.h"
#include "web/preview/canvas_png.h"
#include "web/preview/plt_render.h"

namespace {

constexpr int OUTLINE_POINTS = 5000;

// A phone film of 75 × 160 mm: a rounded rectangle (4,000 points) and a
// camera opening (1,000 points), in plotter units.
std::string realistic_outline() {
  constexpr double PI = 3.14159265358979323846;
  constexpr double W = 75 * 40, H = 160 * 40, R = 8 * 40;
  std::string plt = "IN;";
  auto add = [&](double x, double y, bool down) {
    plt += down ? "PD" : "PU";
    plt += std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + ";";
  };
  const int body = OUTLINE_POINTS * 4 / 5;
  // Walk the rounded rectangle by arc length.
  const double straight_w = W - 2 * R, straight_h = H - 2 * R, corner = PI / 2 * R;
  const double perimeter = 2 * straight_w + 2 * straight_h + 4 * corner;
  for (int i = 0; i <= body; ++i) {
    double s = perimeter * i / body, x, y;
    const double legs[8] = {straight_w, corner, straight_h, corner, straight_w, corner, straight_h, corner};
    int leg = 0;
    while (leg < 7 && s > legs[leg]) s -= legs[leg++];
    switch (leg) {
      case 0:
        x = R + s, y = 0;
        break;
      case 1:
        x = W - R + R * std::sin(s / R), y = R - R * std::cos(s / R);
        break;
      case 2:
        x = W, y = R + s;
        break;
      case 3:
        x = W - R + R * std::cos(s / R), y = H - R + R * std::sin(s / R);
        break;
      case 4:
        x = W - R - s, y = H;
        break;
      case 5:
        x = R - R * std::sin(s / R), y = H - R + R * std::cos(s / R);
        break;
      case 6:
        x = 0, y = H - R - s;
        break;
      default:
        x = R - R * std::cos(s / R), y = R - R * std::sin(s / R);
        break;
    }
    add(x, y, i > 0);
  }
  const int hole = OUTLINE_POINTS - body - 1;
  for (int i = 0; i <= hole; ++i) {
    double a = 2 * PI * i / hole;
    add(W / 2 + 600 * std::cos(a), 900 + 600 * std::sin(a), i > 0);
  }
  return plt;
}

const std::string& outline() {
  static const std::string plt = realistic_outline();
  return plt;
}

web::Canvas blank_canvas(int w_mm, int h_mm) {
  web::Canvas c(w_mm * web::const_ratio, h_mm * web::const_ratio);
  web::draw_frame(c);
  return c;
}

void BM_BlankPng(benchmark::State& state) {
  web::Canvas c = blank_canvas(state.range(0), state.range(1));
  size_t bytes = 0;
  for (auto _ : state) bytes = web::encode_png(c).size();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BlankPng)->Args({100, 200})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

void BM_PlotPlt(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) bytes = web::plot_plt(outline(), state.range(0), state.range(1)).png.size();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlotPlt)->Args({100, 200})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

// Encoder settings on the drawn outline and on the blank canvas, at both
// sizes: filter, zlib level and strategy. The first row is what the preview
// uses; the second is libpng's default.
struct Setting {
  const char* name;
  web::PngOptions options;
};
const Setting SETTINGS[] = {
    {"up/6/default", {6, Z_DEFAULT_STRATEGY, PNG_FILTER_UP}},
    {"adaptive/6/default", {6, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS}},
    {"up/1/default", {1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP}},
    {"up/6/rle", {6, Z_RLE, PNG_FILTER_UP}},
    {"none/6/rle", {6, Z_RLE, PNG_FILTER_NONE}},
    {"none/1/default", {1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
};

void BM_PngSettings(benchmark::State& state) {
  const Setting& setting = SETTINGS[state.range(0)];
  int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  bool drawn = state.range(3) != 0;
  web::Canvas c = drawn ? web::draw_outline(outline(), w, h, web::width_edge).canvas : blank_canvas(w, h);
  size_t bytes = 0;
  for (auto _ : state) bytes = web::encode_png(c, setting.options).size();
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::string(setting.name) + (drawn ? " outline" : " blank"));
}
BENCHMARK(BM_PngSettings)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {100}, {200}, {0, 1}})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1000}, {1000}, {0, 1}})
    ->ArgNames({"setting", "w", "h", "drawn"})
    ->Unit(benchmark::kMillisecond);

void BM_DrawOnly(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(web::draw_outline(outline(), state.range(0), state.range(1), web::width_edge));
}
BENCHMARK(BM_DrawOnly)->Args({100, 200})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

// The store and the service for the request benchmarks, started once.
struct Loopback {
  testsupport::TempFolder data{"corvanta-bench-store"};  // goes last, after the service and the store
  std::unique_ptr<testsupport::StandinProcess> store;
  std::unique_ptr<testsupport::TestService> service;
  Loopback() {
    std::filesystem::create_directories(data / "model");
    std::ofstream(data / "model" / "phone.plt") << outline();
    store = std::make_unique<testsupport::StandinProcess>(data);
    service = std::make_unique<testsupport::TestService>([this](web::Service& svc) {
      svc.settings.MODEL_STORE_HOST = store->https_host();
      svc.settings.CA_FILE = testsupport::test_ca().ca_cert.string();
      svc.settings.BLT_KEY = testsupport::TEST_BLT_KEY;
    });
  }
};
Loopback& loopback() {
  static Loopback l;
  return l;
}

void BM_StoreFetch(benchmark::State& state) {
  auto& l = loopback();
  std::string url = "https://" + l.store->https_host() + "/model/phone.plt";
  for (auto _ : state) benchmark::DoNotOptimize(web::outside_get(l.service->svc.settings, url));
}
BENCHMARK(BM_StoreFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new connection for each fetch: with the origin's TLS session resumed
// (a pool that keeps nothing idle), and with a full handshake (a new pool).
void BM_StoreFetchNewConnection(benchmark::State& state) {
  auto& l = loopback();
  std::string url = "https://" + l.store->https_host() + "/model/phone.plt";
  auto resumed = std::make_unique<web::OutsidePool>(std::chrono::milliseconds(0));
  for (auto _ : state) {
    if (!state.range(0)) resumed = std::make_unique<web::OutsidePool>(std::chrono::milliseconds(0));
    httplib::Request req;
    req.method = "GET";
    benchmark::DoNotOptimize(resumed->send(l.service->svc.settings, url, req, web::OUTSIDE_DEADLINE));
  }
}
BENCHMARK(BM_StoreFetchNewConnection)->Arg(1)->Arg(0)->ArgName("resumed")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewRequest(benchmark::State& state) {
  auto& l = loopback();
  const std::string path = state.range(0) ? "/api/phone/pltfile?file=phone.blt&width=100&height=200"
                                          : "/api/phone/pltfile?file=phone.plt&width=100&height=200";
  auto client = l.service->client();
  for (auto _ : state) {
    auto res = client.Get(path);
    if (!res || res->status != 200) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_PreviewRequest)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
