#include "web/http/body.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "base/log_text.h"
#include "web/http/body_input.h"
#include "web/http/form_text.h"
#include "web/http/http_error.h"

namespace web {

namespace {

// A body read in pieces takes its memory from the budget in steps this large.
constexpr size_t BODY_HOLD_STEP = 1u << 20;

bool is_form_type(const httplib::Request& req) {
  return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// How many times over a buffered body is booked against the budget: any
// body twice while it arrives, growing into a larger string; a form-encoded
// one five times once it is in. Five was measured with 60 MB bodies when the
// library parsed forms (the body, its copy of each pair, the value split out
// and the decoded value growing by doubling); the largest value is now
// decoded in place, so five books more than a form takes, on the safe side.
constexpr size_t ARRIVING_COPIES = 2;
constexpr size_t FORM_COPIES = 5;
// The most that a body of declared length is read at once.
constexpr size_t BODY_READ_PIECE = 256u << 10;

// Where the content of a multipart body's file parts goes.
struct FileSink {
  std::function<void(const httplib::MultipartFormData&)> start;  // a file part begins
  std::function<bool(const char*, size_t)> data;                 // a piece of its content; false: stop
};

// Makes room in s for n more bytes: it grows eightfold as the bytes arrive
// (by doubling, a picture's body was copied its whole size over again, into
// memory touched for the first time; what is reserved and not yet written
// takes no memory), but to no more than `most`, so that a body of declared
// length ends in a string of its size.
void make_room(std::string& s, size_t n, size_t most) {
  size_t need = s.size() + n;
  if (need > s.capacity() && need <= most) s.reserve(std::min(most, std::max(need, 8 * s.capacity())));
}

// A body of declared length in no encoding is read from the connection in
// pieces as large as have arrived, straight into c.body: the library's
// reader hands a body over 4 KiB at a time, each a callback here.
bool read_directly(const Call& c) {
  return c.input && c.req.has_header("Content-Length") && !c.req.has_header("Transfer-Encoding") &&
         !c.req.has_header("Content-Encoding");
}

// Reads a body of `declared` length into c.body through the bound.
bool read_declared(Call& c, BodyBound& bound, size_t declared) {
  while (c.body.size() < declared) {
    size_t piece = std::min(BODY_READ_PIECE, declared - c.body.size());
    make_room(c.body, piece, declared);
    ssize_t n = c.input->read_into(c.body, piece);
    if (n <= 0) return false;
    if (!bound.add(static_cast<size_t>(n)) || !bound.hold(ARRIVING_COPIES * static_cast<size_t>(n))) return false;
  }
  return true;
}

// Reads the body through the bound: a multipart body's plain fields into
// c.form and its file parts into `files`; a form-encoded body into c.form;
// any other body into c.body.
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
          if (!in_field) return files.data(data, n);
          if (!bound.hold(ARRIVING_COPIES * n)) return false;
          // The last value of a repeated field is appended to its own entry.
          auto range = c.form.equal_range(field_name);
          std::prev(range.second)->second.append(data, n);
          return true;
        });
  } else {
    // The pre-routing handler has refused a length beyond the bound.
    const size_t declared = std::min(declared_length(c.req), bound.limit());
    if (read_directly(c)) {
      ok = read_declared(c, bound, declared);
    } else {
      ok = (*c.reader)([&](const char* data, size_t n) {
        if (!bound.add(n) || !bound.hold(ARRIVING_COPIES * n)) return false;
        make_room(c.body, n, declared);
        c.body.append(data, n);
        return true;
      });
    }
    if (ok && is_form_type(c.req)) {
      ok = bound.hold((FORM_COPIES - ARRIVING_COPIES) * c.body.size());
      if (ok) parse_form_text(std::move(c.body), c.form);
    }
  }
  bound.check(ok);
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

size_t declared_length(const httplib::Request& req) {
  return req.has_header("Content-Length") ? declared_length(req.get_header_value("Content-Length")) : 0;
}

size_t declared_length(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || end == text.c_str() || text.find('-') != std::string::npos) return SIZE_MAX;
  return static_cast<size_t>(n);
}

BodyBudget::Holder BodyBudget::holder(std::string address) {
  std::lock_guard<std::mutex> lock(m_);
  return {std::move(address), ++next_ticket_, 0};
}

bool BodyBudget::may_take(const Holder& h, size_t n) const {
  // Every body that holds memory waits for more: the oldest goes on, so
  // that it ends and gives its memory back.
  size_t waiting_holders = 0;
  const Holder* oldest = nullptr;
  for (const auto& [ticket, w] : waiting_)
    if (w->taken > 0) {
      ++waiting_holders;
      if (!oldest) oldest = w;
    }
  if (oldest == &h && waiting_holders == holders_) return true;
  if (used_ + n > total_) return false;
  bool others_wait = waiting_from_.size() > waiting_from_.count(h.address);
  if (!others_wait) return true;
  size_t addresses = by_address_.size();
  for (const auto& [address, count] : waiting_from_) addresses += by_address_.count(address) ? 0 : 1;
  auto held = by_address_.find(h.address);
  return (held == by_address_.end() ? 0 : held->second) + n <= total_ / std::max<size_t>(addresses, 1);
}

bool BodyBudget::take(Holder& h, size_t n, std::chrono::milliseconds wait) {
  if (n > total_) return false;
  std::unique_lock<std::mutex> lock(m_);
  bool ok = may_take(h, n);
  if (!ok) {
    waiting_[h.ticket] = &h;
    ++waiting_from_[h.address];
    // One more waiting can leave every holder waiting, or change a share.
    changed_.notify_all();
    ok = changed_.wait_for(lock, wait, [&] { return may_take(h, n); });
    waiting_.erase(h.ticket);
    if (--waiting_from_[h.address] == 0) waiting_from_.erase(h.address);
    changed_.notify_all();
  }
  if (!ok) return false;
  if (h.taken == 0) ++holders_;
  h.taken += n;
  used_ += n;
  by_address_[h.address] += n;
  return true;
}

void BodyBudget::give_back(Holder& h) {
  if (h.taken == 0) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    used_ -= h.taken;
    auto it = by_address_.find(h.address);
    if ((it->second -= h.taken) == 0) by_address_.erase(it);
    --holders_;
    h.taken = 0;
  }
  changed_.notify_all();
}

bool BodyBound::add(size_t n) {
  read_ += n;
  return read_ <= limit_;
}

bool BodyBound::hold(size_t n) {
  held_ += n;
  if (held_ <= holder_.taken) return true;
  return take(std::max(held_ - holder_.taken, std::min(BODY_HOLD_STEP, limit_)));
}

bool BodyBound::take(size_t n) {
  // A body that needs more than all of it takes all of it, and is read
  // alone.
  n = std::min(n, budget_.total() - holder_.taken);
  if (n == 0) return true;
  if (!budget_.take(holder_, n, wait_)) {
    starved_ = true;
    return false;
  }
  return true;
}

void BodyBound::check(bool read_ok) const {
  if (read_ > limit_) throw HttpError(413);
  if (starved_) throw HttpError(503, "no memory for the body within the wait");
  if (!read_ok) throw HttpError(400, "unreadable body");
}

void read_body(Call& c) {
  BodyBound& bound = *c.bound;
  // Memory is taken as the bytes arrive, never for a length only declared.
  FileSink files{[&](const httplib::MultipartFormData& part) { c.files.push_back(part); },
                 [&](const char* data, size_t n) {
                   if (!bound.hold(ARRIVING_COPIES * n)) return false;
                   c.files.back().content.append(data, n);
                   return true;
                 }};
  read_through(c, bound, files);
}

StreamedUpload::~StreamedUpload() {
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
  other.temp_.clear();
  other.budget_ = nullptr;
}

// Bytes still taken and not committed go back to the budget.
void StreamedUpload::release_budget(long long replaced) {
  if (!budget_) return;
  budget_->end(temp_.empty() ? 0 : taken_, replaced);
  budget_ = nullptr;
}

void StreamedUpload::commit(const std::filesystem::path& destination) {
  if (temp_.empty() || !failure.empty()) throw std::runtime_error("uploaded content not kept: " + failure);
  std::error_code ec;
  long long replaced = 0;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(destination, ec)))
    replaced = static_cast<long long>(std::filesystem::file_size(destination, ec));
  std::filesystem::rename(temp_, destination);
  temp_.clear();
  release_budget(ec ? 0 : replaced);
}

StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep, FolderBudget* budget,
                           long long limit) {
  StreamedUpload upload;
  if (!c.reader) return upload;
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
        if (budget) {
          budget->begin(folder);
          upload.budget_ = budget;
        }
        upload.temp_ = temp_name(folder);
        out.reset(std::fopen(upload.temp_.string().c_str(), "wb"));
        if (!out) {
          write_failed();
          upload.temp_.clear();
        }
      },
      [&](const char* data, size_t n) {
        if (!out) return true;
        if (upload.budget_ && !upload.budget_->take(static_cast<long long>(n), limit)) {
          // The rest is read and dropped, and what was kept goes at once.
          upload.over_budget = true;
          upload.failure = "the folder " + folder.string() + " holds as much as it may";
          out.reset();
          std::error_code ec;
          std::filesystem::remove(upload.temp_, ec);
          upload.release_budget(0);
          upload.temp_.clear();
          return true;
        }
        if (upload.budget_) upload.taken_ += static_cast<long long>(n);
        if (std::fwrite(data, 1, n, out.get()) != n) {
          write_failed();
          out.reset();
        }
        return true;
      }};
  read_through(c, *c.bound, files);
  if (out && std::fclose(out.release()) != 0 && upload.failure.empty()) write_failed();
  if (!upload.failure.empty()) spdlog::warn("upload of {}: {}", log_text(upload.filename), upload.failure);
  return upload;
}

}  // namespace web
