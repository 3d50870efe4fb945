// What the window does with a message of the topic "update" (on the GUI
// thread): show the percentage, or, on "end", swap the folders and exit.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/update_paths.h"

namespace update {

// "end" anywhere in the message finishes the update.
bool is_end_message(const std::string& mstatus);
// The whole percentage of a progress message, kept to the gauge's 0..100.
std::optional<int> progress_percent(const std::string& mstatus);
// The text beside the gauge: " 57%".
std::string percent_label(int percent);

// Writes the upgrade script beside the program's folder, then runs
// `close_window` (the tray exit's steps: close the window, stop the
// registered threads, destroy the window), starts the script in the
// program's folder and calls `exit_process(0)`, which does not return in
// the program. A script that cannot be written stops the finish with a
// warning before anything is closed, and false is returned.
bool finish_update(const UpdatePaths& paths, const std::function<void()>& close_window,
                   const std::function<void(int)>& exit_process);

// Ends the process at once, without further clean-up.
[[noreturn]] void exit_now(int status);

}  // namespace update
