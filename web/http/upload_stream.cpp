#include "web/http/upload_stream.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "web/http/http_error.h"
#include "web/http/server.h"

namespace web {

namespace {

// Kept names never start with a dot, so a temporary file cannot be taken
// for one, nor be downloaded by its name while it grows.
std::filesystem::path temp_name(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return folder / (".upload-" + std::to_string(salt) + "-" + std::to_string(++counter) + ".part");
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

StreamedUpload::~StreamedUpload() {
  if (temp_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

StreamedUpload::StreamedUpload(StreamedUpload&& other) noexcept
    : present(other.present),
      filename(std::move(other.filename)),
      failure(std::move(other.failure)),
      temp_(std::move(other.temp_)) {
  other.temp_.clear();
}

void StreamedUpload::commit(const std::filesystem::path& destination) {
  if (temp_.empty() || !failure.empty()) throw std::runtime_error("uploaded content not kept: " + failure);
  std::filesystem::rename(temp_, destination);
  temp_.clear();
}

StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep) {
  StreamedUpload upload;
  if (!c.reader) return upload;
  BodyBound bound(c.req);

  bool ok;
  if (c.req.is_multipart_form_data()) {
    enum class Into { field, file, nothing } into = Into::nothing;
    std::string field_name;
    std::unique_ptr<std::FILE, FileCloser> out;
    ok = (*c.reader)(
        [&](const httplib::MultipartFormData& part) {
          out.reset();
          if (part.filename.empty() && part.content_type.empty()) {
            into = Into::field;
            field_name = part.name;
            c.form.emplace(field_name, "");
            return true;
          }
          into = Into::nothing;
          if (part.name != field || upload.present) return true;
          upload.present = true;
          upload.filename = part.filename;
          if (!keep(part.filename)) return true;
          std::filesystem::path temp = temp_name(folder);
          out.reset(std::fopen(temp.string().c_str(), "wb"));
          if (!out) {
            upload.failure = "cannot write " + temp.string() + ": " + std::strerror(errno);
            return true;
          }
          upload.temp_ = temp;
          into = Into::file;
          return true;
        },
        [&](const char* data, size_t n) {
          if (!bound.add(n)) return false;
          if (into == Into::field) {
            // The last value of a repeated field is appended to its own entry.
            auto range = c.form.equal_range(field_name);
            std::prev(range.second)->second.append(data, n);
          } else if (into == Into::file && std::fwrite(data, 1, n, out.get()) != n) {
            upload.failure = "cannot write " + upload.temp_.string() + ": " + std::strerror(errno);
            into = Into::nothing;
          }
          return true;
        });
    if (out && std::fclose(out.release()) != 0 && upload.failure.empty())
      upload.failure = "cannot write " + upload.temp_.string() + ": " + std::strerror(errno);
  } else {
    std::string body;
    ok = (*c.reader)([&](const char* data, size_t n) {
      if (!bound.add(n)) return false;
      body.append(data, n);
      return true;
    });
    if (ok && c.req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
      httplib::detail::parse_query_text(body, c.form);
  }
  if (bound.exceeded()) throw HttpError(413);
  if (!ok) throw HttpError(400, "unreadable body");
  if (!upload.failure.empty()) spdlog::warn("upload of {}: {}", upload.filename, upload.failure);
  return upload;
}

}  // namespace web
