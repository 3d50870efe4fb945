// The management page with 100,000 jobs in the database: its first answer
// (time and size) through the real service on loopback, the pages the script
// asks for after it, against the whole list as it was read before paging
// (the baseline, measured in the same run). Target: the first answer under
// 20 ms and under 100 KB.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_TESTS=ON -DENABLE_BENCH=ON
//   cmake --build build/bench --target manage_page_bench corvanta
//   build/bench/bench/manage_page_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/support/test_service.h"
#include "store/database.h"

namespace {

constexpr int JOBS = 100'000;
// A small picture per job: the list never reads pictures, and 100,000 real
// ones (1-20 MB each) would not fit the machine.
constexpr size_t PICTURE_BYTES = 1024;

testsupport::TestService& service() {
  static std::unique_ptr<testsupport::TestService> s = [] {
    auto svc = std::make_unique<testsupport::TestService>();
    SQLite::Database db(svc->folder.database().string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement ins(db,
                          "insert into printer(number,width,height,img,status,create_time) "
                          "values(?,50,80,?,?,datetime('now',?))");
    std::string picture = "data:image/png;base64," + std::string(PICTURE_BYTES, 'A');
    for (int n = 1; n <= JOBS; ++n) {
      ins.bind(1, n);
      ins.bind(2, picture);
      ins.bind(3, n % 100 == 0 ? 0 : 1);  // one in a hundred held
      ins.bind(4, std::to_string(-((JOBS - n) / 100)) + " hours");
      ins.exec();
      ins.reset();
    }
    tx.commit();
    return svc;
  }();
  return *s;
}

void get(benchmark::State& state, const std::string& path) {
  auto& s = service();
  auto http = s.client();
  httplib::Headers h{{"Cookie", s.session_cookie()}};
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = http.Get(path, h);
    if (!r || r->status != 200) state.SkipWithError("no answer");
    bytes = r->body.size();
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
}

void BM_ManageFirstAnswer(benchmark::State& state) {
  get(state, "/manage");
}
void BM_OlderPage(benchmark::State& state) {
  get(state, "/manage/jobs?before=50000");
}
void BM_HeldOnly(benchmark::State& state) {
  get(state, "/manage/jobs?held=1");
}
void BM_FindTicket(benchmark::State& state) {
  get(state, "/manage/jobs?number=77777");
}
void BM_LivePoll(benchmark::State& state) {
  get(state, "/manage/jobs?after=100000&held=1");
}

// Baseline: every job's row, as the page read them before it was paged.
void BM_WholeListBaseline(benchmark::State& state) {
  auto& s = service();
  size_t rows = 0;
  for (auto _ : state) rows = store::list_jobs(s.folder.database()).size();
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(BM_ManageFirstAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTicket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LivePoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeListBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
