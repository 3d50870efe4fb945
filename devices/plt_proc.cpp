#include "devices/plt_proc.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/log_text.h"
#include "devices/codepage.h"

namespace devices {

namespace {

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace

std::u32string plt_characters(const std::u32string& text) {
  // CR LF, LF and CR all end a line, and line ends are not sent.
  std::u32string chars;
  chars.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(chars),
               [](char32_t c) { return c != U'\r' && c != U'\n'; });
  return chars;
}

bool send_pieces(const std::u32string& chars, const std::function<size_t(const std::string&)>& write,
                 std::atomic<int>& sendPercent, SendControl* control) {
  const long long length = static_cast<long long>(chars.size());
  long long total = 0;
  for (size_t at = 0; at < chars.size(); at += PLT_PIECE_CHARS) {
    if (control && control->cancel) return false;
    std::u32string_view piece(chars.data() + at, std::min(PLT_PIECE_CHARS, chars.size() - at));
    total += static_cast<long long>(write(to_utf8(piece)));
    sendPercent = static_cast<int>(total * 100 / length);
    if (control) control->percent = sendPercent.load();
  }
  return true;
}

PltProc::PltProc(std::filesystem::path plt_name, std::string com_name, int boderate, std::chrono::milliseconds stall)
    : plt_file(std::move(plt_name)), com(std::move(com_name), boderate, 1, Parity::none) {
  com.set_stall_timeout(stall);
}

bool PltProc::send(std::atomic<int>& sendPercent, SendControl* control) {
  bool finished = false;
  try {
    std::u32string chars = plt_characters(decode_system_text(read_whole(plt_file)));
    finished = send_pieces(
        chars, [this](const std::string& piece) { return com.write(piece); }, sendPercent, control);
  } catch (...) {
    // The first failure is the one worth telling; a failing close after it
    // only goes to the log.
    try {
      com.close();
    } catch (const std::exception& e) {
      spdlog::warn("{}", log_text(e.what()));
    }
    throw;
  }
  com.close();
  return finished;
}

SendThread::SendThread(std::filesystem::path file_, std::string com_, int boderate_, std::atomic<int>& cell,
                       std::chrono::milliseconds stall_)
    : file(std::move(file_)), com(std::move(com_)), boderate(boderate_), sendPercent(cell), stall(stall_) {}

void SendThread::track(std::shared_ptr<SendControl> control_, std::function<void()> at_end_) {
  control = std::move(control_);
  at_end = std::move(at_end_);
}

void SendThread::start() {
  std::thread([self = *this]() mutable { self.run(); }).detach();
}

void SendThread::run() {
  try {
    PltProc proc(file, com, boderate, stall);
    if (!proc.send(sendPercent, control.get()))
      spdlog::info("plotter send of {} to {} cancelled at {}%", log_text(file.string()), log_text(com),
                   control->percent.load());
  } catch (const std::exception& e) {
    spdlog::warn("plotter send of {} to {} failed: {}", log_text(file.string()), log_text(com), log_text(e.what()));
  }
  // Only once the port is closed may another send have it.
  if (at_end) at_end();
}

}  // namespace devices
