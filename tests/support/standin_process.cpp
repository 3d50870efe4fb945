#include "standin_process.h"

#include <httplib.h>

#include <stdexcept>

namespace testsupport {

nlohmann::json StandinProcess::requests(bool clear) const {
  httplib::Client client("127.0.0.1", http_port_);
  auto res = client.Get(clear ? "/__requests?clear=1" : "/__requests");
  if (!res || res->status != 200) throw std::runtime_error("standin does not answer");
  return nlohmann::json::parse(res->body);
}

}  // namespace testsupport
