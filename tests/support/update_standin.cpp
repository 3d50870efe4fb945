#include "update_standin.h"

#include <sodium.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "temp_folder.h"

namespace updatetest {

UpdateStandin::UpdateStandin() {
  // One handler takes every path and looks the file up per request, so a test can add or replace
  // files while the server runs.
  server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(m_);
    // Recorded before the wait, so a test can tell that a held request has arrived.
    ranges_[request.path].push_back(request.get_header_value("Range"));
    // Waiting gives up the mutex, so serve() and release() still work meanwhile. The lookup comes
    // after it: a file replaced during the hold is sent in its new form.
    released_.wait(lock, [&] { return held_ != request.path; });
    auto it = files_.find(request.path);
    if (it == files_.end()) {
      response.status = 404;
      return;
    }
    File file = it->second;
    response.status = file.status;
    if (file.content_length) {
      // The library answers a Range itself (206 with Content-Range).
      response.set_content(file.body, "application/octet-stream");
      return;
    }
    // The provider runs after this handler has returned, so it shares ownership of the body
    // instead of pointing at a local.
    auto body = std::make_shared<std::string>(std::move(file.body));
    response.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
      // Sends at most 4096 bytes a call. A body of 10000 goes out at offsets 0, 4096 and 8192, the
      // last piece being 1808 bytes, and ends there since 8192 + 4096 passes the size. An empty
      // body writes nothing and is done at once.
      if (offset < body->size()) sink.write(body->data() + offset, std::min<size_t>(4096, body->size() - offset));
      if (offset + 4096 >= body->size()) sink.done();
      return true;
    });
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() before the loop runs would be lost and the join would hang.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UpdateStandin::~UpdateStandin() {
  // Comes first, since a handler still waiting on a held path would never finish and the join
  // would hang.
  release();
  server_.stop();
  thread_.join();
}

void UpdateStandin::serve(const std::string& path, std::string body, int status, bool content_length) {
  std::lock_guard lock(m_);
  files_[path] = File{std::move(body), status, content_length};
}

void UpdateStandin::hold(const std::string& path) {
  std::lock_guard lock(m_);
  // One path is held at a time; a later call replaces the earlier path.
  held_ = path;
}

void UpdateStandin::release() {
  std::lock_guard lock(m_);
  held_.clear();
  released_.notify_all();
}

std::vector<std::string> UpdateStandin::ranges(const std::string& path) const {
  std::lock_guard lock(m_);
  auto it = ranges_.find(path);
  return it == ranges_.end() ? std::vector<std::string>{} : it->second;
}

web::OutsideAnswer loopback_get(const std::string& url, std::chrono::milliseconds timeout) {
  // The +3 steps over the scheme's own slashes: for http the search starts at index 7, and the
  // first slash from there begins the path.
  auto path_start = url.find('/', url.find("://") + 3);
  httplib::Client client(url.substr(0, path_start));
  client.set_connection_timeout(timeout);
  client.set_read_timeout(timeout);
  auto result = client.Get(url.substr(path_start));
  if (!result) throw std::runtime_error("cannot reach " + url + ": " + httplib::to_string(result.error()));
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

namespace {

std::string write_zip(const std::vector<ZipEntry>& entries, const std::string& comment) {
  testsupport::TempFolder folder("corvanta-zip");
  auto file = folder / "a.zip";
  int error = 0;
  zip_t* za = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
    // entries must live until then.
    zip_source_t* source = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    // The name's bytes go in as given, without a guess at their encoding.
    zip_int64_t index = zip_file_add(za, e.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error("zip_file_add " + e.name + ": " + zip_strerror(za));
    zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
    // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4, stored as 0x81A40000.
    zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(e.unix_mode) << 16);
  }
  if (!comment.empty()) zip_set_archive_comment(za, comment.data(), static_cast<zip_uint16_t>(comment.size()));
  // The archive reaches the disk only here, so the file can't be read back earlier.
  if (zip_close(za) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(za));
  return read_text(file);
}

}  // namespace

// Builds the archive once to learn its size, then again with a comment that fills the gap byte for
// byte: 300 bytes wanted from 250 takes a comment of 50. A size of 0 means no padding.
std::string make_zip(const std::vector<ZipEntry>& entries, std::size_t size) {
  std::string bytes = write_zip(entries, "");
  if (size == 0 || bytes.size() == size) return bytes;
  // A smaller size can't be met, and testing that first keeps the subtraction from wrapping. The
  // ZIP format has 16 bits for the comment's length, hence the upper bound.
  if (size < bytes.size() + 1 || size - bytes.size() > 0xFFFF) throw std::runtime_error("cannot pad to that size");
  return write_zip(entries, std::string(size - bytes.size(), 'c'));
}

ReleaseKey::ReleaseKey() {
  // Returns 1 when already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  // Two digits a byte and the closing NUL: 65 characters for a 32-byte key.
  char hex[sizeof pk * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
  public_hex = hex;
  char base64[sodium_base64_ENCODED_LEN(sizeof pk, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
  public_base64 = base64;
  // Raw bytes that may include zeros, so the length is given.
  secret.assign(reinterpret_cast<char*>(sk), sizeof sk);
}

std::string ReleaseKey::sign(const std::string& bytes) const {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()));
  return std::string(reinterpret_cast<char*>(sig), sizeof sig);
}

std::string make_manifest(const std::string& version, const std::string& archive) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(archive.data()), archive.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return "version=" + version + "\nsize=" + std::to_string(archive.size()) + "\nsha256=" + hex + "\n";
}

void publish_release(UpdateStandin& standin, const std::string& path, const std::string& archive, const ReleaseKey& key,
                     const std::string& version, bool content_length) {
  // The same string is served and signed; a single differing byte would make the signature fail.
  std::string manifest = make_manifest(version, archive);
  standin.serve(path, archive, 200, content_length);
  standin.serve(path + ".manifest", manifest);
  standin.serve(path + ".manifest.sig", key.sign(manifest));
}

// Binary mode keeps line ends and archive bytes unchanged on Windows. A file that can't be opened
// reads as empty.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace updatetest
