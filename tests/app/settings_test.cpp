// The settings file: the printer backend is read into its enum, and a value
// that names no backend stops the start with the file and the value named.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "temp_folder.h"

namespace {

TEST(Settings, PrinterBackendFromTheFile) {
  testsupport::TempFolder folder("corvanta-settings");
  const auto file = folder / "settings.toml";
  const struct {
    const char* toml;
    std::optional<PrinterBackend> backend;  // nullopt: the file is refused
  } cases[] = {
      {"", PrinterBackend::system},
      {"[printer]\nname = \"P\"\n", PrinterBackend::system},
      {"[printer]\nbackend = \"system\"\n", PrinterBackend::system},
      {"[printer]\nbackend = \"simulated\"\n", PrinterBackend::simulated},
      {"[printer]\nbackend = \"none\"\n", PrinterBackend::none},
      {"[printer]\nbackend = \"laser\"\n", std::nullopt},
      {"[printer]\nbackend = \"Simulated\"\n", std::nullopt},
      {"[printer]\nbackend = \"\"\n", std::nullopt},
      {"[printer]\nbackend = 1\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    std::ofstream(file, std::ios::trunc) << c.toml;
    if (c.backend) {
      EXPECT_EQ(load_settings(file).printer.backend, *c.backend);
      continue;
    }
    try {
      load_settings(file);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find("settings.toml"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(load_settings(folder / "absent.toml").printer.backend, PrinterBackend::system);
}

}  // namespace
