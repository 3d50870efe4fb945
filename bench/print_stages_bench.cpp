// Where the time of a mode-1 print goes, stage by stage, for the PNG and the
// JPEG of print_bench: Base64, decoding, the picture file, and the printer
// backends (the simulated one writes a PNG; CUPS gets a PDF page, sent to a
// private scheduler's file queue). The PDF page is measured against its
// floor, copying the picture's compressed bytes into a document, and
// against cairo's page, which the CUPS printer made before. Candidates for
// the PNG writer and reader are measured beside what the program uses.
//
//   cmake --build build/bench --target print_stages_bench
//   build/bench/bench/print_stages_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "base/data_url.h"
#include "base/platform.h"
#include "bench/support/print_pictures.h"
#include "devices/pdf_document.h"
#include "devices/picture.h"
#include "devices/printer.h"
#include "store/checkpoints.h"
#include "store/database.h"
#include "tests/support/pictures.h"
#include "tests/support/program_folder.h"
#include "tests/support/private_cups.h"
#include "tests/support/temp_folder.h"
#include "web/http/call.h"
#include "web/http/form_text.h"
#include "web/http/server.h"
#include "web/routes/routes.h"

namespace {

// One picture in the three forms the stages start from, so that each stage can be timed without
// the ones before it.
struct Input {
  std::string bytes;
  std::string url;
  devices::Picture dib;
};

// Index 0 is the PNG and 1 the JPEG; no other value is valid. Each is built at its first use, with
// empty bytes marking one not built yet, and then kept for later benchmarks. Callers fetch it
// before their timed loop, so building it is not measured.
Input& input(int which) {
  static Input inputs[2];
  Input& in = inputs[which];
  if (in.bytes.empty()) {
    in.bytes = which == 0 ? bench::phone_png() : bench::camera_jpeg();
    in.url = testsupport::data_url(in.bytes);
    in.dib = devices::decode_picture(in.bytes, devices::PixelLayout::dib);
  }
  return in;
}

void label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "PNG 1800x3000" : "JPEG 4000x3000"); }

// Shared by the benchmarks that write files. They reuse fixed names in it, so each iteration
// overwrites the file of the one before.
testsupport::TempFolder& folder() {
  static testsupport::TempFolder f("corvanta-print-stages");
  return f;
}

void BM_Base64(benchmark::State& state) {
  Input& in = input(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(decode_data_url(in.url));
  label(state);
}

void BM_Decode(benchmark::State& state) {
  Input& in = input(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(devices::decode_picture(in.bytes, devices::PixelLayout::dib));
  label(state);
}

// What the JPEG path did before it decoded straight into the dib layout.
void BM_DecodeStoredThenDib(benchmark::State& state) {
  Input& in = input(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(devices::to_dib(devices::decode_picture(in.bytes, devices::PixelLayout::stored)));
  label(state);
}

// The picture file: a PNG has its resolution set in place, anything else is
// encoded from the decoded pixels.
void BM_PictureFile(benchmark::State& state) {
  Input& in = input(state.range(0));
  auto file = folder() / "upload_img.png";
  for (auto _ : state) {
    // The two cases time different work: the PNG is patched and written out, while the JPEG's 12
    // million pixels have to be compressed.
    if (state.range(0) == 0)
      std::ofstream(file, std::ios::binary) << devices::set_png_resolution(in.bytes, devices::PPM_300_DPI);
    else
      devices::write_png(in.dib, file, devices::PPM_300_DPI);
  }
  label(state);
}

void BM_SimulatedBackend(benchmark::State& state) {
  Input& in = input(state.range(0));
  PrinterSettings s;
  s.backend = PrinterBackend::simulated;
  s.output = (folder() / "printed").string();
  for (auto _ : state) {
    devices::Printer(s, "", 70, 150).print_bitmap(in.dib);
    // One page at a time in the folder: thousands of pages of megabytes
    // would fill the disk, and each page's number is found by listing it.
    state.PauseTiming();
    std::filesystem::remove_all(s.output);
    state.ResumeTiming();
  }
  label(state);
}

// What the CUPS backend has cairo do: the page as PDF, in memory.
cairo_status_t to_string(void* closure, const unsigned char* data, unsigned int length) {
  // Cairo hands over the PDF in pieces, in order, so each is appended to the string passed as
  // closure.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_CairoPdf(benchmark::State& state) {
  const devices::Picture& dib = input(state.range(0)).dib;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(to_string, &pdf, 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, dib.width, dib.height);
    unsigned char* data = cairo_image_surface_get_data(image);
    // The stride is in bytes and chosen by cairo, so the row offset is added before the cast to
    // 32-bit pixels.
    int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < dib.height; ++row) {
      const uint8_t* in = dib.pixels.data() + row * dib.stride;
      auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
      // The source has three bytes per pixel, blue first; cairo wants one 32-bit value with red
      // highest. Bytes 10 20 30 (hex) become 0x302010.
      for (int col = 0; col < dib.width; ++col, in += 3) out[col] = uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
    }
    // Cairo must be told that the pixels were changed directly, or it may use stale contents.
    cairo_surface_mark_dirty(image);
    // Maps the whole picture to 200 x 420 points: at 1800 pixels wide, one pixel is about 0.11
    // points. The scale has to come before the source is set, because the source is fixed to the
    // transformation in force at that moment.
    cairo_scale(cr, 200.0 / dib.width, 420.0 / dib.height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    // Finishing writes the rest of the PDF through to_string, so the size is read only after this
    // and the string must still exist here.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    bytes = pdf.size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  label(state);
}

// The floor of the PDF page: the compressed picture copied into a document
// of its size.
void BM_CopyFloor(benchmark::State& state) {
  const std::string& bytes = input(state.range(0)).bytes;
  for (auto _ : state) {
    std::string document;
    document.reserve(bytes.size() + 4096);
    document += "%PDF-1.5\n";
    document += bytes;
    benchmark::DoNotOptimize(document.data());
  }
  label(state);
}

// The CUPS printer's own page, in memory: the picture as it came (0), or
// encoded afresh from its pixels (1), as a picture PDF cannot carry goes
// in, and as dropping a PNG's alpha by taking the colour channels would
// cost at the least.
void BM_PdfPage(benchmark::State& state) {
  Input& in = input(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    devices::PdfDocument pdf;
    pdf.start_page(288, 432);
    pdf.draw_image(state.range(1) ? devices::pdf_image_from_pixels(in.dib) : devices::pdf_image(in.dib, in.bytes), 8,
                   11, 200, 420);
    pdf.end_page();
    bytes = pdf.finish().size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  label(state);
}

void BM_CupsBackend(benchmark::State& state) {
  if (auto why = testsupport::PrivateCups::unavailable()) {
    state.SkipWithError(why->c_str());
    return;
  }
  static std::unique_ptr<testsupport::TempFolder> cups_folder;
  static std::unique_ptr<testsupport::PrivateCups> cups;
  if (!cups) {
    // A folder of its own: the scheduler's filters run as another user,
    // who cannot look into the benchmark's private folder.
    cups_folder = std::make_unique<testsupport::TempFolder>("corvanta-print-stages-cups");
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    cups = std::make_unique<testsupport::PrivateCups>(*cups_folder);
    ::setenv("CUPS_SERVER", cups->server().c_str(), 1);
    cups->add_queue("PHOTO", std::filesystem::path(SOURCE_DIR) / "tests" / "data" / "test-photo.ppd");
    cups->set_default("PHOTO");
  }
  Input& in = input(state.range(0));
  PrinterSettings s;
  s.backend = PrinterBackend::system;
  std::error_code none;
  std::filesystem::remove(cups->output("PHOTO"), none);
  for (auto _ : state) {
    devices::Printer(s, "", 70, 150).print_bitmap(in.dib, in.bytes);
    state.PauseTiming();
    if (!cups->wait_until_idle(30) || std::filesystem::file_size(cups->output("PHOTO"), none) == 0 || none) {
      state.SkipWithError("the scheduler did not print the job");
      break;
    }
    std::filesystem::remove(cups->output("PHOTO"), none);
    state.ResumeTiming();
  }
  label(state);
}

// Where a held job's time goes (mode 0: the data URL is stored as it came),
// each against the floor of storing the same bytes: writing them to a file
// and syncing it, as synchronous=FULL makes SQLite do at the commit. The
// body is what a page posts: the data URL percent-encoded in a form.
std::string form_body(const Input& in) {
  return httplib::detail::params_to_query_str({{"width", "70"}, {"height", "150"}, {"image", in.url}});
}

// The form's parse and unescaping: httplib's (1), which the service used
// before, and the service's own in the body's storage (2), as the service
// parses a body it read.
void BM_HeldFormParse(benchmark::State& state) {
  const std::string body = form_body(input(state.range(0)));
  for (auto _ : state) {
    httplib::Params form;
    if (state.range(1) == 1) {
      httplib::detail::parse_query_text(body, form);
    } else {
      state.PauseTiming();
      std::string read = body;
      state.ResumeTiming();
      web::parse_form_text(std::move(read), form);
    }
    benchmark::DoNotOptimize(form);
  }
  state.counters["body_bytes"] = static_cast<double>(body.size());
  label(state);
}

// The held job's read alone: the form posted on loopback, on one kept
// connection, to a route that reads it through the service's pipeline and
// answers with the picture's length. print_bench's "read ms" is the same
// in the program, with its allocator (more page faults) and routes.
void BM_HeldRead(benchmark::State& state) {
  web::Service svc;
  web::WebServer server(svc, {{.pattern = "/read",
                               .methods = {"POST"},
                               .handler = [](web::Call& c) { c.text(std::to_string(c.take_required("image").size())); },
                               .max_body = web::MAX_BODY_BYTES}});
  if (!server.bind("127.0.0.1", 0)) {
    state.SkipWithError("no port");
    return;
  }
  std::thread serving([&] { server.listen(); });
  const std::string body = form_body(input(state.range(0)));
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(60, 0);
  for (auto _ : state) {
    auto r = client.Post("/read", body, "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
      state.SkipWithError("the post failed");
      break;
    }
  }
  client.stop();
  server.stop();
  serving.join();
  label(state);
}

// The INSERT with SQLite checkpointing at the commit (0), or leaving the
// checkpoint to a thread of its own, as the shop does (1); in a new
// database (0) or one of 4 KiB pages, as databases were made before (1).
void BM_HeldInsert(benchmark::State& state) {
  static testsupport::ProgramFolder fresh, old;
  static bool converted = [] {
    old.sql("PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; PRAGMA journal_mode=WAL");
    return old.sql_int("PRAGMA page_size") == 4096;
  }();
  if (!converted) {
    state.SkipWithError("the database kept its page size");
    return;
  }
  const testsupport::ProgramFolder& program = state.range(2) ? old : fresh;
  program.sql("update tab_mode set mode=0");
  store::JobPicture job{70, 150, input(state.range(0)).url};
  std::optional<store::Checkpoints> checkpoints;
  if (state.range(1)) checkpoints.emplace();
  for (auto _ : state) {
    store::store_job(program.database(), job, [](const store::JobPicture&) {}, checkpoints ? &*checkpoints : nullptr);
    // Time for the checkpoint, between one customer's print and the next.
    state.PauseTiming();
    if (checkpoints) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.ResumeTiming();
  }
  label(state);
  if (state.range(2))
    state.SetLabel(std::string(state.range(0) == 0 ? "PNG 1800x3000" : "JPEG 4000x3000") + ", 4 KiB pages");
}

// The calling thread's page faults so far: fresh memory, a fault a page.
long thread_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The store side of a held job: print_img from the parsed form on, with the
// shop's checkpoint thread (the room check, the quota, the ticket and its
// answer, the event line), in a new database. With the allocator as the
// program sets it up, which the rows run after it keep: it is registered
// last.
void BM_HeldStoreSide(benchmark::State& state) {
  static testsupport::ProgramFolder program;
  tune_memory_allocator();
  program.sql("update tab_mode set mode=0");
  web::Service svc;
  svc.root = program.root();
  svc.settings.secret_key = "bench-secret-key-0123456789abcdef";
  svc.settings.STORE_MB_PER_HOUR = 1 << 30;
  const std::string& url = input(state.range(0)).url;
  httplib::Request req;
  req.method = "POST";
  req.remote_addr = "127.0.0.1";
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    httplib::Response res;
    web::Call c{svc, req, res, {}, {}, {}, nullptr, {}, nullptr};
    c.form = {{"width", "70"}, {"height", "150"}, {"image", url}};
    state.ResumeTiming();
    long before = thread_faults();
    web::print_img(c);
    faults += thread_faults() - before;
    if (res.get_header_value("X-Ticket-State") != "held") state.SkipWithError("the job was not held");
    // Time for the checkpoint, between one customer's print and the next.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.ResumeTiming();
  }
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  label(state);
}

void BM_HeldFloor(benchmark::State& state) {
  const std::string& url = input(state.range(0)).url;
  std::string file = (folder() / "floor.bin").string();
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, url.data(), url.size()) != static_cast<ssize_t>(url.size()) || ::fsync(fd) != 0)
      state.SkipWithError("cannot write the floor's file");
    ::close(fd);
  }
  label(state);
}

// Candidate PNG writer: the same SUB filter, the zlib stream made by
// libdeflate in one call, the file written whole.
void put32(std::string& out, uint32_t v) {
  // Highest byte first, as PNG requires: 1800 (0x708) is written as 00 00 07 08.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
}
void chunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, but the checksum covers the type and the data; hence start
  // is taken after the length is written.
  put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

void BM_LibdeflatePng(benchmark::State& state) {
  const devices::Picture& dib = input(state.range(0)).dib;
  auto file = folder() / "candidate.png";
  // The second argument is the compression level. One compressor serves all iterations, so
  // allocating it is not timed.
  libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
  size_t bytes = 0;
  for (auto _ : state) {
    // A filter byte, then three bytes per pixel without padding: 5401 bytes for a width of 1800.
    size_t row = static_cast<size_t>(dib.width) * 3 + 1;
    std::vector<uint8_t> raw(row * dib.height);
    for (int y = 0; y < dib.height; ++y) {
      uint8_t* out = raw.data() + y * row;
      const uint8_t* in = dib.pixels.data() + y * dib.stride;
      out[0] = 1;  // SUB
      for (int x = 0; x < dib.width; ++x)
        for (int k = 0; k < 3; ++k) {
          // Each channel is stored as its difference from the same channel one pixel to the left,
          // or from 0 in the first column; 2 - k turns blue-first into red-first. The difference
          // wraps at 256: 5 after 10 is stored as 251, and a reader gets 5 back from 251 + 10.
          uint8_t v = in[x * 3 + 2 - k], left = x ? in[(x - 1) * 3 + 2 - k] : 0;
          out[1 + x * 3 + k] = static_cast<uint8_t>(v - left);
        }
    }
    // The buffer starts at the worst-case size so that compression cannot run out of room, then
    // shrinks to the bytes actually written.
    std::string idat(libdeflate_zlib_compress_bound(c, raw.size()), '\0');
    idat.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), idat.data(), idat.size()));
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    put32(ihdr, dib.width);
    put32(ihdr, dib.height);
    // Bit depth 8, colour type 2 (RGB), then zero for compression, filter and interlace. The
    // explicit length keeps the zero bytes, which would otherwise end the string.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    std::ofstream(file, std::ios::binary) << png;
    bytes = png.size();
  }
  libdeflate_free_compressor(c);
  state.counters["png_bytes"] = static_cast<double>(bytes);
  label(state);
}

void BM_LibpngWrite(benchmark::State& state) {
  const devices::Picture& dib = input(state.range(0)).dib;
  auto file = folder() / "current.png";
  // No resolution is passed, and the libdeflate candidate writes none either, so the two file
  // sizes can be compared.
  for (auto _ : state) devices::write_png(dib, file, std::nullopt);
  state.counters["png_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  label(state);
}

// The picture file's PNG at deflate levels 1 to 3 with zlib's default
// strategy, against the program's level 1 run-length setting above (SUB
// filter for all).
void BM_LibpngLevel(benchmark::State& state) {
  const devices::Picture& dib = input(state.range(0)).dib;
  auto file = folder() / "level.png";
  for (auto _ : state) {
    FILE* f = std::fopen(file.string().c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      break;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, dib.width, dib.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, static_cast<int>(state.range(1)));
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < dib.height; ++y) png_write_row(png, dib.pixels.data() + y * dib.stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  state.counters["png_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  label(state);
}

// Candidate PNG reader: libspng into RGB8, against decode_picture above.
void BM_SpngDecode(benchmark::State& state) {
  const std::string& bytes = input(0).bytes;
  for (auto _ : state) {
    // A context decodes one picture, so every iteration needs a new one. It reads from the given
    // buffer, which must outlive it.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    std::vector<uint8_t> out(size);
    if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0) != 0) state.SkipWithError("spng failed");
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel("PNG 1800x3000");
}

}  // namespace

BENCHMARK(BM_HeldFormParse)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeldInsert)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeldFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeStoredThenDib)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatedBackend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngLevel)->ArgsProduct({{0, 1}, {1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflatePng)->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPage)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CupsBackend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeldStoreSide)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
