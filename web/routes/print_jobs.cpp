#include "web/routes/print_jobs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <utility>

#include "app/durable_file.h"
#include "devices/picture.h"
#include "devices/printer.h"
#include "devices/printer_status.h"
#include "store/database.h"
#include "web/formats/data_url.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

constexpr const char* UPLOAD_IMG = "upload_img.png";
// The ticket number of the job a /photo/print answer stored.
constexpr const char* TICKET_NUMBER_HEADER = "X-Ticket-Number";
// Marks a print the printer failed ("printer"), so that the page can say the
// printer is not ready rather than show a bare failure; the answer itself is
// the generic 500.
constexpr const char* PRINT_FAILURE_HEADER = "X-Print-Failure";

// Whole on the disk once written (the file is then renamed into place).
void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.string().c_str(), "wb"), std::fclose);
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
    throw std::runtime_error("cannot write " + file.string());
  sync_stream(out.get());
  if (std::fclose(out.release()) != 0) throw std::runtime_error("cannot write " + file.string());
}

// Prints under way at once, from decoding to the end of printing, at most.
// A picture within MAX_PICTURE_PIXELS may still take a few hundred
// megabytes and seconds of a core to decode, and it is decoded before the
// write lock is taken: without turns, pictures posted together would all be
// decoded, and held, together. Half the cores at most, so that the other
// requests keep theirs. A turn is waited for as long as the lock.
constexpr std::ptrdiff_t MAX_PRINTS_AT_ONCE = 2;
std::counting_semaphore<MAX_PRINTS_AT_ONCE> print_turns{
    std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency() / 2, 1, MAX_PRINTS_AT_ONCE)};

struct PrintTurn {
  PrintTurn() {
    if (!print_turns.try_acquire_for(std::chrono::milliseconds(store::BUSY_TIMEOUT_MS)))
      throw std::runtime_error("too many prints under way");
  }
  ~PrintTurn() { print_turns.release(); }
  PrintTurn(const PrintTurn&) = delete;
  PrintTurn& operator=(const PrintTurn&) = delete;
};

// The picture's bytes from its data URL. A picture too large is refused
// here, from its header, without waiting for a turn.
std::string picture_bytes(const std::string& img) {
  std::optional<std::string> bytes = decode_data_url(img);
  if (!bytes) throw std::runtime_error("the picture is not a Base64 data URL");
  devices::check_picture_size(*bytes);
  return std::move(*bytes);
}

// The picture file of a print, written before the write lock under a name
// of its own beside photo/upload_img.png, and moved over it under the lock:
// the picture is written once, and no print waits for the writing. Removed
// when the print does not get that far.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path path) : path_(std::move(path)) {}
  PendingFile(PendingFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // Written whole on the disk before it takes the name (write_bytes,
  // write_png), so that a power cut leaves the old picture or the new one.
  void move_to(const std::filesystem::path& file) {
    durable_rename(path_, file);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

std::atomic<unsigned> pending_files{0};

// A job's picture ready to print: its PNG file recording 300 dpi, and the
// pixels for the printer. The file may still be being written: the printer
// and the writer share the pixels, read only, and each has a core.
struct PreparedPicture {
  PendingFile file;
  std::shared_ptr<const devices::Picture> dib;
  std::future<void> written;  // ready at once when written before
};

// Decodes the picture once. A PNG keeps its image data and gets its pHYs
// chunk rewritten: re-encoding a phone page's picture would cost more than
// the whole rest of a print. Other formats are encoded as PNG from the
// pixels just decoded, which then become the printer's; without alpha the
// PNG is written from the printer's pixels while the picture prints.
PreparedPicture prepare_picture(const Service& svc, std::string bytes) {
  std::string name = std::string(UPLOAD_IMG) + "." + std::to_string(++pending_files) + ".part";
  PreparedPicture p{PendingFile(svc.path(UPLOAD_FOLDER) / name), {}, {}};
  std::promise<void> done;
  if (devices::sniff_format(bytes) == devices::PictureFormat::png) {
    p.dib = std::make_shared<devices::Picture>(devices::decode_picture(bytes, devices::PixelLayout::dib));
    write_bytes(p.file.path(), devices::set_png_resolution(bytes, devices::PPM_300_DPI));
  } else {
    devices::Picture stored = devices::decode_picture(bytes, devices::PixelLayout::stored);
    bytes = std::string();
    if (stored.channels == 3) {
      p.dib = std::make_shared<devices::Picture>(devices::to_dib(std::move(stored)));
      p.written = std::async(std::launch::async, [dib = p.dib, file = p.file.path()] {
        devices::write_png(*dib, file, devices::PPM_300_DPI);
      });
      return p;
    }
    devices::write_png(stored, p.file.path(), devices::PPM_300_DPI);
    p.dib = std::make_shared<devices::Picture>(devices::to_dib(std::move(stored)));
  }
  done.set_value();
  p.written = done.get_future();
  return p;
}

// A print of `img` that takes its turn and decodes the picture before the
// write lock; print_picture then prints it under the lock. Should the mode turn to
// 1 after the caller read it, the picture is decoded under the lock without
// a turn: a lock holder never waits for a turn, so turns and the lock cannot
// wait on each other.
struct PrintAhead {
  explicit PrintAhead(const Service& service) : svc(service) {}
  const Service& svc;
  std::optional<PrintTurn> turn;
  std::optional<PreparedPicture> picture;

  void prepare(const std::string& img) {
    std::string bytes = picture_bytes(img);
    turn.emplace();
    picture.emplace(prepare_picture(svc, std::move(bytes)));
  }
  PreparedPicture& get(const std::string& img) {
    if (!picture) picture.emplace(prepare_picture(svc, picture_bytes(img)));
    return *picture;
  }
};

// Prints the picture and puts its file in place as photo/upload_img.png. The callers hold the database's write lock, which keeps prints
// from interleaving on that one file.
void print_picture(const Service& svc, const store::JobPicture& job, PreparedPicture& picture) {
  std::filesystem::path file = svc.path(UPLOAD_FOLDER) / UPLOAD_IMG;
  // The file goes in place, once written, whether or not the print went
  // through; a failure to print is the one reported.
  auto put_in_place = [&] {
    picture.written.get();
    picture.file.move_to(file);
  };
  try {
    // The spooler shows the program-relative path, with the platform's separator.
    std::string document = (std::filesystem::path(UPLOAD_FOLDER) / UPLOAD_IMG).string();
    devices::Printer printer(svc.settings.printer, file, job.width, job.height, document);
    printer.print_bitmap(*picture.dib);
  } catch (...) {
    try {
      put_in_place();
    } catch (...) {
    }
    throw;
  }
  put_in_place();
}

// Runs `work`, which prints under the database's write lock. A print the
// printer refused keeps the spooler's own reasons with the backend's words:
// in the log line of the failure, and for the management page.
template <class Work>
auto printing(Service& svc, Work&& work) {
  try {
    return work();
  } catch (const devices::PrinterError& e) {
    std::string reason = e.what();
    std::string state = devices::status_reason(devices::printer_status(svc.settings.printer));
    if (!state.empty()) reason += " (printer: " + state + ")";
    svc.print_failure.set(reason, std::chrono::system_clock::to_time_t(svc.clock()));
    HttpError failure(500, "print failed: " + reason);
    failure.headers.emplace_back(PRINT_FAILURE_HEADER, "printer");
    throw failure;
  }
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
  // In mode 1 the picture is decoded before the write lock is taken: a
  // picture that takes long to decode holds back no other print, and one
  // that does not decode is refused without waiting for the lock.
  PrintAhead ahead{c.svc};
  if (store::read_print_mode(c.svc.database()) == store::PrintMode::print_at_once) ahead.prepare(job.img);
  int number = printing(c.svc, [&] {
    return store::store_job(c.svc.database(), job,
                            [&](const store::JobPicture& j) { print_picture(c.svc, j, ahead.get(j.img)); });
  });
  spdlog::info("/photo/print call");
  c.svc.addLine("print_img()被成功调用，来源:" + c.peer());
  // The page shows this number: asking /photo/print_number afterwards could
  // give the number of a job another phone submitted meanwhile.
  c.res.set_header(TICKET_NUMBER_HEADER, std::to_string(number));
  c.json(success_answer());
}

void photo_confirm(Call& c) {
  long long id = c.whole("print_id");
  // A job's picture never changes once stored: it too is decoded before the
  // write lock is taken.
  PrintAhead ahead{c.svc};
  if (std::optional<std::string> img = store::job_picture(c.svc.database(), id)) ahead.prepare(*img);
  printing(c.svc, [&] {
    store::confirm_job(c.svc.database(), id,
                       [&](const store::JobPicture& j) { print_picture(c.svc, j, ahead.get(j.img)); });
  });
  c.text("success");
}

void print_number(Call& c) {
  c.text(std::to_string(store::read_print_number(c.svc.database())));
}

}  // namespace web
