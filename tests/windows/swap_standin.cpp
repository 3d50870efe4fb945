// Stands in for Corvanta.exe in the update tests under wine.
//   swap_standin old: the running old version finishing an update. It keeps
//     its database open without sharing for a moment after starting the
//     script, as the real program does until it has ended, then ends.
//   swap_standin update URL PUBLIC_KEY PROGRESS_FILE: the old version's
//     whole update: download (each message of the topic "update" written to
//     PROGRESS_FILE), checks, unpacking, then finishing as above.
//   swap_standin: the new version started by the script. It completes the
//     upgrade as the program does at start (the shop's data moved in), then
//     writes started.txt: its working folder and the database it found there.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "update/update_finish.h"
#include "update/update_thread.h"
#include "update/upgrade_complete.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD OLD_PROGRAM_LINGERS_MS = 2000;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string utf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path here = fs::current_path();
  if (argc == 5 && std::string(argv[1]) == "update") {
    update::UpdateJob job;
    job.url = argv[2];
    job.paths = update::update_paths(here);
    job.settings.UPDATE_PUBLIC_KEY = argv[3];
    std::ofstream progress(argv[4], std::ios::binary);
    update::Channel channel;
    channel.subscribe("update", [&](const std::string& message) { progress << message << "\n" << std::flush; });
    if (!update::run_update(job, channel)) return 1;
    progress.close();
    return update::finish_update(
               job.paths, [] {}, [](int status) { ExitProcess(static_cast<UINT>(status)); })
               ? 0
               : 1;
  }
  if (argc > 1 && std::string(argv[1]) == "old") {
    HANDLE db = CreateFileW((here / "db" / "printer.db").wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    bool finished = update::finish_update(
        update::update_paths(here), [] {},
        [db](int status) {
          Sleep(OLD_PROGRAM_LINGERS_MS);
          if (db != INVALID_HANDLE_VALUE) CloseHandle(db);
          ExitProcess(static_cast<UINT>(status));
        });
    return finished ? 0 : 1;
  }
  update::complete_upgrade_at_start(here);
  std::ofstream(here / "started.txt", std::ios::binary)
      << utf8(here) << "\n"
      << read_all(here / "db" / "printer.db");
  return 0;
}
