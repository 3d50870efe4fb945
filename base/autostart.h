// Whether the program starts when the user logs in: the user's Run key on
// Windows (the value the installer's box writes), an XDG autostart entry
// elsewhere. `program` is the executable to start.
#pragma once

#include <filesystem>

bool autostart_enabled();
// Throws std::runtime_error when the entry cannot be written or removed.
void set_autostart(bool on, const std::filesystem::path& program);
