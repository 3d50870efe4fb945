#include "base/settings.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <toml.hpp>

#include "base/path_text.h"

namespace {

struct Field {
  const char* name;
  std::string Settings::*member;
};

const Field fields[] = {
    {"secret_key", &Settings::secret_key},
    {"BLT_KEY", &Settings::BLT_KEY},
    {"IMG_API_HOST", &Settings::IMG_API_HOST},
    {"CATALOGUE_API_HOST", &Settings::CATALOGUE_API_HOST},
    {"MODEL_STORE_HOST", &Settings::MODEL_STORE_HOST},
    {"VERSION_HOST", &Settings::VERSION_HOST},
    {"PLT_LIST_HOST", &Settings::PLT_LIST_HOST},
    {"PROBE_HOST", &Settings::PROBE_HOST},
    {"CA_FILE", &Settings::CA_FILE},
    {"UPDATE_PUBLIC_KEY", &Settings::UPDATE_PUBLIC_KEY},
};

const struct {
  PrinterBackend backend;
  const char* text;
} backends[] = {
    {PrinterBackend::system, "system"},
    {PrinterBackend::simulated, "simulated"},
    {PrinterBackend::none, "none"},
};

std::array<int, 2> pair_of(const toml::value& table, const char* key, std::array<int, 2> fallback) {
  if (!table.contains(key)) return fallback;
  auto v = toml::find<std::vector<int>>(table, key);
  if (v.size() != 2) throw SettingsError(std::string("[printer] ") + key + " needs two numbers");
  return {v[0], v[1]};
}

PrinterBackend backend_of(const std::filesystem::path& file, const std::string& text) {
  for (const auto& b : backends)
    if (text == b.text) return b.backend;
  throw SettingsError(text_of(file) + ": [printer] backend \"" + text +
                      "\" is none of \"system\", \"simulated\", \"none\"");
}

// A key that takes a list also takes a single text, as a list of one: what a
// person writes by hand for one port.
std::vector<std::string> texts_of(const toml::value& doc, const char* key) {
  const auto& v = toml::find(doc, key);
  if (v.is_string()) return {v.as_string().str};
  return toml::get<std::vector<std::string>>(v);
}

constexpr double MAX_STALL_SECONDS = 24 * 60 * 60;

void read_plotter_settings(const toml::value& doc, Settings& s) {
  if (doc.contains("PLOTTER_PORTS")) s.PLOTTER_PORTS = texts_of(doc, "PLOTTER_PORTS");
  if (doc.contains("PLOTTER_STALL_SECONDS")) {
    const auto& v = toml::find(doc, "PLOTTER_STALL_SECONDS");
    s.PLOTTER_STALL_SECONDS = v.is_integer() ? static_cast<double>(v.as_integer()) : toml::get<double>(v);
    if (!(s.PLOTTER_STALL_SECONDS > 0 && s.PLOTTER_STALL_SECONDS <= MAX_STALL_SECONDS))
      throw SettingsError("PLOTTER_STALL_SECONDS must be more than 0 and at most a day");
  }
  if (doc.contains("PLT_FOLDER_LIMIT_MB")) {
    s.PLT_FOLDER_LIMIT_MB = toml::find<long long>(doc, "PLT_FOLDER_LIMIT_MB");
    if (s.PLT_FOLDER_LIMIT_MB < 1 || s.PLT_FOLDER_LIMIT_MB > (1LL << 40))
      throw SettingsError("PLT_FOLDER_LIMIT_MB must be a number of megabytes from 1");
  }
  if (doc.contains("LOG_KEEP_DAYS")) {
    s.LOG_KEEP_DAYS = toml::find<int>(doc, "LOG_KEEP_DAYS");
    if (s.LOG_KEEP_DAYS < 0) throw SettingsError("LOG_KEEP_DAYS must be a number of days (0 keeps every file)");
  }
}

constexpr int MAX_PICTURE_KEEP_DAYS = 100 * 365;

void read_storage_settings(const toml::value& doc, Settings& s) {
  if (doc.contains("PICTURE_KEEP_DAYS")) {
    s.PICTURE_KEEP_DAYS = toml::find<int>(doc, "PICTURE_KEEP_DAYS");
    if (s.PICTURE_KEEP_DAYS < 0 || s.PICTURE_KEEP_DAYS > MAX_PICTURE_KEEP_DAYS)
      throw SettingsError("PICTURE_KEEP_DAYS must be a number of days from 0 (keep every picture)");
  }
  if (doc.contains("FREE_SPACE_WARNING_MB")) {
    s.FREE_SPACE_WARNING_MB = toml::find<long long>(doc, "FREE_SPACE_WARNING_MB");
    if (s.FREE_SPACE_WARNING_MB < 0 || s.FREE_SPACE_WARNING_MB > (1LL << 40))
      throw SettingsError("FREE_SPACE_WARNING_MB must be a number of megabytes from 0");
  }
  for (auto [name, value] : {std::pair{"FREE_SPACE_FLOOR_MB", &s.FREE_SPACE_FLOOR_MB},
                             std::pair{"STORE_MB_PER_HOUR", &s.STORE_MB_PER_HOUR}}) {
    if (!doc.contains(name)) continue;
    *value = toml::find<long long>(doc, name);
    if (*value < 0 || *value > (1LL << 40))
      throw SettingsError(std::string(name) + " must be a number of megabytes from 0 (0: none)");
  }
}

}  // namespace

const std::string& Settings::require(const std::string& name) const {
  for (const auto& f : fields) {
    if (name == f.name) {
      const std::string& value = this->*f.member;
      if (value.empty()) {
        spdlog::warn("setting {} has no value", name);
        throw std::runtime_error("setting " + name + " has no value");
      }
      return value;
    }
  }
  throw std::logic_error("unknown setting " + name);
}

std::vector<std::string> Settings::empty_settings() const {
  std::vector<std::string> names;
  for (const auto& f : fields)
    if ((this->*f.member).empty()) names.push_back(f.name);
  return names;
}

Settings load_settings(const std::filesystem::path& file) {
  Settings s;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return s;
  std::ifstream in(file, std::ios::binary);
  if (!in || !std::filesystem::is_regular_file(file, ec))
    throw SettingsError("cannot read the settings file " + text_of(file));
  toml::value doc;
  try {
    doc = toml::parse(in, text_of(file));
    for (const auto& f : fields)
      if (doc.contains(f.name)) s.*f.member = toml::find<std::string>(doc, f.name);
    read_plotter_settings(doc, s);
    read_storage_settings(doc, s);
    if (doc.contains("session_idle_minutes")) {
      s.session_idle_minutes = toml::find<int>(doc, "session_idle_minutes");
      if (s.session_idle_minutes < 1) throw SettingsError("session_idle_minutes must be 1 or more");
    }
    if (doc.contains("printer")) {
      const auto& p = toml::find(doc, "printer");
      if (p.contains("backend")) s.printer.backend = backend_of(file, toml::find<std::string>(p, "backend"));
      s.printer.name = toml::find_or<std::string>(p, "name", s.printer.name);
      s.printer.output = toml::find_or<std::string>(p, "output", s.printer.output);
      s.printer.fail_at = toml::find_or<std::string>(p, "fail_at", s.printer.fail_at);
      s.printer.dpi = pair_of(p, "dpi", s.printer.dpi);
      s.printer.page = pair_of(p, "page", s.printer.page);
      s.printer.offset = pair_of(p, "offset", s.printer.offset);
    }
  } catch (const SettingsError&) {
    throw;
  } catch (const toml::exception& e) {
    // Its message shows the line with a caret; the number said in words too.
    throw SettingsError(text_of(file) + ", line " + std::to_string(e.location().line()) + ":\n" + e.what());
  } catch (const std::exception& e) {
    // toml11's messages already name the file and the line, with a caret.
    throw SettingsError(e.what());
  }
  return s;
}
