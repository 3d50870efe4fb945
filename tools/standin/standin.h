// The stand-in outside services: one program playing the content store (and,
// as they are added, the catalogue, image-list and version services) on
// loopback, for the tests and the demo. Every request it gets is recorded so
// that a test can check what was, or was not, asked.
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

struct Recorded {
  std::string server;  // "http" or "https"
  std::string method;
  std::string target;  // as sent, still percent-encoded
  std::string path;    // decoded
  std::string content_type;
  bool has_content_length = false;
  std::string body;
};

class RequestLog {
 public:
  void record(Recorded r);
  std::string json() const;  // a JSON array of the recorded requests
  void clear();

 private:
  mutable std::mutex m_;
  std::vector<Recorded> entries_;
};

struct Context {
  std::filesystem::path data;  // the folder the services serve from
  std::string blt_key;         // key of the encrypted cut files it makes
  RequestLog log;
  std::atomic<bool> stopping{false};
};

// One listening server of the stand-in. Routes added through get/post are
// recorded before their handler runs; requests no route takes are recorded
// too.
class Site {
 public:
  Site(httplib::Server& server, std::string name, Context& ctx);
  void get(const std::string& pattern, httplib::Server::Handler handler);
  void post(const std::string& pattern, httplib::Server::Handler handler);
  Context& ctx;
  const std::string name;

 private:
  httplib::Server::Handler recorded(httplib::Server::Handler handler);
  httplib::Server& server_;
};

// A file of the data folder by a path from a request; false (and 404) when
// it is absent or the path would leave the folder.
bool send_data_file(Context& ctx, const std::string& relative, httplib::Response& res);

// Answers that never come, or come one byte at a time: for deadlines.
void stall(Context& ctx, httplib::Response& res);
void trickle(Context& ctx, httplib::Response& res);

// The services, one function each; a new service adds its own.
void add_control(Site& site);  // GET /__requests, /__stall, /__trickle
void add_content_store(Site& http, Site& https);

}  // namespace standin
