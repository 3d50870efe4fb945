/*
 * Keeps the autostart choice as a desktop entry whose mere existence means "on"; nothing inside it
 * is read back.
 */
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/autostart.h"

namespace {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::filesystem::path entry_file() {
  std::filesystem::path config;
  // A variable that is set but empty counts as unset. With neither usable this throws, which
  // autostart_enabled turns into false and set_autostart passes on.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::filesystem::path(home) / ".config";
  } else {
    throw std::runtime_error("neither XDG_CONFIG_HOME nor HOME is set");
  }
  return config / "autostart" / "corvanta.desktop";
}

// A desktop entry's Exec argument: quoted, with its reserved characters
// escaped.
std::string exec_argument(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A percent sign starts a field code in Exec and is doubled: /opt/a$b%c becomes
    // "/opt/a\$b%%c".
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool autostart_enabled() {
  try {
    return std::filesystem::exists(entry_file());
  } catch (const std::exception&) {
    return false;
  }
}

void set_autostart(bool on, const std::filesystem::path& program) {
  auto file = entry_file();
  if (!on) {
    std::error_code failed;
    // remove returns false for a missing file too; only the error code tells a failure, so
    // switching off twice succeeds.
    if (!std::filesystem::remove(file, failed) && failed)
      throw std::runtime_error("cannot remove " + file.string() + ": " + failed.message());
    return;
  }
  std::filesystem::create_directories(file.parent_path());
  auto absolute = std::filesystem::absolute(program);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "[Desktop Entry]\nType=Application\nName=Corvanta\n"
      << "Exec=" << exec_argument(absolute.string()) << "\n"
      << "Path=" << absolute.parent_path().string() << "\n"
      << "X-GNOME-Autostart-enabled=true\n";
  // Also catches a file that could not be opened, as the stream reports nothing earlier.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}
