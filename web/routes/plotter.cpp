// Plotter files: upload and send to the cutter, the send's progress, and the
// fixed list of plotter files on the shop's file machine.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "app/log_text.h"
#include "devices/plotter_ports.h"
#include "devices/plt_proc.h"
#include "devices/serial_port.h"
#include "shell/language.h"
#include "web/formats/file_names.h"
#include "web/http/body.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

const char* DEFAULT_COM = "com1";
const char* DEFAULT_BODERATE = "38400";
constexpr long long MB = 1024 * 1024;
// Says why an upload was refused ("format", "port", "folder-full"), for the
// page, which shows its own text for each; the answer's text is kept as
// other callers know it.
const char* UPLOAD_REFUSED_HEADER = "X-Upload-Refused";
const char* PLT_LIST_PORT = "5000";

const char* const PLT_LIST_PHONES[] = {"华为mate30pro全包前膜", "LeagooM5Plus全包前膜", "MasstelX1全包前膜",
                                       "oppoA59s全包前膜", "苹果6全包前膜"};

}  // namespace

void plt_upload(Call& c) {
  std::vector<std::string> coms = devices::SerialPort::find();
  if (c.req.method == "POST") {
    auto folder = c.svc.path(FILE_UPLOAD_FOLDER);
    const Settings& settings = c.svc.settings;
    // Only a file that will be kept is written at all, within what the
    // folder may hold. When it is full the upload is refused rather than
    // older files removed: the folder also keeps the shop's own cut files,
    // which other devices download and nothing here could tell apart.
    StreamedUpload upload = stream_form(
        c, "file", folder, [](const std::string& name) { return !name.empty() && allowed_file(name); },
        &c.svc.plt_budget, settings.PLT_FOLDER_LIMIT_MB * MB);
    std::string com = c.value("com").value_or(DEFAULT_COM);
    int boderate = parse_whole_int(c.value("boderate").value_or(DEFAULT_BODERATE));
    if (!upload.present) throw HttpError(400, "no file field");
    if (upload.filename.empty() || !allowed_file(upload.filename)) {
      c.res.set_header(UPLOAD_REFUSED_HEADER, "format");
      c.text(language::PLT_FORMAT_ERROR);
      return;
    }
    if (upload.over_budget) {
      spdlog::warn("plotter upload {} refused: plt would hold more than PLT_FOLDER_LIMIT_MB ({} MB)",
                   log_text(upload.filename), settings.PLT_FOLDER_LIMIT_MB);
      c.res.status = 507;
      c.res.set_header(UPLOAD_REFUSED_HEADER, "folder-full");
      c.text("plt folder full");
      return;
    }
    // A name from the form could be any terminal or device of the machine.
    if (!devices::port_allowed(com, coms, settings.PLOTTER_PORTS)) {
      spdlog::warn("plotter upload refused: the port {} is neither listed nor allowed by PLOTTER_PORTS", log_text(com));
      c.res.status = 400;
      c.res.set_header(UPLOAD_REFUSED_HEADER, "port");
      c.text("port not allowed");
      return;
    }
    std::string name = secure_filename(upload.filename);
    auto path = folder / name;
    upload.commit(path);
    auto stall =
        std::chrono::milliseconds(std::max(1LL, static_cast<long long>(settings.PLOTTER_STALL_SECONDS * 1000)));
    devices::SendThread(path, com, boderate, c.svc.sendPercent, stall).start();
  }
  Json values = {{"coms", coms}, {"lang_index", std::to_string(language::lang().id)}};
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

}  // namespace web
