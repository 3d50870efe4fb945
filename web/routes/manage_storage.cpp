// The database's storage from the management page: its size and the free
// space, removing old pictures, and a backup to download.
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>

#include "base/local_stamp.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// The most days a removal may name (a century).
constexpr long long MAX_REMOVAL_DAYS = 100 * 365;
// A backup file goes out in pieces of this size.
constexpr size_t BACKUP_CHUNK = 256u << 10;

// The local date and time of a backup for its file name, in an order that
// sorts: 2027-01-02_23-37-05.
std::string backup_stamp(const Service& svc) {
  return local_stamp(std::chrono::system_clock::to_time_t(svc.clock()), "%Y-%m-%d_%H-%M-%S");
}

}  // namespace

// GET /manage/storage: the figures, the warning and the removal's progress.
void manage_storage(Call& c) {
  shop::StorageReport report = shop::storage_report(c.svc);
  const shop::StorageState& work = report.work;
  c.json({{"database_bytes", report.database_bytes},
          {"free_bytes", report.free_bytes},
          {"warning_bytes", report.warning_bytes},
          {"low_space", report.low_space},
          {"keep_days", report.keep_days},
          {"plt_limit_bytes", c.svc.settings.PLT_FOLDER_LIMIT_MB * 1024 * 1024},
          {"work",
           {{"phase", phase_name(work.phase)},
            {"percent", work.percent},
            {"removed", work.removed},
            {"error", work.error}}}});
}

int removal_days(const Call& c) {
  long long days = c.whole("days");
  if (days < 0 || days > MAX_REMOVAL_DAYS) throw HttpError(400, "days out of range");
  return static_cast<int>(days);
}

// GET /manage/removable?days=N: {"jobs": N}, how many a removal would empty.
void removable_pictures(Call& c) {
  c.json({{"jobs", shop::removable_pictures(c.svc, removal_days(c))}});
}

// POST /manage/remove_pictures days=N: starts the removal; its progress
// comes with /manage/storage.
void remove_pictures(Call& c) {
  if (!c.svc.storage.start_removal(c.svc, removal_days(c))) return c.json(Json{{"ret", -1}, {"info", "busy"}});
  c.json(success_answer());
}

// POST /manage/backup pictures=1|0: a consistent copy of the database as a
// download.
void backup(Call& c) {
  bool with_pictures = c.value("pictures").value_or("") == "1";
  auto file = shop::backup_copy(c.svc, with_pictures);
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  std::uintmax_t size = std::filesystem::file_size(file);
  // The file is gone once sent (or once the client has left).
  c.res.set_content_provider(
      size, "application/vnd.sqlite3",
      [in](size_t offset, size_t length, httplib::DataSink& sink) {
        std::string piece(std::min(length, BACKUP_CHUNK), '\0');
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in->gcount() <= 0) return false;
        return sink.write(piece.data(), static_cast<size_t>(in->gcount()));
      },
      [in, file](bool) {
        in->close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
      });
  std::string name = "corvanta-backup-" + backup_stamp(c.svc) + (with_pictures ? "" : "-no-pictures") + ".db";
  c.res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

}  // namespace web
