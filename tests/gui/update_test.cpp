// The version tab wired to the version check and the update download, in a
// real window: the check while it is built, the update button with the
// progress arriving on the GUI thread, and the check button.
#include <gtest/gtest.h>

#include "base/language.h"
#include "frame_access.h"
#include "gui_support.h"
#include "shell/update_hooks_wx.h"
#include "shop/language_choice.h"
#include "tests/support/program_folder.h"
#include "tests/support/update_standin.h"
#include "update/update_channel.h"

namespace {

namespace fs = std::filesystem;
using guitest::Pump;
using guitest::PumpUntil;

void press(wxButton* button) {
  wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
  pressed.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(pressed);
}

TEST(UpdateWindow, CheckAtStartDownloadOnTheGaugeAndTheCheckButton) {
  testsupport::ProgramFolder folder;  // the database with the stored language
  folder.sql("update tab_config set lang = 1");
  language::load(folder.database());
  testsupport::TempFolder shop("corvanta-gui-update");
  fs::path program = shop / "PrinterProgram";
  fs::create_directories(program);
  fs::create_symlink(fs::path(SOURCE_DIR) / ICON_FILE, program / ICON_FILE);

  updatetest::UpdateStandin standin;
  updatetest::ReleaseKey key;
  std::string archive = updatetest::make_zip({{"corvanta", "new", 0100755}}, 10240);
  updatetest::publish_release(standin, "/pkg.zip", archive, key);
  standin.serve("/pt_version", R"({"version": ")" + updatetest::NEWER_TEXT + R"(", "url": "http:\\\\)" +
                                   standin.host() + R"(\\pkg.zip"})");
  Settings settings;
  settings.VERSION_HOST = standin.host();
  settings.UPDATE_PUBLIC_KEY = key.public_base64;

  FrameHooks hooks = version_hooks(settings, updatetest::loopback_get);
  // The real finish ends the process; here it is only recorded.
  bool ended = false;
  hooks.on_update_end = [&](Frame&) { ended = true; };
  auto* frame = new Frame("192.168.1.20", program, hooks);
  frame->Show();

  EXPECT_EQ(widgets(frame).m_newVersion->GetLabel().utf8_string(),
            "There is a newer version:Ver " + updatetest::NEWER_TEXT);
  EXPECT_TRUE(widgets(frame).m_btnUpdate->IsEnabled());
  EXPECT_EQ(frame->update_url, standin.url("/pkg.zip"));
  EXPECT_EQ(frame->new_version, updatetest::NEWER_VERSION);
  EXPECT_FALSE(frame->progress_row_shown());

  standin.hold("/pkg.zip");
  press(widgets(frame).m_btnUpdate);
  EXPECT_TRUE(frame->progress_row_shown());
  press(widgets(frame).m_btnUpdate);  // while the first download waits: nothing more
  standin.release();
  ASSERT_TRUE(PumpUntil([&] { return ended; }, 20000));
  EXPECT_EQ(widgets(frame).m_updateProgress->GetValue(), 100);
  EXPECT_EQ(widgets(frame).m_updatePercent->GetLabel().utf8_string(), " 100%");
  EXPECT_EQ(standin.ranges("/pkg.zip").size(), 2u);
  EXPECT_EQ(updatetest::read_text(shop / "PrintTest" / "corvanta"), "new");
  EXPECT_TRUE(widgets(frame).m_btnUpdate->IsEnabled());

  standin.serve("/pt_version", R"({"version": )" + updatetest::OLDER_TEXT + R"(, "url": "http://host/old.zip"})");
  press(widgets(frame).m_btnCheckVersion);
  EXPECT_EQ(widgets(frame).m_newVersion->GetLabel().utf8_string(), "Already the latest version");
  EXPECT_FALSE(widgets(frame).m_btnUpdate->IsEnabled());
  EXPECT_EQ(frame->new_version, updatetest::OLDER_VERSION);

  frame->Destroy();
  Pump(50);
  // The window is gone: a late message reaches nobody.
  update::channel().publish(update::UPDATE_TOPIC, "50");
  Pump(50);
}

}  // namespace
