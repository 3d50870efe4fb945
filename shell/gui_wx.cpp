#include "shell/gui_wx.h"

// First: the web service's headers bring in winsock2.h, which on Windows has
// to come before the windows.h that wx's headers include.
#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include <iostream>

#include "app/common.h"
#include "app/platform.h"
#include "app/restart.h"
#include "app/startup.h"
#include "shell/frame_wx.h"
#include "shell/settings_dialog_wx.h"
#include "shell/update/update_hooks_wx.h"

namespace {

class GuiApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

std::filesystem::path utf8_path(const wxString& s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.utf8_str().data())));
}

}  // namespace

bool gui_available() {
  return display_available();
}

int run_gui(Program& program, int argc, char** argv) {
  // Nothing is logged before the window takes over; request lines only come
  // once the web service listens.
  static StdoutEventSink before_window;
  set_up_web_service(program, before_window);

  wxApp::SetInstance(new GuiApp);
  if (!wxEntryStart(argc, argv)) {
    std::cerr << "corvanta: the window system cannot start; use --headless" << std::endl;
    return 1;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();

  FrameHooks hooks = version_hooks(program.svc.settings);
  SettingsPlace place{program.settings_file, program.svc.root / "settings.example.toml",
                      utf8_path(wxStandardPaths::Get().GetExecutablePath())};
  hooks.open_settings = [place](Frame& frame) {
    show_settings_dialog(&frame, place, [&frame] {
      try {
        start_again_after_exit();
      } catch (const std::exception& e) {
        spdlog::warn("{}", e.what());
        return;
      }
      frame.exit_program();
    });
  };
  auto* frame = new Frame(get_host_ip(program.svc.settings.PROBE_HOST), program.svc.root, std::move(hooks));
  program.svc.events = frame;

  start_web_service(program);
  web::WebServer* server = program.server.get();
  frame->addThread({"web service", [server] { return server->ready(); }, [server] { server->stop(); }});

  frame->Centre();
  frame->Show();
  // Some window managers place a new window themselves, ignoring where the
  // program put it; a move after it is shown is honoured.
  frame->Centre();
  keep_awake();
  wxTheApp->OnRun();

  // Not reached: the tray exit ends the process. Kept for a loop that stops
  // for reasons of its own.
  stop_web_service(program);
  wxEntryCleanup();
  return 0;
}
