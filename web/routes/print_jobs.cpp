#include "web/routes/print_jobs.h"

#include <spdlog/spdlog.h>

#include <fstream>

#include "devices/picture.h"
#include "devices/printer.h"
#include "store/database.h"
#include "web/formats/data_url.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

constexpr const char* UPLOAD_IMG = "upload_img.png";

void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The picture file saved over itself as a PNG recording 300 dpi. A PNG keeps
// its image data and gets its pHYs chunk rewritten: re-encoding a phone
// page's picture would cost more than the whole rest of a print.
void save_as_300dpi_png(const std::filesystem::path& file, const std::string& bytes) {
  if (devices::sniff_format(bytes) == devices::PictureFormat::png) {
    write_bytes(file, devices::set_png_resolution(bytes, devices::PPM_300_DPI));
  } else {
    devices::Picture picture = devices::decode_picture(bytes, devices::PixelLayout::stored);
    devices::write_png(picture, file, devices::PPM_300_DPI);
  }
}

// Writes the job's picture to photo/upload_img.png and prints it. The
// callers hold the database's write lock, which keeps prints from
// interleaving on that one file.
void print_picture(const Service& svc, const store::JobPicture& job) {
  std::optional<std::string> bytes = decode_data_url(job.img);
  if (!bytes) throw std::runtime_error("the picture is not a Base64 data URL");
  std::filesystem::path file = svc.path(UPLOAD_FOLDER) / UPLOAD_IMG;
  write_bytes(file, *bytes);
  save_as_300dpi_png(file, *bytes);
  bytes.reset();
  // The spooler shows the program-relative path, with the platform's separator.
  std::string document = (std::filesystem::path(UPLOAD_FOLDER) / UPLOAD_IMG).string();
  devices::Printer printer(svc.settings.printer, file, job.width, job.height, document);
  printer.print_img();
}

}  // namespace

Json get_margin(const Service& svc) {
  devices::Printer printer(svc.settings.printer, "", 1, 1);
  devices::Margin m = printer.get_margin();
  return Json{{"width", m.left}, {"height", m.top}};
}

void print_margin(Call& c) {
  c.json(get_margin(c.svc));
}

void print_img(Call& c) {
  if (c.req.method != "POST") throw HttpError(500, "/photo/print takes a POST");
  store::JobPicture job{c.whole_int("width"), c.whole_int("height"), c.required("image")};
  // The body holds the picture twice more (raw and parsed); a camera's
  // picture is megabytes, and printing it needs the memory.
  c.body = std::string();
  c.form.clear();
  store::store_job(c.svc.database(), job, [&](const store::JobPicture& j) { print_picture(c.svc, j); });
  spdlog::info("/photo/print call");
  c.svc.addLine("print_img()被成功调用，来源:" + c.peer());
  c.json(success_answer());
}

void photo_confirm(Call& c) {
  long long id = c.whole("print_id");
  store::confirm_job(c.svc.database(), id, [&](const store::JobPicture& j) { print_picture(c.svc, j); });
  c.text("success");
}

void print_number(Call& c) {
  c.text(std::to_string(store::read_print_number(c.svc.database())));
}

}  // namespace web
