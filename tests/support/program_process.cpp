#include "program_process.h"

#include <httplib.h>

#include <chrono>
#include <random>
#include <thread>

#include "loopback_socket.h"

namespace fs = std::filesystem;

namespace testsupport {

TempFolder fresh_install() {
  TempFolder dir("corvanta-install");
  for (const char* folder : {"db", "photo/net_img", "photo/ico_img", "plt"}) fs::create_directories(dir / folder);
  fs::copy_file(fs::path(SOURCE_DIR) / "db" / "schema.sql", dir / "db" / "schema.sql");
  // Copies, not links: wine cannot make directory links (and the folders are small).
  fs::copy(fs::path(SOURCE_DIR) / "templates", dir / "templates", fs::copy_options::recursive);
  fs::copy(fs::path(SOURCE_DIR) / "static", dir / "static", fs::copy_options::recursive);
  return dir;
}

bool wait_for_service(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(0, 200000);
  // 200 tries with 100 ms between them give about 20 s when connections are refused at once; any
  // HTTP status counts as an answer.
  for (int i = 0; i < 200; ++i) {
    if (auto r = c.Get("/progress")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Outside the ranges from which the systems hand out the local ports of
// outgoing connections (Linux from 32768, Windows from 49152): one that the
// kernel picked for us could be taken by another test's connection before
// the program binds it, and the program would then run without its service.
// An engine a thread, each seeded on its own: tests may ask from several.
int free_port() {
  static thread_local std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(20000, 32000);
  for (;;)
    if (int port = ports(pick); port_is_free(port)) return port;
}

}  // namespace testsupport
