// Plotter files: upload and send to the cutter, the send's progress, and the
// fixed list of plotter files on the shop's file machine.
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <set>

#include "base/language.h"
#include "base/local_stamp.h"
#include "base/log_text.h"
#include "base/path_text.h"
#include "web/formats/file_names.h"
#include "web/http/body.h"
#include "web/http/files.h"
#include "web/http/gate.h"
#include "web/http/http_error.h"
#include "web/preview/plt_render.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// The form names the port `com` and the baud rate `boderate`, as pages and
// other callers have always sent them.
const char* DEFAULT_PLOTTER_PORT = "com1";
const char* DEFAULT_BAUD = "38400";
constexpr long long MB = 1024 * 1024;
// Says why an upload was refused ("format", "port", "folder-full"), for the
// page, which shows its own text for each; the answer's text is kept as
// other callers know it.
const char* UPLOAD_REFUSED_HEADER = "X-Upload-Refused";
const char* PLT_LIST_PORT = "5000";
// The answer that starts a send carries the send's token here; the page
// keeps it and cancels the send with it. Nobody else learns it.
const char* SEND_TOKEN_HEADER = "X-Send-Token";
constexpr size_t SEND_TOKEN_BYTES = 16;
// The name an upload was saved under, for the page's script.
const char* SAVED_NAME_HEADER = "X-Saved-Name";
// A file's preview is drawn on a canvas of its own outline's size, with this
// much room around it (mm), and at most as large as any film or card.
constexpr double PREVIEW_ROOM_MM = 10;
constexpr double MAX_PREVIEW_MM = 1000;
// The plt folder's files the page offers to send again, newest first.
constexpr size_t MAX_PLT_FILES_LISTED = 200;

const char* const PLT_LIST_PHONES[] = {"华为mate30pro全包前膜", "LeagooM5Plus全包前膜", "MasstelX1全包前膜",
                                       "oppoA59s全包前膜", "苹果6全包前膜"};

// Refusals the page tells apart by the header; the text stays for others.
void refuse(Call& c, int status, const char* why, const char* text) {
  c.res.status = status;
  c.res.set_header(UPLOAD_REFUSED_HEADER, why);
  c.text(text);
}

// A port that is already sending keeps its send: two streams on one port
// would cut nonsense.
void refuse_busy(Call& c, const std::string& port) {
  spdlog::warn("plotter send to {} refused: a send to that port is under way", log_text(port));
  refuse(c, 409, "busy", "port busy");
}

// A random token for a new send, as hex text.
std::string new_send_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  unsigned char bytes[SEND_TOKEN_BYTES];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * SEND_TOKEN_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Claims the port for a send whose token the answer carries.
std::shared_ptr<devices::SendControl> claim_send(Call& c, const std::string& port, const std::string& name) {
  std::string token = new_send_token();
  auto control = c.svc.plotter_sends.claim(port, name, token);
  if (control) c.res.set_header(SEND_TOKEN_HEADER, token);
  return control;
}

// The name a reduced upload name is saved under in the uploads folder. It
// is never the name of one of the shop's own files in plt, which the same
// name would find first: cut.plt becomes cut-2.plt then. A name of nothing
// but letters outside ASCII (背膜.plt) keeps no stem ("plt"): such a file
// would have no extension, never be listed, and be overwritten by the next
// one. It gets the time of the upload instead, made unique in the folder.
std::string saved_name(const Service& svc, const std::filesystem::path& folder, const std::string& upload_name) {
  std::error_code ignored;
  auto shop_has = [&](const std::string& n) {
    return std::filesystem::exists(svc.path(FILE_UPLOAD_FOLDER) / path_of(n), ignored);
  };
  std::string name = secure_filename(upload_name);
  if (allowed_file(name)) {
    std::string stem = name.substr(0, name.size() - 4);
    for (int i = 2; shop_has(name); ++i) name = stem + "-" + std::to_string(i) + ".plt";
    return name;
  }
  std::string base = local_stamp(std::chrono::system_clock::to_time_t(svc.clock()), "%Y%m%d-%H%M%S");
  name = base + ".plt";
  for (int i = 2; std::filesystem::exists(folder / path_of(name), ignored) || shop_has(name); ++i)
    name = base + "-" + std::to_string(i) + ".plt";
  return name;
}

// The file `name` of the plt folder, or else of its uploads: only a plain
// plotter-file name, so that nothing outside the folders is read; else 404.
std::filesystem::path folder_file(const Call& c, const std::string& name) {
  if (name != secure_filename(name) || !allowed_file(name)) throw HttpError(404, "no such plotter file");
  auto path = plt_file(c.svc, name);
  if (!path) throw HttpError(404, "no such plotter file");
  return *path;
}

}  // namespace

void plt_upload(Call& c) {
  std::vector<std::string> ports = shop::serial_ports();
  std::string saved;  // the name the upload was kept under
  if (c.req.method == "POST") {
    // Uploads have a folder of their own inside plt (made here when plt
    // exists; without plt the upload fails), so that within what it may
    // hold the oldest uploads make room for new ones and the shop's own
    // files stay as they are.
    auto folder = c.svc.path(PLT_UPLOADS_FOLDER);
    std::error_code ignored;
    if (std::filesystem::is_directory(c.svc.path(FILE_UPLOAD_FOLDER), ignored))
      std::filesystem::create_directory(folder, ignored);
    const Settings& settings = c.svc.settings;
    // Only a file that will be kept is written at all.
    StreamedUpload upload = stream_form(
        c, "file", folder, [](const std::string& name) { return !name.empty() && allowed_file(name); },
        &c.svc.plt_budget, settings.PLT_FOLDER_LIMIT_MB * MB);
    std::string port = c.value("com").value_or(DEFAULT_PLOTTER_PORT);
    int baud = parse_whole_int(c.value("boderate").value_or(DEFAULT_BAUD));
    if (!upload.present) throw HttpError(400, "no file field");
    if (upload.filename.empty() || !allowed_file(upload.filename)) {
      c.res.set_header(UPLOAD_REFUSED_HEADER, "format");
      c.text(language::PLT_FORMAT_ERROR);
      return;
    }
    if (upload.over_budget) {
      spdlog::warn("plotter upload {} refused: with the uploads under way it passes PLT_FOLDER_LIMIT_MB ({} MB)",
                   log_text(upload.filename), settings.PLT_FOLDER_LIMIT_MB);
      c.res.status = 507;
      c.res.set_header(UPLOAD_REFUSED_HEADER, "folder-full");
      c.text("plt folder full");
      return;
    }
    // A name from the form could be any terminal or device of the machine.
    if (!shop::port_allowed(c.svc, port, ports)) {
      spdlog::warn("plotter upload refused: the port {} is neither listed nor allowed by PLOTTER_PORTS", log_text(port));
      c.res.status = 400;
      c.res.set_header(UPLOAD_REFUSED_HEADER, "port");
      c.text("port not allowed");
      return;
    }
    std::string name = saved_name(c.svc, folder, upload.filename);
    auto path = folder / path_of(name);
    // Claimed before the file is kept, so that a refused upload keeps nothing.
    auto control = claim_send(c, port, name);
    if (!control) return refuse_busy(c, port);
    try {
      upload.commit(path);
    } catch (...) {
      c.svc.plotter_sends.release(control);
      throw;
    }
    c.svc.plt_budget.kept(path, settings.PLT_FOLDER_LIMIT_MB * MB);
    shop::start_send(c.svc, path, port, baud, std::move(control));
    c.res.set_header(SAVED_NAME_HEADER, name);
    saved = name;
  }
  Json values = {{"coms", ports}};
  add_texts(values, {"plt"});
  if (!saved.empty()) values["saved"] = saved;
  c.page("plt.html", values);
}

void progress(Call& c) {
  c.text(std::to_string(c.svc.sendPercent.load()));
}

void plt_list(Call& c) {
  const std::string& host = c.svc.settings.require("PLT_LIST_HOST");
  Json data = Json::array();
  for (const char* phone : PLT_LIST_PHONES)
    data.push_back({{"phone", phone}, {"url", "http://" + host + ":" + PLT_LIST_PORT + "/plt_send/" + phone + ".plt"}});
  c.json({{"data", data}});
}

void plt_sends(Call& c) {
  Json sends = Json::array();
  for (const auto& send : c.svc.plotter_sends.list())
    sends.push_back(
        {{"com", send.port}, {"file", send.file}, {"percent", send.percent}, {"cancelling", send.cancelling}});
  c.res.set_header("Cache-Control", "no-store");
  c.json({{"sends", sends}});
}

// The page needs no log-in, so a send is the device's that started it: only
// its token, or a logged-in owner, cancels it. Any other device is refused
// with 403 and the send goes on.
void plt_cancel(Call& c) {
  if (is_cross_site(c.req)) throw HttpError(403, "cross-site cancel");
  std::string port = c.required("com");
  std::optional<std::string> token;
  if (!logged_in(c)) token = c.value("token").value_or("");
  using Cancel = shop::PlotterSends::Cancel;
  switch (c.svc.plotter_sends.cancel(port, token)) {
    case Cancel::NoSend: throw HttpError(404, "no send under way on that port");
    case Cancel::NotItsToken: throw HttpError(403, "the send was started by another device");
    case Cancel::Asked: break;
  }
  c.json(success_answer());
}

void plt_files(Call& c) {
  struct Entry {
    std::string name;
    long long size;
    std::filesystem::file_time_type time;
  };
  std::vector<Entry> entries;
  std::set<std::string> names;
  // The shop's own files first: an upload of the same name is not found
  // by it.
  for (const char* folder : {FILE_UPLOAD_FOLDER, PLT_UPLOADS_FOLDER}) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(c.svc.path(folder), failed)) {
      std::string name;
      try {
        name = text_of(entry.path().filename());
      } catch (const std::exception&) {
        continue;  // a name no page could ask for again
      }
      std::error_code ignored;
      if (!entry.is_regular_file(ignored) || !allowed_file(name) || secure_filename(name) != name) continue;
      if (!names.insert(name).second) continue;
      entries.push_back({name, static_cast<long long>(entry.file_size(ignored)), entry.last_write_time(ignored)});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
  if (entries.size() > MAX_PLT_FILES_LISTED) entries.resize(MAX_PLT_FILES_LISTED);
  Json files = Json::array();
  for (const auto& e : entries) {
    auto when = std::chrono::file_clock::to_sys(e.time);
    files.push_back({{"name", e.name},
                     {"size", e.size},
                     {"time", std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count()}});
  }
  c.res.set_header("Cache-Control", "no-store");
  c.json({{"files", files}});
}

// Sends a file already in plt again, as an upload of it would.
void plt_resend(Call& c) {
  if (is_cross_site(c.req)) throw HttpError(403, "cross-site send");
  std::string name = c.required("name");
  std::string port = c.value("com").value_or(DEFAULT_PLOTTER_PORT);
  int baud = parse_whole_int(c.value("boderate").value_or(DEFAULT_BAUD));
  auto path = folder_file(c, name);
  if (!shop::port_allowed(c.svc, port, shop::serial_ports())) {
    spdlog::warn("plotter send refused: the port {} is neither listed nor allowed by PLOTTER_PORTS", log_text(port));
    return refuse(c, 400, "port", "port not allowed");
  }
  auto control = claim_send(c, port, name);
  if (!control) return refuse_busy(c, port);
  shop::start_send(c.svc, path, port, baud, std::move(control));
  c.json(success_answer());
}

// The outline of a file of the plt folder, to look at before it is cut:
// measured first, then drawn centred on a canvas that fits it.
void plt_preview(Call& c) {
  std::string data = read_file(folder_file(c, c.required("name")));
  Preview measured = plot_card(data, 1, 1);
  auto fit = [](double px) {
    return static_cast<int>(std::clamp(std::ceil(px / const_ratio + PREVIEW_ROOM_MM), 1.0, MAX_PREVIEW_MM));
  };
  c.json(preview_json(plot_card(data, fit(measured.width), fit(measured.height))));
}

}  // namespace web
