// A printer that writes each page as a PNG file of the bitmap drawn, with a
// JSON line in jobs.jsonl saying where it was drawn. Tests and demos use it;
// `fail_at` makes one step fail.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/printer_settings.h"
#include "devices/device_context.h"

namespace devices {

namespace {

constexpr const char* JOBS_FILE = "jobs.jsonl";

// The next page number: one past the highest NNNN.png in the folder.
int next_page_number(const std::filesystem::path& folder) {
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 8 || entry.path().extension() != ".png") continue;
    std::string stem = entry.path().stem().string();
    if (stem.find_first_not_of("0123456789") != std::string::npos || stem.size() > 9) continue;
    highest = std::max(highest, std::stoi(stem));
  }
  return highest + 1;
}

class SimulatedDC : public DeviceContext {
 public:
  explicit SimulatedDC(const PrinterSettings& s) : s_(s), folder_(s.output) {}

  int caps(DeviceCap index) override {
    switch (index) {
      case DeviceCap::logpixels_x:
        return s_.dpi[0];
      case DeviceCap::logpixels_y:
        return s_.dpi[1];
      case DeviceCap::physical_width:
        return s_.page[0];
      case DeviceCap::physical_height:
        return s_.page[1];
      case DeviceCap::physical_offset_x:
        return s_.offset[0];
      case DeviceCap::physical_offset_y:
        return s_.offset[1];
    }
    throw PrinterError("unknown device capability");
  }

  void start_doc(const std::string& document_name) override {
    step("start_doc");
    document_ = document_name;
  }

  void start_page() override { step("start_page"); }

  void draw_bitmap(const Picture& dib, int x, int y, int w, int h) override {
    step("draw");
    std::filesystem::create_directories(folder_);
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", next_page_number(folder_));
    page_file_ = folder_ / name;
    // A page as a printer would give it: nothing waits for it to be synced.
    write_png(dib, page_file_, std::nullopt, false);
    page_ = nlohmann::ordered_json{{"document", document_},
                                   {"printer", s_.name},
                                   {"x", x},
                                   {"y", y},
                                   {"width", w},
                                   {"height", h},
                                   {"bitmap_width", dib.width},
                                   {"bitmap_height", dib.height},
                                   {"file", name}};
  }

  void end_page() override {
    step("end_page");
    pages_.push_back({page_file_, page_});
    page_file_.clear();
  }

  // The spooler takes a document whole: its pages are listed at its end.
  void end_doc() override {
    step("end_doc");
    std::ofstream out(folder_ / JOBS_FILE, std::ios::app | std::ios::binary);
    for (const auto& page : pages_) out << page.line.dump(-1, ' ', true) << '\n';
    if (!out.flush()) throw PrinterError("cannot write " + (folder_ / JOBS_FILE).string());
    pages_.clear();
  }

  void abort_doc() override {
    std::error_code ignored;
    if (!page_file_.empty()) std::filesystem::remove(page_file_, ignored);
    for (const auto& page : pages_) std::filesystem::remove(page.file, ignored);
    page_file_.clear();
    pages_.clear();
  }

 private:
  PrinterSettings s_;
  std::filesystem::path folder_;
  std::string document_;
  std::filesystem::path page_file_;  // drawn, page not yet ended
  nlohmann::ordered_json page_;
  struct Page {
    std::filesystem::path file;
    nlohmann::ordered_json line;
  };
  std::vector<Page> pages_;  // ended, document not yet ended

  void step(const char* name) const {
    if (s_.fail_at == name) throw PrinterError(std::string("simulated failure at ") + name);
  }
};

}  // namespace

std::unique_ptr<DeviceContext> create_simulated_dc(const PrinterSettings& settings) {
  return std::make_unique<SimulatedDC>(settings);
}

}  // namespace devices
