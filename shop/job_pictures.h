// A job's picture as stored, for the management page, and its thumbnail for
// the job list (made once, then kept in the shop's cache).
#pragma once

#include <stdexcept>
#include <string>

#include "shop/shop.h"

namespace shop {

// There is no picture to give: no such job, its picture removed, or a
// picture that is no data URL, in no known format or does not decode;
// what() says which.
struct JobPictureMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct JobPictureFile {
  std::string bytes;
  const char* type;  // the media type of its format, "image/png"...
};
// Throws JobPictureMissing.
JobPictureFile job_picture_file(const Shop& shop, long long id);

// The picture shrunk for the list, as JPEG. Throws JobPictureMissing, also
// for a removed job or picture whatever the cache holds.
std::string job_thumbnail(Shop& shop, long long id);

}  // namespace shop
