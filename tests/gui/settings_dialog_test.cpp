// The settings dialog in a real wxApp: checks as typed, what saving writes
// (the file's comments and unknown keys kept), "start with the computer",
// and its look in each language.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <fstream>

#include "gui_support.h"
#include "base/language.h"
#include "shop/language_choice.h"
#include "shell/settings_dialog_wx.h"
#include "tests/support/program_folder.h"
#include "web/http/files.h"

namespace {

namespace fs = std::filesystem;
using guitest::Pump;

// The position is the index handed to language::switch_to, so the order matters: index 2 gives
// settings-es.png.
const char* const LANGUAGE_CODES[] = {"zh", "en", "es", "pt"};

// A note, a trailing comment and an unknown key have to survive a save. CATALOGUE_API_HOST and
// PICTURE_KEEP_DAYS are absent here, so saving has to add them. In TOML a key after [printer]
// belongs to that table, so new top-level keys must go above it.
const char* const FILE_TEXT =
    "# The shop's own notes stay.\n"
    "IMG_API_HOST = \"images.example.com\"   # pictures\n"
    "BLT_KEY = \"\"\n"
    "PLOTTER_PORTS = [\"/dev/pts/*\"]\n"
    "OWN_KEY = 7\n"
    "\n"
    "[printer]\n"
    "backend = \"simulated\"\n";

struct SettingsDialogTest : ::testing::Test {
  testsupport::ProgramFolder folder;
  // Members are initialised in order of declaration, so folder must stay above the paths built
  // from it.
  fs::path file = folder.root() / "settings.toml";
  fs::path config = folder.root() / "config";
  void SetUp() override {
    std::ofstream(file, std::ios::binary) << FILE_TEXT;
    // Sends the autostart entry into the test folder instead of the user's own configuration.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  SettingsPlace place() const { return {file, folder.root() / "settings.example.toml", folder.root() / "corvanta"}; }
};

}  // namespace

TEST_F(SettingsDialogTest, WhatIsTypedIsCheckedAndOnlyWhatChangedIsWritten) {
  language::switch_to(1, {}, folder.database());
  bool restarted = false;
  auto* dialog = new SettingsDialog(nullptr, place(), [&] { restarted = true; });
  dialog->Show();
  Pump(100);
  EXPECT_EQ(dialog->m_text["IMG_API_HOST"]->GetValue(), "images.example.com");
  EXPECT_EQ(dialog->m_patterns->GetValue(), "/dev/pts/*");

  // SetValue raises the text event at once, so the checks have run before the next line. The
  // scheme makes the host refused, and the key has 7 characters where 8 pass below.
  dialog->m_text["CATALOGUE_API_HOST"]->SetValue("https://catalogue.example.com");
  dialog->m_text["BLT_KEY"]->SetValue("1234567");
  EXPECT_FALSE(dialog->m_save->IsEnabled());
  EXPECT_FALSE(dialog->m_problem["CATALOGUE_API_HOST"]->GetLabel().empty());
  EXPECT_FALSE(dialog->m_problem["BLT_KEY"]->GetLabel().empty());
  EXPECT_TRUE(dialog->m_problem["IMG_API_HOST"]->GetLabel().empty());

  dialog->m_text["CATALOGUE_API_HOST"]->SetValue("catalogue.example.com:8443");
  dialog->m_text["BLT_KEY"]->SetValue("12345678");
  EXPECT_TRUE(dialog->m_save->IsEnabled());
  // The comma-separated text becomes a TOML array of two strings, without the blank after the
  // comma.
  dialog->m_patterns->SetValue("/dev/pts/*, /dev/ttyUSB*");
  dialog->m_pictureKeep->SetValue(30);
  dialog->m_autostart->SetValue(true);
  EXPECT_FALSE(dialog->m_restart->IsEnabled());
  ASSERT_TRUE(dialog->save());
  EXPECT_TRUE(dialog->m_restart->IsEnabled());

  std::string text = web::read_file(file);
  // Each fragment is searched for by itself, so their order is not checked. The last one spans two
  // lines and fails if a key is put between [printer] and its backend.
  for (const char* expected : {"# The shop's own notes stay.\n", "IMG_API_HOST = \"images.example.com\"   # pictures\n",
                               "BLT_KEY = \"12345678\"\n", "PLOTTER_PORTS = [\"/dev/pts/*\", \"/dev/ttyUSB*\"]\n",
                               "OWN_KEY = 7\n", "CATALOGUE_API_HOST = \"catalogue.example.com:8443\"\n",
                               "PICTURE_KEEP_DAYS = 30\n", "[printer]\nbackend = \"simulated\"\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("session_idle_minutes"), std::string::npos) << "unchanged values are not written";
  // Reading the file back shows that the added keys parse as top-level settings.
  Settings read = load_settings(file);
  EXPECT_EQ(read.CATALOGUE_API_HOST, "catalogue.example.com:8443");
  EXPECT_EQ(read.PICTURE_KEEP_DAYS, 30);

  std::string entry = web::read_file(config / "autostart" / "corvanta.desktop");
  EXPECT_NE(entry.find("Exec=\"" + (folder.root() / "corvanta").string() + "\""), std::string::npos) << entry;
  dialog->m_autostart->SetValue(false);
  ASSERT_TRUE(dialog->save());
  EXPECT_FALSE(fs::exists(config / "autostart" / "corvanta.desktop"));

  // ProcessEvent runs the handler before it returns, so the flag can be checked without pumping.
  wxCommandEvent click(wxEVT_BUTTON, dialog->m_restart->GetId());
  dialog->m_restart->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(restarted);
  // Destroy leaves the deletion to the event loop; pumping lets it happen while `restarted`, which
  // the callback refers to, still exists.
  dialog->Destroy();
  Pump(50);
}

TEST_F(SettingsDialogTest, AFileThatCannotBeWrittenIsSaidSoAndKeptWhole) {
  auto* dialog = new SettingsDialog(nullptr, place(), {});
  dialog->m_pictureKeep->SetValue(5);
  // A directory under the name settings.toml.new cannot be opened for writing, whatever rights the
  // test runs with.
  fs::create_directory(fs::path(file.string() + ".new"));  // where the new text would go
  EXPECT_FALSE(dialog->save());
  EXPECT_FALSE(dialog->m_message->GetLabel().empty());
  EXPECT_EQ(web::read_file(file), FILE_TEXT);
  dialog->Destroy();
  Pump(50);
}

TEST_F(SettingsDialogTest, ScreenshotsInEveryLanguage) {
  for (int i = 0; i < 4; ++i) {
    language::switch_to(i, {}, folder.database());
    auto* dialog = new SettingsDialog(nullptr, place(), {});
    dialog->m_text["PROBE_HOST"]->SetValue("not a host");
    dialog->Show();
    // The window must be mapped and painted before it can be found by its title and captured.
    Pump(200);
    EXPECT_TRUE(
        guitest::save_screenshot(std::string(dialog->GetTitle().utf8_str()),
                                 fs::path(GUI_ARTIFACT_DIR) / (std::string("settings-") + LANGUAGE_CODES[i] + ".png")));
    dialog->Destroy();
    Pump(50);
  }
  // The chosen language outlives the dialog, so index 0 is set again for the tests that follow.
  language::switch_to(0, {}, folder.database());
}
