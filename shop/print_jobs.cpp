#include "shop/print_jobs.h"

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

#include "base/data_url.h"
#include "base/durable_file.h"
#include "devices/picture.h"
#include "devices/printer.h"
#include "devices/printer_status.h"
#include "shop/shop.h"
#include "store/database.h"

namespace shop {

namespace {

constexpr const char* UPLOAD_IMG = "upload_img.png";

// Whole on the disk once written (the file is then renamed into place).
void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.string().c_str(), "wb"), std::fclose);
  // A customer's picture: the owner's alone to read, as the database is.
  if (out) store::owner_only(file);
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
  std::string encoded;        // what the picture was decoded from
  std::future<void> written;  // ready at once when written before
};

// Decodes the picture once. A PNG keeps its image data and gets its pHYs
// chunk rewritten: re-encoding a phone page's picture would cost more than
// the whole rest of a print. Other formats are encoded as PNG from the
// pixels just decoded, which then become the printer's; without alpha the
// PNG is written from the printer's pixels while the picture prints.
PreparedPicture prepare_picture(const Shop& svc, std::string bytes) {
  std::string name = std::string(UPLOAD_IMG) + "." + std::to_string(++pending_files) + ".part";
  PreparedPicture p{PendingFile(svc.path(UPLOAD_FOLDER) / name), {}, {}, {}};
  std::promise<void> done;
  devices::PictureFormat format = devices::sniff_format(bytes);
  auto deadline = devices::DecodeClock::now() + svc.decode_time_limit;
  if (format == devices::PictureFormat::png) {
    // Written and synced while the picture decodes, and before it prints;
    // a picture that does not decode is refused for that first.
    auto written = std::async(std::launch::async, [&file = p.file.path(), &bytes] {
      write_bytes(file, devices::set_png_resolution(bytes, devices::PPM_300_DPI));
    });
    p.dib = std::make_shared<devices::Picture>(devices::decode_picture(bytes, devices::PixelLayout::dib, deadline));
    written.get();
  } else {
    // A JPEG has no alpha: it is decoded straight into the printer's layout.
    devices::Picture stored = devices::decode_picture(
        bytes, format == devices::PictureFormat::jpeg ? devices::PixelLayout::dib : devices::PixelLayout::stored,
        deadline);
    if (stored.channels == 3) {
      p.dib = std::make_shared<devices::Picture>(devices::to_dib(std::move(stored)));
      p.written = std::async(std::launch::async, [dib = p.dib, file = p.file.path()] {
        devices::write_png(*dib, file, devices::PPM_300_DPI);
      });
      p.encoded = std::move(bytes);
      return p;
    }
    devices::write_png(stored, p.file.path(), devices::PPM_300_DPI);
    p.dib = std::make_shared<devices::Picture>(devices::to_dib(std::move(stored)));
  }
  p.encoded = std::move(bytes);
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
  explicit PrintAhead(const Shop& service) : svc(service) {}
  const Shop& svc;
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
void print_picture(const Shop& svc, const store::JobPicture& job, PreparedPicture& picture) {
  // The printer would take a negative size for a mirrored picture, off the
  // page; a held job keeps what it was sent, and is refused here too.
  if (job.width < 0 || job.height < 0) throw std::runtime_error("negative print size");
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
    printer.print_bitmap(*picture.dib, picture.encoded);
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
auto printing(Shop& svc, Work&& work) {
  try {
    return work();
  } catch (const devices::PrinterError& e) {
    std::string reason = e.what();
    std::string state = devices::status_reason(devices::printer_status(svc.settings.printer));
    if (!state.empty()) reason += " (printer: " + state + ")";
    svc.print_failure.set(reason, std::chrono::system_clock::to_time_t(svc.clock()));
    throw PrintFailed(reason);
  }
}

}  // namespace

PrinterReport printer_report(const Shop& svc) {
  return {devices::printer_status(svc.settings.printer), svc.print_failure.get()};
}

devices::Margin print_margin(const Shop& svc) {
  devices::Printer printer(svc.settings.printer, "", 1, 1);
  return printer.get_margin();
}

store::StoredJob take_print_job(Shop& svc, store::JobPicture job) {
  // In mode 1 the picture is decoded before the write lock is taken: a
  // picture that takes long to decode holds back no other print, and one
  // that does not decode is refused without waiting for the lock. The job
  // is then stored on the connection that read the mode.
  PrintAhead ahead{svc};
  auto db = store::open(svc.database());
  if (store::read_print_mode(db) == store::PrintMode::print_at_once) ahead.prepare(job.img);
  return printing(svc, [&] {
    return store::store_job(
        db, svc.database(), job, [&](const store::JobPicture& j) { print_picture(svc, j, ahead.get(j.img)); },
        &svc.checkpoints);
  });
}

void confirm_print_job(Shop& svc, long long id) {
  // A job's picture never changes once stored: it too is decoded before the
  // write lock is taken.
  PrintAhead ahead{svc};
  if (std::optional<std::string> img = store::job_picture(svc.database(), id)) ahead.prepare(*img);
  printing(svc, [&] {
    store::confirm_job(svc.database(), id,
                       [&](const store::JobPicture& j) { print_picture(svc, j, ahead.get(j.img)); });
  });
}

}  // namespace shop
