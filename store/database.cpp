#include "store/database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <fstream>
#include <future>
#include <stdexcept>

#include "base/path_text.h"
#include "store/checkpoints.h"
#include "store/migrations.h"
#include "store/passwords.h"

namespace store {

namespace {

// Under WAL, NORMAL may lose the last commits at a power cut, and with them
// the advance of the ticket counter: a number the customer already saw would
// be issued again. FULL syncs the WAL at every commit. The setting belongs to
// the connection, not the file, so every connection sets it.
void sync_every_commit(SQLite::Database& db) { db.exec("PRAGMA synchronous=FULL"); }

}  // namespace

SQLite::Database open(const std::filesystem::path& database) {
  // SQLiteCpp opens read-only unless told otherwise; never create the file.
  SQLite::Database db(text_of(database), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
  sync_every_commit(db);
  return db;
}

namespace {

// The first row's first column of a statement, as the program reads the
// single rows of number, tab_mode and tab_config.
int first_int(SQLite::Database& db, const char* sql) {
  SQLite::Statement q(db, sql);
  if (!q.executeStep()) throw std::runtime_error(std::string("no row for: ") + sql);
  return q.getColumn(0).getInt();
}

std::optional<std::string> optional_text(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}

constexpr const char* DATABASE_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};

// A new database's page size, the largest SQLite has: a picture of megabytes
// is stored in a chain of overflow pages, and each page is a frame of its
// own in the write-ahead log (a header, a checksum, a write call). With 4 KiB
// pages a held job's commit took three times the writing of its bytes.
// An existing file keeps its size: changing it takes a VACUUM outside WAL.
constexpr int PAGE_SIZE = 65536;

void remove_database(const std::filesystem::path& database) {
  for (const char* suffix : DATABASE_SUFFIXES) std::filesystem::remove(path_of(text_of(database) + suffix));
}

}  // namespace

int read_lang(const std::filesystem::path& database) {
  auto db = open(database);
  return first_int(db, "select lang from tab_config");
}

void write_lang(const std::filesystem::path& database, int index) {
  auto db = open(database);
  SQLite::Statement q(db, "update tab_config set lang=?");
  q.bind(1, index);
  q.exec();
}

int read_print_number(const std::filesystem::path& database) {
  auto db = open(database);
  return first_int(db, "select num from number");
}

PrintMode read_print_mode(const std::filesystem::path& database) {
  auto db = open(database);
  return read_print_mode(db);
}

PrintMode read_print_mode(SQLite::Database& db) {
  return static_cast<PrintMode>(first_int(db, "select mode from tab_mode"));
}

void write_print_mode(const std::filesystem::path& database, PrintMode mode) {
  auto db = open(database);
  SQLite::Statement q(db, "update tab_mode set mode=? where id=1");
  q.bind(1, static_cast<int>(mode));
  q.exec();
}

StoredJob store_job(const std::filesystem::path& database, const JobPicture& job,
                    const std::function<void(const JobPicture&)>& print, Checkpoints* checkpoints) {
  auto db = open(database);
  return store_job(db, database, job, print, checkpoints);
}

StoredJob store_job(SQLite::Database& db, const std::filesystem::path& database, const JobPicture& job,
                    const std::function<void(const JobPicture&)>& print, Checkpoints* checkpoints) {
  if (checkpoints) db.exec("PRAGMA wal_autocheckpoint=0");
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  int number = first_int(db, "select num from number") + 1;
  db.exec("update number set num=num+1 where id=1");
  auto mode = static_cast<PrintMode>(first_int(db, "select mode from tab_mode"));
  const bool printed = mode == PrintMode::print_at_once;
  // The job goes into the transaction while it prints, on a thread of its
  // own: it is committed only once the print went through.
  std::future<void> printing;
  if (printed) printing = std::async(std::launch::async, [&] { print(job); });
  std::exception_ptr failed;
  try {
    SQLite::Statement ins(db, printed ? "insert into printer(number,width,height,img,status) values(?,?,?,?,1)"
                                      : "insert into printer(number,width,height,img) values(?,?,?,?)");
    ins.bind(1, number);
    ins.bind(2, job.width);
    ins.bind(3, job.height);
    // The picture is megabytes, and `job` outlives the statement.
    ins.bindNoCopy(4, job.img);
    ins.exec();
  } catch (...) {
    failed = std::current_exception();
  }
  // A failed print is the failure reported, as if it had come first.
  if (printing.valid()) printing.get();
  if (failed) std::rethrow_exception(failed);
  StoredJob stored{number, db.getLastInsertRowid(), printed};
  tx.commit();
  if (checkpoints) checkpoints->request(database);
  return stored;
}

void confirm_job(const std::filesystem::path& database, long long id,
                 const std::function<void(const JobPicture&)>& print) {
  auto db = open(database);
  // The write lock first: the picture file is shared with /photo/print.
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement q(db, "select width,height,img from printer where id=?");
  q.bind(1, static_cast<int64_t>(id));
  if (!q.executeStep()) throw std::runtime_error("no print job " + std::to_string(id));
  JobPicture job{q.getColumn(0).getInt(), q.getColumn(1).getInt(), q.getColumn(2).getString()};
  q.reset();
  print(job);
  SQLite::Statement up(db, "update printer set status=1, update_time=datetime('now') where id=?");
  up.bind(1, static_cast<int64_t>(id));
  up.exec();
  tx.commit();
}

std::vector<JobRow> list_jobs(const std::filesystem::path& database) {
  auto db = open(database);
  // The job list statement without its picture column: the page loads each
  // picture on its own, so listing never reads the pictures.
  SQLite::Statement q(db,
                      "select id,number,width,height,status,Datetime(create_time,'localtime'),"
                      "Datetime(update_time,'localtime') from printer order by create_time desc");
  std::vector<JobRow> rows;
  while (q.executeStep()) {
    JobRow r;
    r.id = q.getColumn(0).getInt64();
    r.number = q.getColumn(1).getInt();
    r.width = q.getColumn(2).getInt();
    r.height = q.getColumn(3).getInt();
    if (!q.getColumn(4).isNull()) r.status = q.getColumn(4).getInt();
    r.create_time = optional_text(q.getColumn(5));
    r.update_time = optional_text(q.getColumn(6));
    rows.push_back(std::move(r));
  }
  return rows;
}

std::optional<std::string> job_picture(const std::filesystem::path& database, long long id) {
  auto db = open(database);
  SQLite::Statement q(db, "select img from printer where id=?");
  q.bind(1, static_cast<int64_t>(id));
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

std::optional<std::string> read_password(const std::filesystem::path& database, const std::string& name) {
  auto db = open(database);
  SQLite::Statement q(db, "select pwd from users where name=?");
  q.bind(1, name);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

long long write_password(const std::filesystem::path& database, const std::string& name,
                         const std::string& password) {
  std::string hash = hash_password(password);
  auto db = open(database);
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement q(db,
                      "update users set pwd=?, update_time=datetime('now'), "
                      "session_generation=session_generation+1 where name=?");
  q.bind(1, hash);
  q.bind(2, name);
  if (q.exec() == 0) throw std::runtime_error("no user " + name);
  SQLite::Statement g(db, "select session_generation from users where name=?");
  g.bind(1, name);
  g.executeStep();
  long long generation = g.getColumn(0).getInt64();
  g.reset();
  tx.commit();
  return generation;
}

bool check_login(const std::filesystem::path& database, const std::string& name, const std::string& password,
                 bool ahead) {
  auto stored = read_password(database, name);
  if (check_password(stored, password, ahead) != PasswordCheck::match) return false;
  // An older database kept passwords as plain text: keep this one hashed from
  // now on. The same password, so the user's sessions go on.
  if (!is_password_hash(*stored)) {
    std::string hash = hash_password(password);
    auto db = open(database);
    SQLite::Statement q(db, "update users set pwd=?, update_time=datetime('now') where name=?");
    q.bind(1, hash);
    q.bind(2, name);
    q.exec();
  }
  return true;
}

void owner_only(const std::filesystem::path& file) {
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
}

void restrict_database_files(const std::filesystem::path& database) {
  for (const char* suffix : DATABASE_SUFFIXES) {
    std::filesystem::path file = path_of(text_of(database) + suffix);
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) owner_only(file);
  }
}

std::optional<long long> read_session_generation(const std::filesystem::path& database, const std::string& name) {
  auto db = open(database);
  SQLite::Statement q(db, "select session_generation from users where name=?");
  q.bind(1, name);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getInt64();
}

void advance_session_generation(const std::filesystem::path& database, const std::string& name) {
  auto db = open(database);
  SQLite::Statement q(db, "update users set session_generation=session_generation+1 where name=?");
  q.bind(1, name);
  q.exec();
}

void create_database(const std::filesystem::path& database, const std::string& schema_sql,
                     const std::string& admin_password) {
  if (std::filesystem::exists(database))
    throw std::runtime_error(text_of(database) + " already exists; it was left as it is");
  std::string hash = hash_password(admin_password);
  if (database.has_parent_path()) std::filesystem::create_directories(database.parent_path());
  try {
    // SQLite gives its -wal, -shm and journal files the database's own mode,
    // so the empty file is made owner-only before SQLite writes anything.
    {
      std::ofstream made(database, std::ios::binary);
      if (!made) throw std::runtime_error("cannot create " + text_of(database));
    }
    owner_only(database);
    {
      SQLite::Database db(text_of(database), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_TIMEOUT_MS);
      sync_every_commit(db);
      // Before auto_vacuum, which fixes the page size of an empty file.
      db.exec("PRAGMA page_size=" + std::to_string(PAGE_SIZE));
      // Before the first table: removed pictures' pages can then be given
      // back to the disk a batch at a time (store/picture_removal.h).
      db.exec("PRAGMA auto_vacuum=INCREMENTAL");
      db.exec(schema_sql);  // holds a journal-mode pragma, so no transaction around it
      SQLite::Statement q(db, "insert into users(name,pwd,update_time) values('admin',?,datetime('now'))");
      q.bind(1, hash);
      q.exec();
    }
    migrate(database);
  } catch (...) {
    remove_database(database);
    throw;
  }
}

}  // namespace store
