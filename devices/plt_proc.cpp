#include "devices/plt_proc.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "base/log_text.h"
#include "devices/codepage.h"

namespace devices {

namespace {

// A file is read and decoded this many bytes at a time, so that a send's
// memory does not grow with its file.
constexpr size_t PLT_READ_BLOCK = 64u << 10;

// A byte below 0x40 is never part of a longer character in UTF-8 nor in the
// double-byte code pages (their second bytes are 0x40 and above): text can
// be cut after it and each part decoded alone. Plotter files are full of
// them (digits, ';', ',', line ends).
bool may_cut_after(unsigned char byte) { return byte < 0x40; }

void drop_line_ends(std::u32string& chars) {
  chars.erase(std::remove_if(chars.begin(), chars.end(), [](char32_t c) { return c == U'\r' || c == U'\n'; }),
              chars.end());
}

// A plotter file's characters without line ends, a block at a time.
class PltReader {
 public:
  explicit PltReader(const std::filesystem::path& path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw std::runtime_error("cannot read " + path.string());
  }
  // Back to the start of the same file, even if another has since taken its
  // name.
  void rewind() {
    in_.clear();
    in_.seekg(0);
    carry_.clear();
  }
  // The next characters; empty at the end of the file.
  std::u32string next() {
    for (;;) {
      char block[PLT_READ_BLOCK];
      in_.read(block, sizeof block);
      if (in_.bad()) throw std::runtime_error("cannot read " + path_.string());
      const bool end = in_.gcount() == 0;
      carry_.append(block, static_cast<size_t>(in_.gcount()));
      size_t cut = carry_.size();
      if (!end)
        while (cut > 0 && !may_cut_after(static_cast<unsigned char>(carry_[cut - 1]))) --cut;
      if (cut == 0) {
        if (end) return {};
        continue;
      }
      std::u32string chars = decode_system_text(carry_.substr(0, cut));
      carry_.erase(0, cut);
      drop_line_ends(chars);
      if (!chars.empty() || end) return chars;
    }
  }

 private:
  std::filesystem::path path_;
  std::ifstream in_;
  std::string carry_;  // read, not yet decoded
};

// Writes characters in pieces of PLT_PIECE_CHARS as they come, moving the
// progress after each piece.
class PieceSender {
 public:
  PieceSender(long long length, const std::function<size_t(const std::string&)>& write,
              std::atomic<int>& sendPercent, SendControl* control)
      : length_(length), write_(write), percent_(sendPercent), control_(control) {}
  // False once a cancel has stopped the send.
  bool add(std::u32string_view chars) {
    pending_.append(chars);
    size_t at = 0;
    for (; pending_.size() - at >= PLT_PIECE_CHARS; at += PLT_PIECE_CHARS)
      if (!write(std::u32string_view(pending_).substr(at, PLT_PIECE_CHARS))) return false;
    pending_.erase(0, at);
    return true;
  }
  // Writes the last, shorter piece.
  bool finish() { return pending_.empty() || write(pending_); }

 private:
  bool write(std::u32string_view piece) {
    if (control_ && control_->cancel) return false;
    total_ += static_cast<long long>(write_(to_utf8(piece)));
    percent_ = static_cast<int>(total_ * 100 / length_);
    if (control_) control_->percent = percent_.load();
    return true;
  }
  const long long length_;
  const std::function<size_t(const std::string&)>& write_;
  std::atomic<int>& percent_;
  SendControl* control_;
  std::u32string pending_;
  long long total_ = 0;
};

}  // namespace

std::u32string plt_characters(const std::u32string& text) {
  // CR LF, LF and CR all end a line, and line ends are not sent.
  std::u32string chars = text;
  drop_line_ends(chars);
  return chars;
}

bool send_pieces(const std::u32string& chars, const std::function<size_t(const std::string&)>& write,
                 std::atomic<int>& sendPercent, SendControl* control) {
  if (chars.empty()) return true;
  PieceSender sender(static_cast<long long>(chars.size()), write, sendPercent, control);
  return sender.add(chars) && sender.finish();
}

PltProc::PltProc(std::filesystem::path plt_name, std::string port_name, int baud, std::chrono::milliseconds stall)
    : plt_file(std::move(plt_name)), port(std::move(port_name), baud, 1, Parity::none) {
  port.set_stall_timeout(stall);
}

bool PltProc::send(std::atomic<int>& sendPercent, SendControl* control) {
  bool finished = false;
  try {
    // Read twice, a block at a time: once to count the characters (and to
    // find a file that is no text before anything is written), once to send.
    PltReader reader(plt_file);
    long long length = 0;
    for (std::u32string chars; !(chars = reader.next()).empty();) length += static_cast<long long>(chars.size());
    finished = true;
    if (length > 0) {
      reader.rewind();
      std::function<size_t(const std::string&)> write = [this](const std::string& piece) { return port.write(piece); };
      PieceSender sender(length, write, sendPercent, control);
      for (std::u32string chars; finished && !(chars = reader.next()).empty();) finished = sender.add(chars);
      finished = finished && sender.finish();
    }
  } catch (...) {
    // The first failure is the one worth telling; a failing close after it
    // only goes to the log.
    try {
      port.close();
    } catch (const std::exception& e) {
      spdlog::warn("{}", log_text(e.what()));
    }
    throw;
  }
  port.close();
  return finished;
}

SendThread::SendThread(std::filesystem::path file_, std::string port_, int baud_, std::atomic<int>& cell,
                       std::chrono::milliseconds stall_)
    : file(std::move(file_)), port(std::move(port_)), baud(baud_), sendPercent(cell), stall(stall_) {}

void SendThread::track(std::shared_ptr<SendControl> control_, std::function<void()> at_end_) {
  control = std::move(control_);
  at_end = std::move(at_end_);
}

void SendThread::start() {
  // The thread owns a copy, so this object may go at once; the percent cell and the registry are
  // only referred to and must outlive the send.
  std::thread([self = *this]() mutable { self.run(); }).detach();
}

void SendThread::run() {
  try {
    PltProc proc(file, port, baud, stall);
    if (!proc.send(sendPercent, control.get()))
      spdlog::info("plotter send of {} to {} cancelled at {}%", log_text(file.string()), log_text(port),
                   control->percent.load());
  } catch (const std::exception& e) {
    spdlog::warn("plotter send of {} to {} failed: {}", log_text(file.string()), log_text(port), log_text(e.what()));
  }
  // Only once the port is closed may another send have it.
  if (at_end) at_end();
}

}  // namespace devices
