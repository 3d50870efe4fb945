#include "store/job_list.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace store {

namespace {

// The ninth column, the creation time as stored, orders the list.
constexpr const char* COLUMNS =
    "select id,number,width,height,status,Datetime(create_time,'localtime'),"
    "Datetime(update_time,'localtime'),img_removed_time is not null,create_time from printer ";

std::optional<std::string> optional_text(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}

}  // namespace

std::vector<ListedJob> list_job_page(const std::filesystem::path& database, const JobQuery& query) {
  // Held means not printed (status other than 1), as the page shows it; the
  // two ranges of the status index keep that to the held jobs alone.
  std::string where;
  const char* index = "printer_list_time";
  if (query.id) {
    index = "printer_list";
    where = " and id=:id";
  } else if (query.number) {
    index = "printer_list_number_time";
    where = " and number=:number";
  } else if (query.held_only) {
    index = "printer_list_status_time";
  }
  // Pages go on from the job named, by its place in the order: its creation
  // time, then its id. A job that does not exist has no place, and nothing
  // is before or after it.
  if (query.before_id) where += " and (create_time,id)<(select create_time,id from printer where id=:before)";
  if (query.after_id) where += " and (create_time,id)>(select create_time,id from printer where id=:after)";
  std::string sql;
  if (query.held_only && !query.number && !query.id) {
    std::string from = std::string(COLUMNS) + "indexed by " + index;
    sql = "select * from (" + from + " where status<1" + where + " union all " + from + " where status>1" + where +
          ") order by 9 desc, 1 desc limit :limit";
  } else {
    if (query.held_only) where += " and status<>1";
    sql = std::string(COLUMNS) + "indexed by " + index + " where 1" + where +
          " order by create_time desc, id desc limit :limit";
  }
  auto db = open(database);
  SQLite::Statement q(db, sql);
  if (query.id) q.bind(":id", static_cast<int64_t>(*query.id));
  if (query.number) q.bind(":number", *query.number);
  if (query.before_id) q.bind(":before", static_cast<int64_t>(*query.before_id));
  if (query.after_id) q.bind(":after", static_cast<int64_t>(*query.after_id));
  q.bind(":limit", std::clamp(query.limit, 1, MAX_JOB_PAGE));
  std::vector<ListedJob> jobs;
  while (q.executeStep()) {
    ListedJob j;
    j.row.id = q.getColumn(0).getInt64();
    j.row.number = q.getColumn(1).getInt();
    j.row.width = q.getColumn(2).getInt();
    j.row.height = q.getColumn(3).getInt();
    if (!q.getColumn(4).isNull()) j.row.status = q.getColumn(4).getInt();
    j.row.create_time = optional_text(q.getColumn(5));
    j.row.update_time = optional_text(q.getColumn(6));
    j.picture_removed = q.getColumn(7).getInt() != 0;
    jobs.push_back(std::move(j));
  }
  return jobs;
}

long long count_waiting(const std::filesystem::path& database) {
  auto db = open(database);
  return db
      .execAndGet(
          "select (select count(*) from printer indexed by printer_list_status_time where status<1)"
          "+(select count(*) from printer indexed by printer_list_status_time where status>1)")
      .getInt64();
}

bool has_picture(const std::filesystem::path& database, long long id) {
  auto db = open(database);
  SQLite::Statement q(db, "select img_removed_time is null from printer indexed by printer_list where id=?");
  q.bind(1, static_cast<int64_t>(id));
  return q.executeStep() && q.getColumn(0).getInt() != 0;
}

HeldRemoval remove_held_job(const std::filesystem::path& database, long long id) {
  auto db = open(database);
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  // One statement decides: a confirmation that won the lock first has made
  // the job printed, and it stays.
  SQLite::Statement del(db, "delete from printer where id=? and status is not 1");
  del.bind(1, static_cast<int64_t>(id));
  if (del.exec() == 1) {
    tx.commit();
    return HeldRemoval::removed;
  }
  SQLite::Statement q(db, "select 1 from printer indexed by printer_list where id=?");
  q.bind(1, static_cast<int64_t>(id));
  return q.executeStep() ? HeldRemoval::printed : HeldRemoval::missing;
}

}  // namespace store
