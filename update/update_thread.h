// The update download: fetch and check the signed manifest, fetch the archive
// with progress on the topic "update", check it against the manifest, unpack
// it into PrintTest and publish "end".
// The window only listens; this never touches it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/settings.h"
#include "base/version.h"
#include "update/update_channel.h"
#include "update/update_paths.h"

namespace update {

// The archive is written and published in pieces of this size.
inline constexpr std::size_t PIECE_BYTES = 1024;
// More than any release of the program; a larger announcement is refused.
inline constexpr long long MAX_ARCHIVE_BYTES = 1LL << 30;
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
// Per read of the answer, not for the whole download.
inline constexpr std::chrono::seconds READ_TIMEOUT{30};

struct UpdateJob {
  std::string url;
  UpdatePaths paths;
  Settings settings;  // UPDATE_PUBLIC_KEY and the TLS settings
  // Only a signed release newer than this is installed.
  double running_version = APP_VERSION;
};

// Runs the steps in order on the calling thread, publishing the progress and
// finally "end" on `channel`. A step that fails ends the run with a warning
// that says why; nothing is unpacked and false is returned.
bool run_update(const UpdateJob& job, const Channel& channel);

// Runs one update on a thread of its own that ends with the process: the
// window does not wait for it when it closes.
class UpdateThread {
 public:
  // Starts `job` unless a download is still running (then false).
  bool start(UpdateJob job, const Channel& channel = update::channel());
  bool running() const;
  // Waits for the running download; true when it ended in time.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace update
