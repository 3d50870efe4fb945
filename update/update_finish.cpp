/*
 * Writes the upgrade script, closes the window, starts the script and exits, in that order,
 * because only a failure before the window closes can still be handed back to the caller.
 */
#include "update/update_finish.h"

#include <spdlog/spdlog.h>

#include "update/upgrade_script.h"

namespace update {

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
    start_upgrade_script(script, paths);
  } catch (const std::exception& e) {
    // The window is gone already; the new version waits in PrintTest.
    spdlog::error("the upgrade script cannot be started: {}", e.what());
  }
  // Reached after a failed start too, so the status is 0 either way.
  exit_process(0);
  return true;
}

}  // namespace update
