// Reading a form body whose uploaded file goes straight to disk as it
// arrives, for routes that take large files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "web/http/call.h"

namespace web {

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

// Reads the body of a streaming route within MAX_BODY_BYTES (beyond: 413):
// plain fields into c.form, and the first file of `field` into a temporary
// file in `folder` when `keep(filename)` says it is wanted; any other file
// content is read and dropped.
StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep);

}  // namespace web
