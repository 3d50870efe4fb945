#include "shell/update_hooks_wx.h"

#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/language.h"
#include "update/update_channel.h"
#include "update/update_finish.h"
#include "update/update_thread.h"
#include "update/version_check.h"

namespace {

// The version tab over the window's widgets and its version state.
class FrameVersionTab : public update::VersionTab {
 public:
  explicit FrameVersionTab(Frame& frame) : frame_(frame) {}
  void set_new_version(double version) override { frame_.new_version = version; }
  void set_update_url(const std::string& url) override { frame_.update_url = url; }
  void set_label(const std::string& text) override { frame_.set_new_version_label(wxString::FromUTF8(text)); }
  void enable_update(bool enabled) override { frame_.enable_update(enabled); }

 private:
  Frame& frame_;
};

// Messages arrive on the download thread; the window may be destroyed
// while one is on its way, so the hand-over and the destruction share a lock.
struct Delivery {
  std::mutex m;
  Frame* frame = nullptr;
};

void deliver_updates(Frame& frame) {
  auto delivery = std::make_shared<Delivery>();
  delivery->frame = &frame;
  int id = update::channel().subscribe(update::UPDATE_TOPIC, [delivery](const std::string& mstatus) {
    std::lock_guard lock(delivery->m);
    if (delivery->frame) {
      Frame* target = delivery->frame;
      target->CallAfter([target, mstatus] { target->updateDisplay(mstatus); });
    }
  });
  frame.Bind(wxEVT_DESTROY, [delivery, id, &frame](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != &frame) return;
    update::channel().unsubscribe(id);
    std::lock_guard lock(delivery->m);
    delivery->frame = nullptr;
  });
}

std::function<std::string()> version_document(const Settings& settings, const update::Fetch& fetch) {
  return [&settings, fetch] { return update::fetch_version_document(settings, fetch); };
}

}  // namespace

FrameHooks version_hooks(const Settings& settings, update::Fetch fetch) {
  if (!fetch) fetch = update::outside_fetch(settings);
  auto download = std::make_shared<update::UpdateThread>();
  FrameHooks hooks;
  hooks.check_at_start = [&settings, fetch](Frame& frame) {
    deliver_updates(frame);
    FrameVersionTab tab(frame);
    update::check_at_start(tab, language::lang(), version_document(settings, fetch));
  };
  hooks.on_check_version = [&settings, fetch](Frame& frame) {
    wxBusyCursor busy;  // the check waits for its answer on this thread
    FrameVersionTab tab(frame);
    update::check_at_button(tab, language::lang(), version_document(settings, fetch));
  };
  hooks.on_update = [&settings, download](Frame& frame) {
    frame.show_progress_row();
    // One download at a time: a press while one runs starts nothing more.
    if (download->running()) return;
    download->start({frame.update_url, update::update_paths(frame.root), settings});
  };
  hooks.on_update_end = [](Frame& frame) {
    update::finish_update(
        update::update_paths(frame.root), [&frame] { frame.shut_down(); },
        [](int status) {
          std::fflush(nullptr);
          std::_Exit(status);
        });
  };
  return hooks;
}
