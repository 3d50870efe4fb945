// The window tests run in a real wxApp on an X display (see with_desktop.sh).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/taskbar.h>

#include <cstdio>

#include "gui_support.h"

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// An assertion inside the toolkit fails the running test instead of opening
// a dialog that nobody answers.
void assert_as_failure(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg) {
  ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

constexpr int TRAY_WAIT_MS = 10000;

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "wxEntryStart failed: no X display (run through tests/gui/with_desktop.sh)\n");
    return 2;
  }
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return 3;
  }
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxSetAssertHandler(assert_as_failure);
  // The tray host may come up a moment after the display.
  if (!guitest::PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, TRAY_WAIT_MS))
    std::fprintf(stderr, "no notification area on this display: the tray tests will fail\n");
  int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
