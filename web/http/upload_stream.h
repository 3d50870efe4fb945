// Reading a form body whose uploaded file goes straight to disk as it
// arrives, for routes that take large files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "web/http/call.h"
#include "web/http/folder_budget.h"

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

// Reads the body of a streaming route within MAX_BODY_BYTES (beyond: 413):
// plain fields into c.form, and the first file of `field` into a temporary
// file in `folder` when `keep(filename)` says it is wanted; any other file
// content is read and dropped. With a `budget`, the kept file takes its
// bytes from it within `limit`; one that would pass the limit is dropped,
// with `over_budget` set.
StreamedUpload stream_form(Call& c, const std::string& field, const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& keep, FolderBudget* budget = nullptr,
                           long long limit = 0);

}  // namespace web
