#include "app/window_wx.h"

// First: the web service's headers bring in winsock2.h, which on Windows has
// to come before the windows.h that wx's headers include.
#include "app/startup.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <spdlog/spdlog.h>

#include "base/common.h"
#include "base/firewall.h"
#include "base/language.h"
#include "base/path_text.h"
#include "base/platform.h"
#include "base/restart.h"
#include "shell/first_run_wx.h"
#include "shell/frame_wx.h"
#include "shell/settings_dialog_wx.h"
#include "shell/update_hooks_wx.h"
#include "store/database.h"
#include "web/http/files.h"

namespace {

class WindowApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Once per process: the start's failure box, the first-run dialog and the
// window share it.
bool start_window_system(int argc, char** argv) {
  if (wxTheApp) return true;
  wxApp::SetInstance(new WindowApp);
  if (!wxEntryStart(argc, argv)) return false;
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  return true;
}

}  // namespace

bool show_start_failure(const std::string& cause, int argc, char** argv) {
  if (!start_window_system(argc, argv)) return false;
  const wxString text = wxString::FromUTF8(cause + "\n\n" + language::window_text("whatToDo"));
  wxMessageBox(text, wxString::FromUTF8(language::window_text("startFailed")), wxOK | wxICON_ERROR);
  return true;
}

bool create_first_database(const Options& options, int argc, char** argv) {
  if (!start_window_system(argc, argv)) return false;
  std::string probe;
  try {
    probe = load_settings(options.settings).PROBE_HOST;
  } catch (const std::exception&) {
    // The start that follows tells what is wrong with the settings.
  }
  // A new installation speaks the language its setup was run in, from this
  // dialog on.
  const int chosen = setup_language();
  if (chosen >= 0) language::make_current(chosen);
  auto password =
      ask_first_password("http://" + get_host_ip(probe) + ":" + std::to_string(options.port) + "/photo/phone");
  if (!password) return false;
  auto database = options.root / store::DATABASE;
  try {
    store::create_database(database, web::read_file(options.root / "db" / "schema.sql"), *password);
    if (chosen >= 0) store::write_lang(database, chosen);
  } catch (const std::exception& e) {
    std::string cause = "cannot create the database " + text_of(database) + ": " + e.what();
    log_start_failure(options.root, cause);
    show_start_failure(cause, argc, argv);
    return false;
  }
  return true;
}

bool window_available() {
  return display_available();
}

int run_window(Program& program, int argc, char** argv) {
  // Nothing is logged before the window takes over; request lines only come
  // once the web service listens.
  static StdoutEventSink before_window;
  set_up_web_service(program, before_window);

  if (!start_window_system(argc, argv)) {
    write_output(stderr, "corvanta: the window system cannot start; use --headless\n");
    return 1;
  }

  FrameHooks hooks = version_hooks(program.svc.settings);
  SettingsPlace place{program.settings_file, program.svc.root / "settings.example.toml", executable_file()};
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
  // Asked once the window is built, and again after its button.
  hooks.firewall_blocked = [exe = executable_file(), port = program.svc.port] {
    return phones_blocked_by_firewall(exe, port) == FirewallAnswer::blocked;
  };
  hooks.allow_firewall = [exe = executable_file()] { return allow_phones_through_firewall(exe); };
  auto* frame = new Frame(get_host_ip(program.svc.settings.PROBE_HOST), program.svc.root, std::move(hooks));
  program.svc.events = frame;
  // Once a start, also in the day's file: the window may stay in the tray.
  if (frame->firewall_warning_shown()) program.svc.addLine(language::window_text("firewallBlocked"));
  // Another start of the program brings this window back.
  watch_show_requests([frame] { frame->CallAfter([frame] { frame->bring_back(); }); });

  std::string port_failure = start_web_service(program);
  web::WebServer* server = program.server.get();
  frame->addThread({"web service", [server] { return server->ready(); }, [server] { server->stop(); }});

  frame->Centre();
  frame->Show();
  // Some window managers place a new window themselves, ignoring where the
  // program put it; a move after it is shown is honoured.
  frame->Centre();
  keep_awake();
  // The window goes on without the web service; the owner is told why.
  if (!port_failure.empty()) {
    log_start_failure(program.svc.root, port_failure);
    frame->CallAfter([port_failure] { show_start_failure(port_failure, 0, nullptr); });
  }
  wxTheApp->OnRun();

  // Not reached: the tray exit ends the process. Kept for a loop that stops
  // for reasons of its own.
  stop_web_service(program);
  wxEntryCleanup();
  return 0;
}
