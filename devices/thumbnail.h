// Small pictures of print jobs for the management page's list: a job's
// design shrunk to fit a box and written as JPEG, a few kilobytes where the
// design itself is hundreds.
#pragma once

#include <string>
#include <string_view>

namespace devices {

// Fits the job list's 72 x 96 box at a third more than its pixels: sharp
// enough to tell designs apart, small enough for 50 of them in a page view.
inline constexpr int THUMBNAIL_WIDTH = 96;
inline constexpr int THUMBNAIL_HEIGHT = 128;
inline constexpr int THUMBNAIL_QUALITY = 70;

// The picture (any format decode_picture reads) scaled down by averaging to
// fit within max_width x max_height, keeping its shape (never scaled up),
// transparency laid over white, as JPEG. Throws PictureError as
// decode_picture does.
std::string make_thumbnail(std::string_view picture, int max_width = THUMBNAIL_WIDTH,
                           int max_height = THUMBNAIL_HEIGHT);

}  // namespace devices
