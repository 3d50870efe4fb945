/*
 * Reads progress messages for the gauge and carries out the last steps of an update: write the
 * script, close the window, start the script, exit.
 */
#include "shell/update_display.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "shell/update_channel.h"
#include "shell/upgrade_script.h"

namespace update {

bool is_end_message(const std::string& mstatus) {
  return mstatus.find(END_MESSAGE) != std::string::npos;
}

std::optional<int> progress_percent(const std::string& mstatus) {
  int percent = 0;
  // The number has to fill the whole message: "57" gives 57, "150" is clamped to 100, "57%" gives
  // nullopt.
  auto r = std::from_chars(mstatus.data(), mstatus.data() + mstatus.size(), percent);
  if (r.ec != std::errc() || r.ptr != mstatus.data() + mstatus.size()) return std::nullopt;
  return std::clamp(percent, 0, 100);
}

std::string percent_label(int percent) {
  return " " + std::to_string(percent) + "%";
}

bool finish_update(const UpdatePaths& paths, const std::function<void()>& close_window,
                   const std::function<void(int)>& exit_process) {
  std::filesystem::path script;
  try {
    script = write_upgrade_script(paths);
  } catch (const std::exception& e) {
    spdlog::warn("the update was unpacked but cannot be installed: {}", e.what());
    return false;
  }
  close_window();
  try {
    start_upgrade_script(script, paths.program);
  } catch (const std::exception& e) {
    // The window is gone already; the new version waits in PrintTest.
    spdlog::error("the upgrade script cannot be started: {}", e.what());
  }
  // Runs even after a failed start, since no window is left; true is returned only if exit_process
  // comes back.
  exit_process(0);
  return true;
}

void exit_now(int status) {
  // _Exit runs no destructors or atexit handlers, so buffered log lines are written out first.
  spdlog::default_logger()->flush();
  std::_Exit(status);
}

}  // namespace update
