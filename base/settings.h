// Settings of the installation, read once at start from settings.toml.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/printer_settings.h"

struct Settings {
  std::string secret_key;
  std::string BLT_KEY;
  std::string IMG_API_HOST;
  std::string CATALOGUE_API_HOST;
  std::string MODEL_STORE_HOST;
  std::string VERSION_HOST;
  std::string PLT_LIST_HOST;
  std::string PROBE_HOST;
  std::string CA_FILE;
  std::string UPDATE_PUBLIC_KEY;
  // A log-in ends after this long without use.
  int session_idle_minutes = 12 * 60;
  PrinterSettings printer;

  // Hardening of the plotter upload.
  // Ports a form may name besides those the system lists: glob patterns of
  // device paths ("/dev/pts/*" for a test rig); on Windows only COMn names.
  std::vector<std::string> PLOTTER_PORTS;
  // A send ends when the port has accepted nothing for this long.
  double PLOTTER_STALL_SECONDS = 60;
  // What the plt folder may hold; an upload that would pass it is refused.
  long long PLT_FOLDER_LIMIT_MB = 1024;

  // The event lines' daily files in logs/ are removed once older than this
  // many days; 0 keeps them all.
  int LOG_KEEP_DAYS = 90;
  // Pictures and disk.
  // Pictures of printed jobs older than this many days are removed (their
  // rows stay) once a day; 0 keeps every picture.
  int PICTURE_KEEP_DAYS = 0;
  // Below this much free space on the database's disk the management page
  // and the event list warn.
  long long FREE_SPACE_WARNING_MB = 1024;
  // Below this much free space no new job is stored (507); 0: no floor.
  long long FREE_SPACE_FLOOR_MB = 256;
  // What the jobs of one client address may take within an hour (429
  // beyond); 0: no limit.
  long long STORE_MB_PER_HOUR = 200;

  // The value of a setting that some work needs; throws (and warns, naming
  // the setting) when it has no value, so that work fails with status 500.
  const std::string& require(const std::string& name) const;
  // Names of the settings that have no value, for the warning at start.
  std::vector<std::string> empty_settings() const;
};

// Reads a settings file. A missing file gives empty settings; a file that
// cannot be read throws SettingsError with its name, one that does not parse
// with the file name and line.
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
Settings load_settings(const std::filesystem::path& file);
