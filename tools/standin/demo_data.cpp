/*
 * Generates the sample data from code: cut outlines as pen-plotter text, pictures computed pixel
 * by pixel, and the JSON lists that name them. Building a model's catalogue entry also writes its
 * cut files, so the names in catalogue.json come from the same strings as the files on disk. The
 * listed pictures are stored as base64 data URLs, while photo.png holds plain PNG bytes.
 */
#include "tools/standin/demo_data.h"

#include <png.h>
#include <sodium.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "web/preview/blt_cipher.h"
#include "web/http/json_writer.h"

namespace standin {

namespace {

namespace fs = std::filesystem;
using web::Json;

constexpr int UNITS_PER_MM = 40;
// Steps in a quarter turn, 7.5 degrees each; both ends are drawn, so a corner has 13 points.
constexpr int ARC_STEPS = 12;
// The picture formulas below use fixed pixel positions, such as the sea's horizon at row 450, half
// this height; a new size means adjusting them too.
constexpr int PICTURE_WIDTH = 600;
constexpr int PICTURE_HEIGHT = 900;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  // A failed open leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A closed rounded rectangle as pen moves: pen up to the first point, then
// pen down around.
void rounded_rect(std::string& out, double x, double y, double w, double h, double r) {
  // Arc centres with their starting angles in degrees. Each arc sweeps 90 degrees onwards, and the
  // pen-down move to the next arc's first point draws the straight side between them. The radius
  // must not exceed half the width or height, or those sides would run backwards.
  struct Corner {
    double cx, cy, from;
  } corners[] = {{x + w - r, y + r, -90}, {x + w - r, y + h - r, 0}, {x + r, y + h - r, 90}, {x + r, y + r, 180}};
  bool first = true;
  std::string start;
  for (const auto& c : corners) {
    for (int i = 0; i <= ARC_STEPS; ++i) {
      double a = (c.from + 90.0 * i / ARC_STEPS) * std::numbers::pi / 180;
      // Millimetres become whole plotter units only here. With x and y 0, width 71.5 and radius 9,
      // the first point is 62.5,0 mm, written as PU2500,0.
      long px = std::lround((c.cx + r * std::cos(a)) * UNITS_PER_MM);
      long py = std::lround((c.cy + r * std::sin(a)) * UNITS_PER_MM);
      std::string pair = std::to_string(px) + "," + std::to_string(py) + ";";
      if (first) start = pair;
      out += (first ? "PU" : "PD") + pair;
      first = false;
    }
  }
  // Repeats the first point's rounded text, so the outline closes on exactly the same unit.
  out += "PD" + start;
}

// Calls `rgb` for each pixel, taking 0xRRGGBB, and encodes the result in memory. The first libpng
// call has no buffer and only finds the size; the second fills the string and sets `size` to the
// bytes used.
std::string png_of(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
  std::vector<unsigned char> pixels(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = rgb(x, y);
      unsigned char* p = &pixels[(size_t(y) * w + x) * 3];
      p[0] = c >> 16, p[1] = (c >> 8) & 0xff, p[2] = c & 0xff;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png size");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

std::string data_url(const std::string& png) {
  std::string b64(sodium_base64_ENCODED_LEN(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the terminating NUL
  return "data:image/png;base64," + b64;
}

// Blends each colour channel separately: t = 0 gives `a`, t = 1 gives `b`. Halfway from 0xff7043
// to 0xffeb3b is 0xffad3f, fractions being cut off. Each channel must stay within 0 to 255, or it
// would spill into its neighbour.
uint32_t mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int s) { return uint32_t(((a >> s) & 0xff) * (1 - t) + ((b >> s) & 0xff) * t) << s; };
  return ch(16) | ch(8) | ch(0);
}

struct Picture {
  const char* file;
  const char* name;
  std::function<uint32_t(int, int)> rgb;
};

const Picture pictures[] = {
    {"sea.png", "Sea",
     [](int x, int y) {
       double sun = std::hypot(x - 420, y - 260);
       if (sun < 70) return 0xffd54fu;
       return y < 450 ? mix(0x4fc3f7, 0xe1f5fe, y / 450.0) : mix(0x0277bd, 0x01579b, (y - 450) / 450.0);
     }},
    {"sunset.png", "Sunset",
     [](int x, int y) {
       // The edge waves between rows 570 and 730, so y / 650 can reach about 1.12. Green then
       // comes to about 250, which still fits its channel.
       double hill = 650 + 80 * std::sin(x / 90.0);
       if (y > hill) return 0x3e2723u;
       return mix(0xff7043, 0xffeb3b, y / 650.0);
     }},
    {"stripes.png", "Stripes",
     [](int x, int y) {
       // Diagonal bands 60 pixels wide that repeat every 240: at x = 100, y = 90 the index is 190
       // / 60 = 3, the last colour.
       const uint32_t colours[] = {0xe53935, 0xfdd835, 0x43a047, 0x1e88e5};
       return colours[((x + y) / 60) % 4];
     }},
    {"dots.png", "Dots",
     [](int x, int y) {
       // Coordinates relative to the centre of a 100-pixel tile; 900 is the square of the dot's
       // radius, 30.
       int cx = x % 100 - 50, cy = y % 100 - 50;
       return cx * cx + cy * cy < 900 ? 0xffffffu : 0x8e24aau;
     }},
};

struct Model {
  int id;
  const char* name;
  double width, height, corner;
  bool encrypted;
};

// Writes the model's two cut files and returns the entries that name them. `encrypted` affects
// only the back film: model 302 gets m302-back.blt but m302-full.plt.
Json films_of(const Model& m, const fs::path& data, const std::string& key) {
  // Appended rather than "m" + …: GCC 12 warns wrongly (-Wrestrict) on that
  // form when it inlines it for Windows.
  std::string stem = "m";
  stem += std::to_string(m.id);
  std::string outline = "IN;";
  outline += phone_outline(m.width, m.height, m.corner);
  // A full-cover film reaches 2 mm further round the edges.
  std::string full = "IN;";
  // Adding 4 to the width and height gives 2 mm on each side, and the corner radius grows by the
  // same 2 mm. The camera module is sized from the width, so it grows slightly too.
  full += phone_outline(m.width + 4, m.height + 4, m.corner + 2);
  std::string back_file = stem + "-back" + (m.encrypted ? ".blt" : ".plt");
  std::string full_file = stem + "-full.plt";
  write(data / "model" / back_file, m.encrypted ? web::encrypt_blt(outline, key) : outline);
  write(data / "model" / full_file, full);
  // The outline is laid out in a box 20 mm narrower than the print.
  int w = int(std::ceil(m.width)) + 30, h = int(std::ceil(m.height)) + 10;
  // A 71.5 × 147 mm model gives w = 102 and h = 157, so the sizes offered are 102 × 157 and 112 ×
  // 167.
  Json sizes = Json::array({{{"width", w}, {"height", h}}, {{"width", w + 10}, {"height", h + 10}}});
  return Json::array({{{"type", "Back film"}, {"file", back_file}, {"sizes", sizes}},
                      {{"type", "Full cover"}, {"file", full_file}, {"sizes", sizes}}});
}

}  // namespace

// Appends three closed shapes without the leading "IN;", which the caller adds when it makes a
// whole cut file.
std::string phone_outline(double width, double height, double corner) {
  std::string out;
  rounded_rect(out, 0, 0, width, height, corner);
  // Camera module in the top left corner, seen from the back, and a flash.
  double module = width * 0.38;
  rounded_rect(out, 6, 6, module, module, 6);
  // A 6 mm square with a 3 mm radius has no straight sides left, so the flash hole is a circle.
  rounded_rect(out, 6 + module + 4, 8, 6, 6, 3);
  return out;
}

void make_demo_data(const fs::path& data, const std::string& blt_key) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  fs::create_directories(data);

  // Model ids must differ across these lists, since the file names are built from them and a
  // repeated id would overwrite another model's cut files.
  const Model corva_x[] = {{301, "Corva X1", 71.5, 147.0, 9, false}, {302, "Corva X1 Max", 77.8, 160.7, 10, true}};
  const Model corva_s[] = {{303, "Corva S5", 70.2, 146.3, 8, false}};
  const Model lumen_a[] = {{304, "Lumen A20", 75.0, 164.0, 7, true}, {305, "Lumen A21", 76.1, 165.2, 7, false}};
  auto models = [&](auto& list) {
    Json out = Json::array();
    for (const Model& m : list) out.push_back({{"id", m.id}, {"name", m.name}, {"films", films_of(m, data, blt_key)}});
    return out;
  };
  // Series ids must be unique across brands, because the model lookup goes by series id alone. The
  // tablet category keeps an empty brand list, so the lookup finds a list there too.
  Json catalogue = {
      {"categories",
       Json::array({{{"id", 1},
                     {"name", "Phone films"},
                     {"brands",
                      Json::array({{{"id", 11},
                                    {"name", "Corva"},
                                    {"series", Json::array({{{"id", 111}, {"name", "X"}, {"models", models(corva_x)}},
                                                            {{"id", 112}, {"name", "S"}, {"models", models(corva_s)}}})}},
                                   {{"id", 12},
                                    {"name", "Lumen"},
                                    {"series", Json::array({{{"id", 121}, {"name", "A"}, {"models", models(lumen_a)}}})}}})}},
                    {{"id", 2}, {"name", "Tablet films"}, {"brands", Json::array()}}})}};
  write(data / "catalogue.json", web::to_json(catalogue));

  Json landscapes = Json::array(), patterns = Json::array();
  for (size_t i = 0; i < std::size(pictures); ++i) {
    const Picture& p = pictures[i];
    // The file holds data URL text despite its .png name. The path listed for it is the file's
    // place under the data folder with a leading slash, which is also the path a client posts to.
    write(data / "pictures" / p.file, data_url(png_of(PICTURE_WIDTH, PICTURE_HEIGHT, p.rgb)));
    (i < 2 ? landscapes : patterns).push_back({{"name", p.name}, {"path", std::string("/pictures/") + p.file}});
  }
  Json images = {{"code", 0},
                 {"data", Json::array({{{"name", "Landscapes"}, {"images", landscapes}},
                                       {{"name", "Patterns"}, {"images", patterns}}})}};
  write(data / "images.json", web::to_json(images));

  // A customer's own photo, for uploads in the tests.
  write(data / "photo.png", png_of(400, 300, [](int x, int y) { return mix(0x26a69a, 0xffca28, (x + y) / 700.0); }));
}

}  // namespace standin
