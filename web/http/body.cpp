#include "web/http/body.h"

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

bool is_form_type(const httplib::Request& req) {
  return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// Where the content of a multipart body's file parts goes.
struct FileSink {
  std::function<void(const httplib::MultipartFormData&)> start;  // a file part begins
  std::function<void(const char*, size_t)> data;                 // a piece of its content
};

// Reads the body through the bound: a multipart body's plain fields into
// c.form and its file parts into `files`; a form-encoded body into c.body
// and c.form; any other body into c.body.
void read_through(Call& c, BodyBound& bound, const FileSink& files) {
  bool ok;
  if (c.req.is_multipart_form_data()) {
    bool in_field = false;
    std::string field_name;
    ok = (*c.reader)(
        [&](const httplib::MultipartFormData& part) {
          // A file input sends a file name (empty when nothing was chosen)
          // and a content type; a plain field sends neither.
          in_field = part.filename.empty() && part.content_type.empty();
          if (in_field) {
            field_name = part.name;
            c.form.emplace(field_name, "");
          } else {
            files.start(part);
          }
          return true;
        },
        [&](const char* data, size_t n) {
          if (!bound.add(n)) return false;
          if (in_field) {
            // The last value of a repeated field is appended to its own entry.
            auto range = c.form.equal_range(field_name);
            std::prev(range.second)->second.append(data, n);
          } else {
            files.data(data, n);
          }
          return true;
        });
  } else {
    ok = (*c.reader)([&](const char* data, size_t n) {
      if (!bound.add(n)) return false;
      c.body.append(data, n);
      return true;
    });
    if (ok && is_form_type(c.req)) httplib::detail::parse_query_text(c.body, c.form);
  }
  if (bound.exceeded()) throw HttpError(413);
  if (!ok) throw HttpError(400, "unreadable body");
}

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

BodyBound::BodyBound(const httplib::Request& req) {
  if (req.has_header("Content-Length") &&
      std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > MAX_BODY_BYTES)
    throw HttpError(413);
}

bool BodyBound::add(size_t n) {
  total_ += n;
  return !exceeded();
}

bool BodyBound::exceeded() const { return total_ > MAX_BODY_BYTES; }

void read_body(Call& c) {
  BodyBound bound(c.req);
  FileSink files{[&](const httplib::MultipartFormData& part) { c.files.push_back(part); },
                 [&](const char* data, size_t n) { c.files.back().content.append(data, n); }};
  read_through(c, bound, files);
}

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
  std::unique_ptr<std::FILE, FileCloser> out;
  auto write_failed = [&] {
    upload.failure = "cannot write " + upload.temp_.string() + ": " + std::strerror(errno);
  };
  FileSink files{
      [&](const httplib::MultipartFormData& part) {
        out.reset();
        if (part.name != field || upload.present) return;
        upload.present = true;
        upload.filename = part.filename;
        if (!keep(part.filename)) return;
        upload.temp_ = temp_name(folder);
        out.reset(std::fopen(upload.temp_.string().c_str(), "wb"));
        if (!out) {
          write_failed();
          upload.temp_.clear();
        }
      },
      [&](const char* data, size_t n) {
        if (out && std::fwrite(data, 1, n, out.get()) != n) {
          write_failed();
          out.reset();
        }
      }};
  read_through(c, bound, files);
  if (out && std::fclose(out.release()) != 0 && upload.failure.empty()) write_failed();
  if (!upload.failure.empty()) spdlog::warn("upload of {}: {}", upload.filename, upload.failure);
  return upload;
}

}  // namespace web
