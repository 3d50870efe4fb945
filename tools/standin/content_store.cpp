// The content store: cut files under /model/ over https, pictures by path
// over plain http.
#include "standin.h"
#include "web/preview/blt_cipher.h"
#include "web/http/files.h"

namespace standin {

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// model/<name>.blt is served as it lies (broken fixtures included); without
// it, model/<name>.plt is encrypted with the stand-in's key on the way out.
void send_model(Context& ctx, const std::string& file, httplib::Response& res) {
  if (file.rfind("stall", 0) == 0) return stall(ctx, res);
  if (file.rfind("trickle", 0) == 0) return trickle(ctx, res);
  std::string relative = "model/" + file;
  if (send_data_file(ctx, relative, res) || !ends_with(file, ".blt") || ctx.blt_key.empty()) return;
  std::string plain_name = relative.substr(0, relative.size() - 4) + ".plt";
  auto plain = web::inside_folder(ctx.data, plain_name, true);
  std::error_code ec;
  if (!plain || !std::filesystem::is_regular_file(*plain, ec)) return;
  res.status = 200;
  res.set_content(web::encrypt_blt(web::read_file(*plain), ctx.blt_key), "application/octet-stream");
}

}  // namespace

void add_content_store(Site& http, Site& https) {
  Context& ctx = https.ctx;
  https.get(R"(/model/(.*))", [&ctx](const httplib::Request& req, httplib::Response& res) {
    send_model(ctx, req.matches[1].str(), res);
  });
  // Pictures are asked for with a POST and no body.
  http.post(R"(/(.+))",
            [&ctx](const httplib::Request& req, httplib::Response& res) { send_data_file(ctx, req.path, res); });
}

}  // namespace standin
