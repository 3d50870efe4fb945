#include "devices/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace devices {

namespace {

// Raw bytes a strip holds, about: a strip is a few milliseconds of work.
constexpr size_t STRIP_BYTES = 1 << 20;
// Threads that deflate one picture at most (half the cores up to this):
// two prints at once may each write two pictures, their file and the page.
constexpr unsigned MAX_WORKERS = 4;

constexpr size_t CHUNK_HEAD = 8;  // length and type

void put_be32(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// Row `y` as PNG stores it: the SUB filter byte, then each byte less the
// same byte of the pixel to its left, in red, green, blue (alpha) order.
void filter_row(const Picture& p, int y, uint8_t* out) {
  const uint8_t* in = p.pixels.data() + static_cast<size_t>(y) * p.stride;
  const size_t c = p.channels, n = static_cast<size_t>(p.width) * c;
  out[0] = 1;
  ++out;
  if (p.layout == PixelLayout::dib) {
    out[0] = in[2], out[1] = in[1], out[2] = in[0];
    for (size_t i = 3; i < n; i += 3) {
      out[i] = static_cast<uint8_t>(in[i + 2] - in[i - 1]);
      out[i + 1] = static_cast<uint8_t>(in[i + 1] - in[i - 2]);
      out[i + 2] = static_cast<uint8_t>(in[i] - in[i - 3]);
    }
  } else {
    for (size_t i = 0; i < c; ++i) out[i] = in[i];
    for (size_t i = c; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] - in[i - c]);
  }
}

struct Strip {
  std::string chunk;  // a whole IDAT chunk
  uLong adler = 1;    // of the strip's filtered bytes
  size_t bytes = 0;   // filtered bytes
};

// Rows [y0, y1) as one IDAT chunk: the first strip starts the zlib stream,
// the last ends its deflate data; the stream's check value follows apart.
Strip deflate_strip(const Picture& p, int y0, int y1, bool first, bool last) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
  struct End {
    z_stream& z;
    ~End() { deflateEnd(&z); }
  } end{z};
  const size_t row_bytes = 1 + static_cast<size_t>(p.width) * p.channels;
  std::vector<uint8_t> row(row_bytes);
  Strip s;
  s.bytes = row_bytes * (y1 - y0);
  size_t start = CHUNK_HEAD;
  s.chunk.resize(CHUNK_HEAD + 2 + deflateBound(&z, s.bytes) + 64);
  if (first) {
    s.chunk[start++] = 0x78;  // deflate, 32 KiB window
    s.chunk[start++] = 0x01;  // fastest; the check bits of the pair
  }
  for (int y = y0; y < y1; ++y) {
    filter_row(p, y, row.data());
    s.adler = adler32(s.adler, row.data(), static_cast<uInt>(row_bytes));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row_bytes);
    int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (z.avail_out == 0) {
        size_t used = start + z.total_out;
        if (s.chunk.size() - used < 64) s.chunk.resize(s.chunk.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(s.chunk.data() + used);
        z.avail_out = static_cast<uInt>(std::min<size_t>(s.chunk.size() - used, 1u << 30));
      }
      int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) throw std::bad_alloc();
      if (z.avail_in == 0 && z.avail_out != 0 && (flush != Z_FINISH || r == Z_STREAM_END)) break;
    }
  }
  size_t data = start - CHUNK_HEAD + z.total_out;
  s.chunk.resize(CHUNK_HEAD + data);
  put_be32(s.chunk.data(), static_cast<uint32_t>(data));
  s.chunk.replace(4, 4, "IDAT");
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.chunk.data() + 4), static_cast<uInt>(data + 4));
  s.chunk.resize(s.chunk.size() + 4);
  put_be32(s.chunk.data() + s.chunk.size() - 4, static_cast<uint32_t>(crc));
  return s;
}

std::string check_value_chunk(uLong adler) {
  std::string chunk(16, '\0');
  put_be32(chunk.data(), 4);
  chunk.replace(4, 4, "IDAT");
  put_be32(chunk.data() + 8, static_cast<uint32_t>(adler));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 8);
  put_be32(chunk.data() + 12, static_cast<uint32_t>(crc));
  return chunk;
}

// The strips, deflated by workers in turn and handed out in order.
class StripQueue {
 public:
  StripQueue(const Picture& p, int rows_per_strip)
      : p_(p), rows_(rows_per_strip), count_((p.height + rows_per_strip - 1) / rows_per_strip), done_(count_) {}

  int count() const { return count_; }

  Strip make(int i) const {
    int y0 = i * rows_, y1 = std::min(p_.height, y0 + rows_);
    return deflate_strip(p_, y0, y1, i == 0, i + 1 == count_);
  }

  void work() {
    for (;;) {
      int i;
      {
        std::lock_guard lock(mutex_);
        if (stop_ || next_ == count_) return;
        i = next_++;
      }
      std::optional<Strip> s;
      std::exception_ptr error;
      try {
        s.emplace(make(i));
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (error && !error_) error_ = error;
      if (s) done_[i] = std::move(*s);
      ready_.notify_all();
      if (error_) stop_ = true;
    }
  }

  // Strip `i` once made; its memory goes to the caller.
  Strip take(int i) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[i].has_value() || error_; });
    if (error_) std::rethrow_exception(error_);
    Strip s = std::move(*done_[i]);
    done_[i].reset();
    return s;
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }

 private:
  const Picture& p_;
  const int rows_;
  const int count_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int next_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
  std::vector<std::optional<Strip>> done_;
};

}  // namespace

void write_png_image_data(const Picture& p, const std::function<void(std::string_view)>& put) {
  const size_t row_bytes = 1 + static_cast<size_t>(p.width) * p.channels;
  const int rows = static_cast<int>(std::clamp<size_t>(STRIP_BYTES / row_bytes, 1, std::max(p.height, 1)));
  StripQueue queue(p, rows);
  unsigned workers = std::min<unsigned>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, MAX_WORKERS),
                                        static_cast<unsigned>(queue.count()));
  uLong adler = 1;
  auto hand_out = [&](Strip s) {
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.bytes));
    put(s.chunk);
  };
  if (workers <= 1) {
    for (int i = 0; i < queue.count(); ++i) hand_out(queue.make(i));
  } else {
    std::vector<std::thread> threads;
    struct Join {
      StripQueue& queue;
      std::vector<std::thread>& threads;
      ~Join() {
        queue.stop();
        for (auto& t : threads) t.join();
      }
    } join{queue, threads};
    for (unsigned k = 0; k < workers; ++k) threads.emplace_back([&queue] { queue.work(); });
    for (int i = 0; i < queue.count(); ++i) hand_out(queue.take(i));
  }
  put(check_value_chunk(adler));
}

}  // namespace devices
