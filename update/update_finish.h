// The end of an update, once the new version is unpacked: the script that
// swaps the folders is written and started, and the program ends.
#pragma once

#include <functional>

#include "update/update_paths.h"

namespace update {

// Writes the upgrade script beside the program's folder, then runs
// `close_window` (the tray exit's steps: close the window, stop the
// registered threads, destroy the window), starts the script in the
// program's folder and calls `exit_process(0)`, which does not return in
// the program. A script that cannot be written stops the finish with a
// warning before anything is closed, and false is returned.
bool finish_update(const UpdatePaths& paths, const std::function<void()>& close_window,
                   const std::function<void(int)>& exit_process);

}  // namespace update
