#pragma once

#include <string>

namespace web {

// An SVG picture of the QR code of `text` (error correction M, 4-module
// quiet zone).
std::string qr_svg(const std::string& text);

}  // namespace web
