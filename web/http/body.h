// Reading request bodies, for every route: a buffered body into the call's
// values and files, or a form whose uploaded file goes straight to disk as
// it arrives, for routes that take large files.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "web/http/call.h"
#include "web/http/folder_budget.h"
#include "web/http/server.h"

namespace web {

// The length a request declares for its body (0 when it declares none).
size_t declared_length(const httplib::Request& req);
// A Content-Length header's value as a length; one that is no number is read
// as the largest, so that it is refused rather than taken for none.
size_t declared_length(const std::string& text);

// The memory that the bodies held at once may take together, across
// connections. A body takes it as its bytes arrive, never ahead for what it
// only declares, so a body that trickles holds little. While another
// address waits, no address takes more than its fair share (the total over
// the addresses holding or waiting). When every body that holds memory
// waits for more, none could end: the oldest of them goes on beyond the
// total, which is the bound at all other times.
class BodyBudget {
 public:
  // One body's part: from where, its place in the order of arrival, what it
  // holds.
  struct Holder {
    std::string address;
    unsigned long long ticket = 0;
    size_t taken = 0;
  };

  explicit BodyBudget(size_t total) : total_(total) {}
  Holder holder(std::string address);
  // Takes n bytes for h, waiting up to `wait` for other bodies to give
  // theirs back; false when they did not in time.
  bool take(Holder& h, size_t n, std::chrono::milliseconds wait);
  // Gives back all that h holds.
  void give_back(Holder& h);
  size_t total() const { return total_; }

 private:
  bool may_take(const Holder& h, size_t n) const;
  const size_t total_;
  std::mutex m_;
  std::condition_variable changed_;
  size_t used_ = 0;
  unsigned long long next_ticket_ = 0;
  std::unordered_map<std::string, size_t> by_address_;    // held, by address
  std::map<unsigned long long, const Holder*> waiting_;    // by ticket
  std::unordered_map<std::string, size_t> waiting_from_;   // waiting bodies, by address
  size_t holders_ = 0;                                     // bodies holding any
};

// One request's body: counted against its route's bound as it is read (the
// library checks its payload limit only for bodies with a Content-Length, so
// a chunked body would otherwise grow without end), and what is kept of it
// in memory held from the budget until the request ends.
class BodyBound {
 public:
  BodyBound(size_t limit, BodyBudget& budget, std::string address = {},
            std::chrono::milliseconds wait = BODY_MEMORY_WAIT)
      : limit_(limit), budget_(budget), holder_(budget.holder(std::move(address))), wait_(wait) {}
  ~BodyBound() { budget_.give_back(holder_); }
  BodyBound(const BodyBound&) = delete;
  BodyBound& operator=(const BodyBound&) = delete;

  size_t limit() const { return limit_; }
  // Counts n bytes read; false once the bound is passed (stop reading then).
  bool add(size_t n);
  // Holds n more bytes kept in memory; false when the budget could not give
  // them within the wait (stop reading then).
  bool hold(size_t n);
  // After reading: 413 past the bound, 503 when the budget ran out, 400
  // when the body could not be read.
  void check(bool read_ok) const;

 private:
  bool take(size_t n);
  const size_t limit_;
  BodyBudget& budget_;
  BodyBudget::Holder holder_;
  const std::chrono::milliseconds wait_;
  size_t read_ = 0;   // bytes of the body read so far
  size_t held_ = 0;   // bytes of it kept in memory
  bool starved_ = false;
};

// Reads the body of a route that does not stream it through c.bound: a
// multipart body's plain fields into c.form and its files into c.files, a
// form-encoded body into c.form (its largest value takes the body's storage,
// and c.body is left empty), any other body into c.body.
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
