// Reading request bodies, for every route: a buffered body into the call's
// values and files, or a form whose uploaded file goes straight to disk as
// it arrives, for routes that take large files.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "web/http/call.h"
#include "web/http/folder_budget.h"
#include "web/http/server.h"

namespace web {

// The length a request declares for its body (0 when it declares none).
size_t declared_length(const httplib::Request& req);

// The memory that the bodies held at once may take together, across
// connections.
class BodyBudget {
 public:
  explicit BodyBudget(size_t total) : total_(total), free_(total) {}
  // Takes n bytes, waiting up to `wait` for other requests to give theirs
  // back; false when they did not in time.
  bool take(size_t n, std::chrono::milliseconds wait);
  void give_back(size_t n);
  size_t total() const { return total_; }

 private:
  const size_t total_;
  std::mutex m_;
  std::condition_variable given_back_;
  size_t free_;
};

// One request's body: counted against its route's bound as it is read (the
// library checks its payload limit only for bodies with a Content-Length, so
// a chunked body would otherwise grow without end), and what is kept of it
// in memory held from the budget until the request ends.
class BodyBound {
 public:
  BodyBound(size_t limit, BodyBudget& budget, std::chrono::milliseconds wait = BODY_MEMORY_WAIT)
      : limit_(limit), budget_(budget), wait_(wait) {}
  ~BodyBound() { budget_.give_back(taken_); }
  BodyBound(const BodyBound&) = delete;
  BodyBound& operator=(const BodyBound&) = delete;

  size_t limit() const { return limit_; }
  // Counts n bytes read; false once the bound is passed (stop reading then).
  bool add(size_t n);
  // Holds n more bytes kept in memory; false when the budget could not give
  // them within the wait (stop reading then).
  bool hold(size_t n);
  // Makes sure n bytes in all are held, before reading what they are for.
  bool hold_ahead(size_t n);
  // After reading: 413 past the bound, 503 when the budget ran out, 400
  // when the body could not be read.
  void check(bool read_ok) const;

 private:
  bool take(size_t n);
  const size_t limit_;
  BodyBudget& budget_;
  const std::chrono::milliseconds wait_;
  size_t read_ = 0;   // bytes of the body read so far
  size_t held_ = 0;   // bytes of it kept in memory
  size_t taken_ = 0;  // bytes taken from the budget, at least held_
  bool starved_ = false;
};

// Reads the body of a route that does not stream it through c.bound: a
// multipart body's plain fields into c.form and its files into c.files, a
// form-encoded body into c.body and c.form, any other body into c.body.
void read_body(Call& c);

// The file field of a streamed form. Its content waits in a temporary file
// beside its destination until commit(); otherwise it is removed.
class StreamedUpload {
 public:
  StreamedUpload() = default;
  ~StreamedUpload();
  StreamedUpload(StreamedUpload&& other) noexcept;
  StreamedUpload& operator=(StreamedUpload&&) = delete;
  StreamedUpload(const StreamedUpload&) = delete;

  bool present = false;      // the body held the field
  std::string filename;      // the name the client sent, possibly empty
  std::string failure;       // why the content could not be kept, if it could not
  bool over_budget = false;  // the folder's bound left no room for it

  // Moves the content to `destination`, replacing a file of that name.
  // Throws when there is no kept content or the move fails.
  void commit(const std::filesystem::path& destination);

 private:
  friend StreamedUpload stream_form(Call&, const std::string&, const std::filesystem::path&,
                                    const std::function<bool(const std::string&)>&, FolderBudget*, long long);
  void release_budget(long long replaced);
  std::filesystem::path temp_;
  FolderBudget* budget_ = nullptr;
  long long taken_ = 0;
};

// Reads the body of a streaming route through c.bound: plain fields into
// c.form, and the first file of `field` into a temporary file in `folder`
// when `keep(filename)` says it is wanted; any other file content is read
// and dropped. Only the fields are held in memory. With a `budget`, the kept
// file takes its bytes from it within `limit`; one that would pass the limit
// is dropped, with `over_budget` set.
StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep, FolderBudget* budget = nullptr,
                           long long limit = 0);

}  // namespace web
