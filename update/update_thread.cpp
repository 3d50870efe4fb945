/*
 * Carries out one update from its URL to an unpacked folder. Each helper throws on anything it
 * cannot accept, and run_update is the one place that turns an exception into a logged warning and
 * false. The order matters: the signed manifest is checked first, its size then has to match what
 * the server announces, and the file on disk is verified before the old folder is cleared and the
 * archive unpacked. UpdateThread runs this on a detached thread and shares only a small locked
 * state with it.
 */
#include "update/update_thread.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/log_text.h"
#include "outside/certificate_store.h"
#include "update/update_signature.h"
#include "update/update_unpack.h"

namespace update {

namespace {

struct UpdateFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UrlParts {
  std::string origin;  // scheme://host[:port]
  std::string path;    // /path[?query]
};

UrlParts split_url(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw UpdateFailed("the update URL is not absolute: " + url);
  std::string scheme = url.substr(0, scheme_end);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") throw UpdateFailed("the update URL is neither http nor https: " + url);
  // Without a path this is npos; the count computed from it is then still larger than the rest of
  // the URL, so substr takes everything to the end.
  auto path_start = url.find_first_of("/?#", scheme_end + 3);
  UrlParts parts{scheme + url.substr(scheme_end, path_start - scheme_end), "/"};
  if (parts.origin.size() == scheme.size() + 3) throw UpdateFailed("the update URL has no host: " + url);
  if (path_start != std::string::npos) {
    std::string rest = url.substr(path_start, url.find('#', path_start) - path_start);
    parts.path = rest.empty() || rest[0] != '/' ? "/" + rest : rest;
  }
  return parts;
}

std::unique_ptr<httplib::Client> make_client(const UrlParts& url, const Settings& settings) {
  auto client = std::make_unique<httplib::Client>(url.origin);
  web::prepare_client(*client, settings);
  client->set_connection_timeout(CONNECT_TIMEOUT);
  client->set_read_timeout(READ_TIMEOUT);
  client->set_follow_location(true);
  return client;
}

// The body is counted exactly as sent, so no compression is asked for.
httplib::Headers plain_headers() {
  return {{"Accept-Encoding", "identity"}};
}

bool success(int status) {
  return status >= 200 && status <= 299;
}

// Why a GET failed: the refused status, or the client's error.
std::string failure_text(const httplib::Result& result, int status) {
  // The status stays 0 until an answer's headers arrive, so a failed connection, and a transfer
  // that broke off after a good status, are both told by the client's error.
  if (status != 0 && !success(status)) return "status " + std::to_string(status);
  return httplib::to_string(result.error());
}

// The archive's size from the answer's headers; its body is not read.
long long announced_size(httplib::Client& client, const std::string& path) {
  int status = 0;
  std::string length;
  // The header callback returns false to end the request early, which makes the result an error
  // even when all went well; so the status decides, not the result.
  auto result = client.Get(
      path, plain_headers(),
      [&](const httplib::Response& response) {
        status = response.status;
        length = response.get_header_value("Content-Length");
        return false;
      },
      [](const char*, size_t) { return false; });
  if (!success(status)) throw UpdateFailed("the archive cannot be fetched: " + failure_text(result, status));
  if (length.empty()) throw UpdateFailed("the archive's answer has no Content-Length");
  long long size = 0;
  // The whole text must be one number: "123abc" stops before the end and an overflow sets ec. Zero
  // is refused too, as download divides by the size.
  auto r = std::from_chars(length.data(), length.data() + length.size(), size);
  if (r.ec != std::errc() || r.ptr != length.data() + length.size() || size <= 0)
    throw UpdateFailed("the archive's Content-Length is not a size: " + length);
  if (size > MAX_ARCHIVE_BYTES) throw UpdateFailed("the archive is larger than any release: " + length + " bytes");
  return size;
}

void download(httplib::Client& client, const std::string& path, long long size, const std::filesystem::path& file,
              const Channel& channel) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw UpdateFailed("cannot create " + file.string());
  std::string piece;
  piece.reserve(PIECE_BYTES);
  long long written = 0;
  bool write_failed = false;
  // Flushing makes a failed write show here, so the transfer stops at once. Progress is the whole
  // percent on file: with a size of 4096, the second full piece publishes "50".
  auto write_piece = [&] {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out.flush();
    if (!out) {
      write_failed = true;
      return false;
    }
    written += static_cast<long long>(piece.size());
    piece.clear();
    channel.publish(UPDATE_TOPIC, std::to_string(written * 100 / size));
    return true;
  };

  char range[32];
  std::snprintf(range, sizeof range, "bytes=%d-", 0);
  auto headers = plain_headers();
  headers.emplace("Range", range);
  int status = 0;
  long long received = 0;
  auto result = client.Get(
      path, headers,
      [&](const httplib::Response& response) {
        status = response.status;
        // The range asks for everything from byte 0, so a server answers 206 if it honours ranges
        // and 200 if it does not.
        return status == 200 || status == 206;
      },
      [&](const char* data, size_t length) {
        received += static_cast<long long>(length);
        if (received > size) return false;  // more than announced and signed
        while (length > 0) {
          // The client's chunks need not match the pieces: with 1000 bytes waiting, a chunk of 100
          // gives 24 to fill and write the piece, and 76 start the next.
          std::size_t take = std::min(length, PIECE_BYTES - piece.size());
          piece.append(data, take);
          data += take;
          length -= take;
          if (piece.size() == PIECE_BYTES && !write_piece()) return false;
        }
        return true;
      });
  // Asked before the result, because a failed write also cancels the request and would otherwise
  // be reported as a network failure.
  if (write_failed) throw UpdateFailed("cannot write " + file.string());
  if (!result) throw UpdateFailed("the archive's download failed: " + failure_text(result, status));
  // The last, shorter piece: an archive of 2500 bytes leaves 452 after two full ones.
  if (!piece.empty() && !write_piece()) throw UpdateFailed("cannot write " + file.string());
}

// A small file beside the archive (the manifest or its signature); more
// than `max` bytes is not what was asked for.
std::string fetch_small(const std::string& url, std::size_t max, const Settings& settings) {
  auto parts = split_url(url);
  auto client = make_client(parts, settings);
  std::string body;
  int status = 0;
  auto result = client->Get(
      parts.path, plain_headers(),
      [&](const httplib::Response& response) {
        status = response.status;
        return success(status);
      },
      [&](const char* data, size_t length) {
        body.append(data, length);
        return body.size() <= max;
      });
  // Going over the limit cancels the request as well, so this test comes first to give the real
  // reason. A body shorter than the limit passes here.
  if (body.size() > max) throw UpdateFailed(url + " is larger than " + std::to_string(max) + " bytes");
  if (!result) throw UpdateFailed(url + " cannot be fetched: " + failure_text(result, status));
  return body;
}

}  // namespace

bool run_update(const UpdateJob& job, const Channel& channel) {
  try {
    auto parts = split_url(job.url);
    // The signed manifest first: an older release, or an archive that is not
    // the one it names, is refused before anything is downloaded.
    std::string manifest_text = fetch_small(job.url + MANIFEST_SUFFIX, MAX_MANIFEST_BYTES, job.settings);
    std::string signature = fetch_small(job.url + SIGNATURE_SUFFIX, SIGNATURE_BYTES, job.settings);
    Manifest manifest = verify_manifest(manifest_text, signature, job.settings.UPDATE_PUBLIC_KEY);
    check_newer(manifest, job.running_version);
    auto client = make_client(parts, job.settings);
    long long size = announced_size(*client, parts.path);
    // From here on the announced size equals the signed one, so the limit in download is the
    // signed size too.
    if (size != manifest.size)
      throw UpdateFailed("the archive is announced with " + std::to_string(size) + " bytes, the signed manifest says " +
                         std::to_string(manifest.size));
    download(*client, parts.path, size, job.paths.archive, channel);
    verify_archive(job.paths.archive, manifest);
    // Clears what an earlier unpacking left, so that its files do not mix with the new ones.
    std::filesystem::remove_all(job.paths.print_test);
    unpack_archive(job.paths.archive, job.paths.print_test);
  } catch (const std::exception& e) {
    spdlog::warn("the update from {} stopped and nothing was installed: {}", log_text(job.url), log_text(e.what()));
    return false;
  }
  // Reached only when every step succeeded; a failed run sends no END_MESSAGE.
  channel.publish(UPDATE_TOPIC, END_MESSAGE);
  return true;
}

struct UpdateThread::State {
  std::mutex m;
  std::condition_variable done;
  bool running = false;
};

// The channel is captured by reference and must outlive the detached thread. The flag is set
// before the thread exists, so a second call right after this one already gets false.
bool UpdateThread::start(UpdateJob job, const Channel& channel) {
  if (!state_) state_ = std::make_shared<State>();
  {
    std::lock_guard lock(state_->m);
    if (state_->running) return false;
    state_->running = true;
  }
  // The thread keeps the state alive; the window may go first.
  std::thread([state = state_, job = std::move(job), &channel] {
    // The result is dropped here; listeners learn of success from END_MESSAGE, which is published
    // while running() still returns true.
    run_update(job, channel);
    std::lock_guard lock(state->m);
    state->running = false;
    state->done.notify_all();
  }).detach();
  return true;
}

bool UpdateThread::running() const {
  if (!state_) return false;
  std::lock_guard lock(state_->m);
  return state_->running;
}

// True means only that no run is active, also when none was ever started; it does not tell whether
// the update succeeded.
bool UpdateThread::wait_for(std::chrono::milliseconds timeout) const {
  if (!state_) return true;
  std::unique_lock lock(state_->m);
  return state_->done.wait_for(lock, timeout, [&] { return !state_->running; });
}

}  // namespace update
