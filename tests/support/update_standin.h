// Stand-ins for the version service and the archive host on a loopback
// port, and signed archives made for the tests.
#pragma once

#include <httplib.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/version.h"
#include "outside/outside_client.h"

namespace updatetest {

// Versions beside the one being built, so that a version bump changes no
// test: a tenth above and below it, in hundredths so that they are the
// numbers their texts read as.
inline double version_beside(int hundredths) {
  return std::round(APP_VERSION * 100 + hundredths) / 100;
}
inline const double NEWER_VERSION = version_beside(10);
inline const double OLDER_VERSION = version_beside(-10);
inline const std::string NEWER_TEXT = version_text(NEWER_VERSION);
inline const std::string OLDER_TEXT = version_text(OLDER_VERSION);

class UpdateStandin {
 public:
  UpdateStandin();
  ~UpdateStandin();

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "http://" + host() + path; }

  // Serves `body` at `path`; without a Content-Length it is sent chunked.
  void serve(const std::string& path, std::string body, int status = 200, bool content_length = true);
  // Answers for `path` wait until release() is called.
  void hold(const std::string& path);
  void release();
  // The Range header of every GET, in order, "" when there was none.
  std::vector<std::string> ranges(const std::string& path) const;

 private:
  struct File {
    std::string body;
    int status;
    bool content_length;
  };
  mutable std::mutex m_;
  std::condition_variable released_;
  std::map<std::string, File> files_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::string held_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A GET through a plain client, for the version check (what the outside
// client does for http://, minus TLS).
web::OutsideAnswer loopback_get(const std::string& url, std::chrono::milliseconds timeout);

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned unix_mode = 0100644;
};

// A ZIP archive of the entries, padded with an archive comment to exactly
// `size` bytes when given.
std::string make_zip(const std::vector<ZipEntry>& entries, std::size_t size = 0);

// An Ed25519 release key.
struct ReleaseKey {
  ReleaseKey();
  std::string public_base64;
  std::string public_hex;
  std::string secret;
  std::string sign(const std::string& bytes) const;
};

// A release manifest as the release machine writes it: the version, the
// archive's size and its SHA-256.
std::string make_manifest(const std::string& version, const std::string& archive);

// Serves `archive` at `path` with its manifest (`version`) and the
// manifest's signature by `key` beside it.
void publish_release(UpdateStandin& standin, const std::string& path, const std::string& archive, const ReleaseKey& key,
                     const std::string& version = NEWER_TEXT, bool content_length = true);

std::string read_text(const std::filesystem::path& file);

}  // namespace updatetest
