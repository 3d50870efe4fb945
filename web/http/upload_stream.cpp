/*
 * Reads a form body piece by piece, sending the wanted file to a temporary file and the plain
 * fields to c.form. The returned StreamedUpload owns that file and its open account with the
 * budget: commit() renames the file into place, and otherwise the destructor removes it. A file
 * that cannot be kept is reported through failure while the rest of the body is still read; an
 * oversized or unreadable body throws.
 */
#include "web/http/upload_stream.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "app/log_text.h"
#include "web/http/http_error.h"
#include "web/http/server.h"

namespace web {

namespace {

// Kept names never start with a dot, so a temporary file cannot be taken
// for one, nor be downloaded by its name while it grows.
std::filesystem::path temp_name(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  // The salt is drawn once per process and the counter rises with each name, which keeps names
  // apart both between processes and between threads.
  static const unsigned salt = std::random_device{}();
  return folder / (".upload-" + std::to_string(salt) + "-" + std::to_string(++counter) + ".part");
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

StreamedUpload::~StreamedUpload() {
  // This must come before temp_ is cleared anywhere, as release_budget reads it to tell whether
  // bytes are to be returned.
  release_budget(0);
  if (temp_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

StreamedUpload::StreamedUpload(StreamedUpload&& other) noexcept
    : present(other.present),
      filename(std::move(other.filename)),
      failure(std::move(other.failure)),
      over_budget(other.over_budget),
      temp_(std::move(other.temp_)),
      budget_(other.budget_),
      taken_(other.taken_) {
  // A moved-from path has no guaranteed value, so it is cleared explicitly; otherwise both objects
  // might remove the file or end the budget.
  other.temp_.clear();
  other.budget_ = nullptr;
}

// Bytes still taken and not committed go back to the budget.
void StreamedUpload::release_budget(long long replaced) {
  // A null budget_ means none was begun or it has already ended, so repeated calls do nothing.
  // With 8192 bytes taken, an uncommitted file gives end(8192, 0); a committed one that replaced
  // 3000 bytes gives end(0, 3000).
  if (!budget_) return;
  budget_->end(temp_.empty() ? 0 : taken_, replaced);
  budget_ = nullptr;
}

void StreamedUpload::commit(const std::filesystem::path& destination) {
  if (temp_.empty() || !failure.empty()) throw std::runtime_error("uploaded content not kept: " + failure);
  std::error_code ec;
  long long replaced = 0;
  // The old size must be read before the rename overwrites the file. If reading it fails, ec makes
  // the replaced size count as 0.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(destination, ec)))
    replaced = static_cast<long long>(std::filesystem::file_size(destination, ec));
  std::filesystem::rename(temp_, destination);
  // Clearing temp_ first marks the bytes as committed, so release_budget returns none of them, and
  // the destructor leaves the file alone.
  temp_.clear();
  release_budget(ec ? 0 : replaced);
}

StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep, FolderBudget* budget, long long limit) {
  StreamedUpload upload;
  if (!c.reader) return upload;
  BodyBound bound(c.req);

  bool ok;
  if (c.req.is_multipart_form_data()) {
    // The reader calls the first lambda at the start of each part and the second for its data,
    // possibly many times; into carries the choice from one to the other.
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
          // A second file under the same field is read and dropped. present is set even when
          // keep() then refuses the file.
          if (part.name != field || upload.present) return true;
          upload.present = true;
          upload.filename = part.filename;
          if (!keep(part.filename)) return true;
          if (budget) {
            budget->begin(folder);
            upload.budget_ = budget;
          }
          std::filesystem::path temp = temp_name(folder);
          out.reset(std::fopen(temp.string().c_str(), "wb"));
          if (!out) {
            upload.failure = "cannot write " + temp.string() + ": " + std::strerror(errno);
            return true;
          }
          // Set only once the file is open, so a failed fopen leaves nothing to remove and no
          // bytes to return.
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
          } else if (into == Into::file && upload.budget_ && !upload.budget_->take(static_cast<long long>(n), limit)) {
            // The rest is read and dropped, and what was kept goes at once.
            upload.over_budget = true;
            upload.failure = "the folder " + folder.string() + " holds as much as it may";
            // The file is closed before removal, since Windows does not delete a file that is
            // still open this way. The refused chunk was never added to taken_, so only the
            // earlier chunks are returned.
            out.reset();
            std::error_code ec;
            std::filesystem::remove(upload.temp_, ec);
            upload.release_budget(0);
            upload.temp_.clear();
            into = Into::nothing;
          } else if (into == Into::file) {
            // Counted before writing, because the budget has already given these bytes even if
            // fwrite fails.
            if (upload.budget_) upload.taken_ += static_cast<long long>(n);
            if (std::fwrite(data, 1, n, out.get()) != n) {
              upload.failure = "cannot write " + upload.temp_.string() + ": " + std::strerror(errno);
              into = Into::nothing;
            }
          }
          return true;
        });
    // Closing flushes buffered bytes, so a full disk may show only here. release() keeps the
    // deleter from closing the file twice.
    if (out && std::fclose(out.release()) != 0 && upload.failure.empty())
      upload.failure = "cannot write " + upload.temp_.string() + ": " + std::strerror(errno);
  } else {
    std::string body;
    ok = (*c.reader)([&](const char* data, size_t n) {
      if (!bound.add(n)) return false;
      body.append(data, n);
      return true;
    });
    // A prefix test, so a charset parameter after the type is accepted. A body of another type
    // leaves the form empty.
    if (ok && c.req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
      httplib::detail::parse_query_text(body, c.form);
  }
  // Passing the bound also stops the reader and makes ok false, so this check comes first to give
  // 413 and not 400.
  if (bound.exceeded()) throw HttpError(413);
  if (!ok) throw HttpError(400, "unreadable body");
  if (!upload.failure.empty()) spdlog::warn("upload of {}: {}", log_text(upload.filename), upload.failure);
  return upload;
}

}  // namespace web
