/*
 * Encodes the text with libqrencode and draws the dark modules as one SVG path, a rectangle for
 * each horizontal run, in units of one module.
 */
#include "web/formats/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace web {

std::string qr_svg(const std::string& text) {
  // Version 0 lets the library choose a size that fits. The text is passed as a C string, so it
  // ends at the first zero byte.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> q(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                    QRcode_free);
  if (!q) throw std::runtime_error("QR code could not be made");
  const int n = q->width, quiet = 4, size = n + 2 * quiet;
  std::string d;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n;) {
      // The lowest bit of a module's byte tells dark from light; the other bits are masked off.
      if (!(q->data[y * n + x] & 1)) {
        ++x;
        continue;
      }
      int run = 0;
      while (x + run < n && (q->data[y * n + x + run] & 1)) ++run;
      // The top edge of the first corner square is 7 modules wide and gives "M4,4h7v1h-7z".
      d.append("M").append(std::to_string(x + quiet)).append(",").append(std::to_string(y + quiet));
      d.append("h").append(std::to_string(run)).append("v1h-").append(std::to_string(run)).append("z");
      x += run;
    }
  }
  const std::string s = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s +
         "\" shape-rendering=\"crispEdges\" role=\"img\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>"
         "<path d=\"" + d + "\"/></svg>";
}

}  // namespace web
