// Settings changed in the file's text: the line of the key changes, nothing
// else does.
#include "base/settings_edit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/settings.h"
#include "temp_folder.h"

TEST(SettingsEdit, OneValueChangesAndEveryOtherLineStays) {
  // The text mixes what an edit has to step over: a comment after a value, a list spread over
  // three lines with a comment inside it, a single-quoted string and a table at the end.
  const std::string file =
      "# Settings of this installation\n"
      "BLT_KEY = \"\"   # the 8-character key\n"
      "PLOTTER_PORTS = [\n"
      "  \"/dev/ttyUSB*\",  # the cutter\n"
      "]\n"
      "MY_OWN_KEY = 'kept'\n"
      "PLT_FOLDER_LIMIT_MB = 1024\n"
      "\n"
      "[printer]\n"
      "backend = \"system\"\n";
  struct Case {
    const char* what;
    std::string key;
    SettingValue value;
    // A piece of the edited text, not all of it. It runs into the next line where the neighbours
    // matter: the list case ends in MY_OWN_KEY, so a leftover "]" from the old list would break
    // the match.
    std::string expected;
  } cases[] = {
      {"a string, its comment kept", "BLT_KEY", std::string("12345678"),
       "BLT_KEY = \"12345678\"   # the 8-character key\n"},
      {"a list over lines becomes one line", "PLOTTER_PORTS", std::vector<std::string>{"/dev/ttyS1", "COM3"},
       "PLOTTER_PORTS = [\"/dev/ttyS1\", \"COM3\"]\nMY_OWN_KEY"},
      {"a number", "PLT_FOLDER_LIMIT_MB", 2048LL, "PLT_FOLDER_LIMIT_MB = 2048\n\n[printer]"},
      {"a new key goes before the first table", "PROBE_HOST", std::string("192.168.1.1"),
       "PLT_FOLDER_LIMIT_MB = 1024\n\nPROBE_HOST = \"192.168.1.1\"\n\n[printer]"},
      {"quotes and backslashes are escaped", "CA_FILE", std::string("C:\\certs\\\"shop\".pem"),
       "CA_FILE = \"C:\\\\certs\\\\\\\"shop\\\".pem\"\n"},
  };
  for (const auto& c : cases) {
    // Each case edits the same original text, so no case depends on the one before it.
    std::string out = set_setting(file, c.key, c.value);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
    // Everything else is as it was: the comments, the unknown key, the table.
    for (const char* kept :
         {"# Settings of this installation\n", "MY_OWN_KEY = 'kept'\n", "[printer]\nbackend = \"system\"\n"})
      EXPECT_NE(out.find(kept), std::string::npos) << c.what << ": " << kept;
  }
}

TEST(SettingsEdit, TheProgramReadsWhatWasWritten) {
  testsupport::TempFolder folder("settings-edit");
  std::string text = "PLOTTER_PORTS = []\n[printer]\nbackend = \"simulated\"\n";
  // Each call takes the text the last one returned. BLT_KEY and session_idle_minutes are new here
  // and must land above [printer], since in TOML a key below that header would belong to the
  // table.
  text = set_setting(text, "PLOTTER_PORTS", std::vector<std::string>{"/dev/pts/*"});
  // Eight characters once unescaped: k, a quote, e, y, a backslash, 1, a tab and 8. The quote and
  // the backslash must be escaped in the file to come back unchanged.
  text = set_setting(text, "BLT_KEY", std::string("k\"ey\\1\t8"));
  text = set_setting(text, "session_idle_minutes", 30LL);
  // The unnamed stream closes at the end of this statement, so the text is on disk before
  // load_settings opens the file.
  std::ofstream(folder / "settings.toml", std::ios::binary) << text;
  Settings s = load_settings(folder / "settings.toml");
  EXPECT_EQ(s.PLOTTER_PORTS, std::vector<std::string>{"/dev/pts/*"});
  EXPECT_EQ(s.BLT_KEY, "k\"ey\\1\t8");
  EXPECT_EQ(s.session_idle_minutes, 30);
  EXPECT_EQ(s.printer.backend, PrinterBackend::simulated);
  // The old value has no closing quote, so the edit throws instead of guessing where the value
  // ends.
  EXPECT_THROW(set_setting("BLT_KEY = \"open\n", "BLT_KEY", std::string("x")), std::invalid_argument);
}

TEST(SettingsEdit, WhatAPersonTypesIsCheckedAsTheProgramReadsIt) {
  for (const char* fine : {"", "images.example.com", "192.168.1.20:8080", "localhost", "a-b.c1:1"})
    EXPECT_FALSE(host_problem(fine)) << fine;
  // A result that tests true means a problem was found. Ports 0 and 65536 lie just outside the
  // range 1 to 65535, and a colon needs text on both sides.
  for (const char* wrong : {"http://images.example.com", "host:0", "host:65536", "host:", ":80", "a..b", "-a.b",
                            "a_b.com", "host/path", "two words"})
    EXPECT_TRUE(host_problem(wrong)) << wrong;
  // An empty key passes, as an empty host does above; otherwise the length must be exactly eight,
  // so seven and nine both fail.
  EXPECT_FALSE(blt_key_problem(""));
  EXPECT_FALSE(blt_key_problem("12345678"));
  EXPECT_TRUE(blt_key_problem("1234567"));
  EXPECT_TRUE(blt_key_problem("123456789"));
}
