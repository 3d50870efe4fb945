// The program started on a database made by the previous release.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "program_folder.h"
#include "program_process.h"
#include "store/passwords.h"
#include "web/http/files.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// db/printer.db as the previous release left it: its schema, an
// administrator, a held job.
void previous_release_database(const fs::path& dir) {
  // OPEN_CREATE makes the file but no folders, so dir must already have its db folder.
  SQLite::Database db((dir / "db" / "printer.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(web::read_file(fs::path(SOURCE_DIR) / "tests" / "data" / "schema_1.6.sql"));
  // The hash comes from the present hash_password, so these tests cover an old schema, not an old
  // hash format.
  SQLite::Statement q(db, "insert into users(name,pwd,update_time) values('admin',?,datetime('now'))");
  q.bind(1, store::hash_password("old pass"));
  q.exec();
  // The first test looks for these values again after the start: mode 0 in the answer of
  // /manage/print_mode, and job 1 on the manage page. The counter is set to match the job's
  // number.
  db.exec(
      "update tab_mode set mode=0; insert into printer(number,width,height,img) values(1,70,150,'x');"
      "update number set num=1;");
}

const char* FORM = "application/x-www-form-urlencoded";

}  // namespace

TEST(OldDatabase, IsBroughtUpToDateAtStartAndLogInWorks) {
  auto dir = fresh_install();
  previous_release_database(dir);
  int port = free_port();
  auto service = start_service(dir, port);
  ASSERT_TRUE(wait_for_service(port));

  httplib::Client c("127.0.0.1", port);
  // In a form body a plus sign stands for a space, so this sends "old pass".
  auto in = c.Post("/login", "name=admin&password=old+pass", FORM);
  ASSERT_TRUE(in);
  ASSERT_EQ(in->status, 302);
  std::string set = in->get_header_value("Set-Cookie");
  // Only the name=value part before the first semicolon goes back to the server; the attributes
  // after it are for the client.
  httplib::Headers session{{"Cookie", set.substr(0, set.find(';'))}};
  auto page = c.Get("/manage", session);
  EXPECT_EQ(page->status, 200);
  // The space after the number keeps "#1 " from matching a job such as #10.
  EXPECT_NE(page->body.find("#1 "), std::string::npos);
  EXPECT_EQ(c.Post("/manage/print_mode", session, "", FORM)->body, "0");
  c.Get("/logout", session);
  // The same cookie is sent again after the log-out, so a 302 shows that the session has ended on
  // the server. The client does not follow redirects by default, which lets the status be seen.
  EXPECT_EQ(c.Get("/manage", session)->status, 302);

  stop_service(service);
}

TEST(OldDatabase, SetPasswordBringsItUpToDateFirst) {
  auto dir = fresh_install();
  previous_release_database(dir);
  auto set = run_program(dir, "--set-password admin", "new pass\n");
  EXPECT_EQ(set.status, 0) << set.out;
  SQLite::Database db((dir / "db" / "printer.db").string());
  // The query throws if the column is missing, so this checks the upgrade as well as the value
  // left by the password change.
  EXPECT_EQ(db.execAndGet("select session_generation from users where name='admin'").getInt(), 1);
}
