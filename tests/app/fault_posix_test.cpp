// Faults that need POSIX tools: another process holding the database's
// lock (the sqlite3 shell), a full disk (a tiny mounted file system).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "pictures.h"
#include "test_service.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// A small colour gradient as a PNG data URL. The factors keep each channel within a byte: at most
// 39 * 6 = 234 for red and 29 * 8 = 232 for green.
std::string small_picture() {
  auto p = make_picture(40, 30, [](int x, int y) { return Rgba{uint8_t(x * 6), uint8_t(y * 8), 90, 255}; });
  return data_url(png_bytes(p));
}

}  // namespace

// A print that cannot get the write lock must answer 500 and leave neither a number used nor a row
// behind; once the lock is free, the next print gets number 1.
TEST(Faults, DatabaseLockedByAnotherProcessThenReleased) {
  TestService service([](web::Service& svc) {
    svc.settings.printer.backend = PrinterBackend::simulated;
    svc.settings.printer.output = (svc.root / "photo" / "printed").string();
  });
  // Another process holds the write lock for longer than the busy time-out.
  std::string cmd = "sqlite3 '" + service.svc.database().string() +
                    "' 'begin immediate; update number set num=num;' '.shell sleep 7' 'rollback;'";
  // popen returns at once while the shell keeps its transaction open for the 7 seconds of the
  // sleep. The half second after it gives the shell time to take the lock before the print is
  // sent.
  FILE* holder = popen(cmd.c_str(), "r");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto http = service.client();
  const std::string picture = small_picture();
  auto refused = http.Post("/photo/print", httplib::Params{{"width", "30"}, {"height", "20"}, {"image", picture}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  // Waits for the shell to end, so its transaction is over before the checks and the second print.
  pclose(holder);
  EXPECT_EQ(service.folder.sql_int("select num from number"), 0);
  EXPECT_EQ(service.folder.sql_int("select count(*) from printer"), 0);
  auto after = http.Post("/photo/print", httplib::Params{{"width", "30"}, {"height", "20"}, {"image", picture}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(http.Get("/photo/print_number")->body, "1");
}

// A program folder whose photo and plt folders are a tiny file system.
TEST(Faults, FullDiskGivesAClear500AndNoPartialFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TestService service([](web::Service& svc) {
    svc.settings.printer.backend = PrinterBackend::simulated;
    svc.settings.printer.output = (svc.root / "photo" / "printed").string();
    svc.settings.PLOTTER_PORTS = {"/nonexistent-port"};
  });
  auto root = service.folder.root();
  // Mounted once the service object exists, each folder with 64 KiB of its own, so filling one
  // leaves the other as it was.
  for (const char* folder : {"photo", "plt"})
    ASSERT_EQ(mount("tmpfs", (root / folder).c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
  auto http = service.client();

  // Raw, this is 600 * 600 * 4 = 1,440,000 bytes, and the busy pattern gives PNG little to
  // compress.
  auto big = make_picture(600, 600, [](int x, int y) {
    return Rgba{uint8_t(x * 7 ^ y), uint8_t(y * 13), uint8_t(x + y), 255};
  });
  auto print = http.Post("/photo/print",
                         httplib::Params{{"width", "30"}, {"height", "20"}, {"image", data_url(png_bytes(big))}});
  ASSERT_TRUE(print);
  EXPECT_EQ(print->status, 500);
  // The failed print must not use up a ticket number.
  EXPECT_EQ(service.folder.sql_int("select num from number"), 0);

  // 200 * 1024 = 204,800 bytes against the 65,536 the folder can hold, so the write breaks off
  // partway.
  httplib::MultipartFormDataItems upload{{"file", std::string(200 * 1024, 'P'), "big.plt", "application/octet-stream"},
                                         {"com", "/nonexistent-port", "", ""}};
  auto saved = http.Post("/plt/upload", upload);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 500);
  EXPECT_FALSE(fs::exists(root / "plt" / "uploaded" / "big.plt"));
  // The uploads' own folder may stay; no file, whole or partial, may.
  for (const auto& entry : fs::recursive_directory_iterator(root / "plt"))
    if (!entry.is_directory()) ADD_FAILURE() << "left behind: " << entry.path();

  // Mounts outlast the process that made them, so they are taken down here.
  for (const char* folder : {"photo", "plt"}) umount((root / folder).c_str());
}
