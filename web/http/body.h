// Reading request bodies, for every route: a buffered body into the call's
// values and files, or a form whose uploaded file goes straight to disk as
// it arrives, for routes that take large files.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "web/http/call.h"

namespace web {

// Counts a request body against MAX_BODY_BYTES as it is read: the library
// checks its payload limit only for bodies with a Content-Length, so a
// chunked body would otherwise grow without end. A declared length over the
// bound throws HttpError(413) at once.
class BodyBound {
 public:
  explicit BodyBound(const httplib::Request& req);
  // Adds n bytes; false once the bound is passed (stop reading then).
  bool add(size_t n);
  bool exceeded() const;

 private:
  size_t total_ = 0;
};

// Reads the body of a route that does not stream it: a multipart body's
// plain fields into c.form and its files into c.files, a form-encoded body
// into c.body and c.form, any other body into c.body. Beyond the bound: 413.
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

  bool present = false;  // the body held the field
  std::string filename;  // the name the client sent, possibly empty
  std::string failure;   // why the content could not be kept, if it could not

  // Moves the content to `destination`, replacing a file of that name.
  // Throws when there is no kept content or the move fails.
  void commit(const std::filesystem::path& destination);

 private:
  friend StreamedUpload stream_form(Call&, const std::string&, const std::filesystem::path&,
                                    const std::function<bool(const std::string&)>&);
  std::filesystem::path temp_;
};

// Reads the body of a streaming route within the bound (beyond: 413): plain
// fields into c.form, and the first file of `field` into a temporary file in
// `folder` when `keep(filename)` says it is wanted; any other file content
// is read and dropped.
StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep);

}  // namespace web
