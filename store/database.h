// The service database: every statement the program runs. Each operation
// opens its own connection, and closes it on every path, but for those
// given one by their caller (a print job's, which reads the mode and stores
// the job on one).
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

class Checkpoints;

// Relative to the program's folder.
inline constexpr const char* DATABASE = "db/printer.db";
// Writers wait for each other this long before a statement fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// A read-write connection to an existing file (never creates one), that
// syncs every commit to disk (synchronous=FULL).
SQLite::Database open(const std::filesystem::path& database);

int read_lang(const std::filesystem::path& database);
void write_lang(const std::filesystem::path& database, int index);

int read_print_number(const std::filesystem::path& database);

// `mode` of tab_mode. Only print_at_once has a meaning; any other stored
// number holds jobs for confirmation, and is kept and reported as it is, so
// a PrintMode may hold values beyond the two named.
enum class PrintMode : int { held = 0, print_at_once = 1 };
PrintMode read_print_mode(const std::filesystem::path& database);
// The same on a connection the caller holds (see store_job).
PrintMode read_print_mode(SQLite::Database& db);
void write_print_mode(const std::filesystem::path& database, PrintMode mode);

struct JobPicture {
  int width = 0;
  int height = 0;
  std::string img;
};

// What store_job stored: the job's ticket number, its row, and whether it
// was printed (else it is held).
struct StoredJob {
  int number = 0;
  long long id = 0;
  bool printed = false;
};

// Issues the next ticket and stores the job in one immediate transaction:
// read the counter, advance it, read the mode; in print_at_once call print
// (inside the transaction, so the write lock serialises prints; on a thread
// of its own while the job is stored) and store the job as printed, else
// store it held. Any failure rolls everything back. Given `checkpoints`,
// the commit leaves the checkpoint of the write-ahead log to it
// (store/checkpoints.h).
StoredJob store_job(const std::filesystem::path& database, const JobPicture& job,
                    const std::function<void(const JobPicture&)>& print, Checkpoints* checkpoints = nullptr);
// The same on `db`, a connection (store::open) to `database` with no
// transaction open: a print reads the mode on it first, and opens no second
// one.
StoredJob store_job(SQLite::Database& db, const std::filesystem::path& database, const JobPicture& job,
                    const std::function<void(const JobPicture&)>& print, Checkpoints* checkpoints = nullptr);

// Takes the write lock, reads the job, calls print, then marks it printed
// now. Throws (changing nothing) for an unknown id or a failed print.
void confirm_job(const std::filesystem::path& database, long long id,
                 const std::function<void(const JobPicture&)>& print);

struct JobRow {
  long long id = 0;
  int number = 0;
  int width = 0;
  int height = 0;
  std::optional<int> status;
  std::optional<std::string> create_time;  // local time text
  std::optional<std::string> update_time;  // local time text, null until confirmed
};
// All jobs, newest first, without their pictures (see job_picture).
std::vector<JobRow> list_jobs(const std::filesystem::path& database);
// The picture text of one job; nullopt when there is no such job.
std::optional<std::string> job_picture(const std::filesystem::path& database, long long id);

std::optional<std::string> read_password(const std::filesystem::path& database, const std::string& name);
// Stores the password in hash form with the change time now (UTC) and ends
// the user's sessions (advances the session generation); returns the new
// generation.
long long write_password(const std::filesystem::path& database, const std::string& name,
                         const std::string& password);
// True when the user exists and the password matches; a legacy plain-text
// password that matches is re-stored in hash form. False also when too many
// log-ins are being checked at once (see store/passwords.h); `ahead` as for
// check_password.
bool check_login(const std::filesystem::path& database, const std::string& name, const std::string& password,
                 bool ahead = true);

// Makes a file readable and writable by its owner only.
void owner_only(const std::filesystem::path& file);

// The database holds the password hashes, and its -wal and -shm files hold
// pages of it: owner only. Tightens the modes of those that exist.
void restrict_database_files(const std::filesystem::path& database);

// The counter a session cookie of the user must match; nullopt for no user.
std::optional<long long> read_session_generation(const std::filesystem::path& database, const std::string& name);
// Ends every session of the user.
void advance_session_generation(const std::filesystem::path& database, const std::string& name);

// Creates a new database file, readable by its owner only, with the
// delivered schema and rows, brought up to date (store/migrations.h);
// refuses (throws) when the file exists.
void create_database(const std::filesystem::path& database, const std::string& schema_sql,
                     const std::string& admin_password);

}  // namespace store
