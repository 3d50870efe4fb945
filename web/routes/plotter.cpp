// Plotter files: upload and send to the cutter, the send's progress, and the
// fixed list of plotter files on the shop's file machine.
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
const char* FORMAT_ERROR = "格式错误，请上传plt格式文件";
const char* PLT_LIST_PORT = "5000";

const char* const PLT_LIST_PHONES[] = {"华为mate30pro全包前膜", "LeagooM5Plus全包前膜", "MasstelX1全包前膜",
                                       "oppoA59s全包前膜", "苹果6全包前膜"};

}  // namespace

void plt_upload(Call& c) {
  std::vector<std::string> coms = devices::SerialPort::find();
  if (c.req.method == "POST") {
    auto folder = c.svc.path(FILE_UPLOAD_FOLDER);
    // Only a file that will be kept is written at all.
    StreamedUpload upload =
        stream_form(c, "file", folder, [](const std::string& name) { return !name.empty() && allowed_file(name); });
    std::string com = c.value("com").value_or(DEFAULT_COM);
    int boderate = parse_whole_int(c.value("boderate").value_or(DEFAULT_BODERATE));
    if (!upload.present) throw HttpError(400, "no file field");
    if (upload.filename.empty() || !allowed_file(upload.filename)) {
      c.text(FORMAT_ERROR);
      return;
    }
    std::string name = secure_filename(upload.filename);
    auto path = folder / name;
    upload.commit(path);
    devices::SendThread(path, com, boderate, c.svc.sendPercent).start();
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
