#include "shop/job_pictures.h"

#include <optional>

#include "base/data_url.h"
#include "devices/picture.h"
#include "devices/thumbnail.h"
#include "store/database.h"
#include "store/job_list.h"

namespace shop {

JobPictureFile job_picture_file(const Shop& shop, long long id) {
  static const char* const types[] = {nullptr,     "image/png",  "image/jpeg", "image/bmp",
                                      "image/gif", "image/webp", "image/tiff"};
  auto img = store::job_picture(shop.database(), id);
  if (!img) throw JobPictureMissing("no such job");
  auto bytes = decode_data_url(*img);
  if (!bytes) throw JobPictureMissing("the job's picture is not a data URL");
  const char* type = types[static_cast<int>(devices::sniff_format(*bytes))];
  if (!type) throw JobPictureMissing("the job's picture is in no known format");
  return {std::move(*bytes), type};
}

std::string job_thumbnail(Shop& shop, long long id) {
  if (!store::has_picture(shop.database(), id)) throw JobPictureMissing("no such job or picture");
  if (std::optional<std::string> kept = shop.thumbnails.get(id)) return std::move(*kept);
  auto img = store::job_picture(shop.database(), id);
  auto bytes = img ? decode_data_url(*img) : std::nullopt;
  if (!bytes) throw JobPictureMissing("the job's picture is not a data URL");
  std::string thumb;
  try {
    thumb = devices::make_thumbnail(*bytes);
  } catch (const devices::PictureError&) {
    throw JobPictureMissing("the job's picture does not decode");
  }
  shop.thumbnails.put(id, thumb);
  return thumb;
}

}  // namespace shop
