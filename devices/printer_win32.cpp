// The system printer on Windows: the default printer through a GDI printer
// device context.
#include <windows.h>
#include <winspool.h>

#include "base/utf16_win32.h"
#include "devices/device_context.h"

namespace devices {

namespace {

// GdiDC::caps passes the enumerator straight to GetDeviceCaps as its index, so each value must
// equal the GDI constant; a changed one stops the build here.
static_assert(static_cast<int>(DeviceCap::logpixels_x) == LOGPIXELSX &&
              static_cast<int>(DeviceCap::logpixels_y) == LOGPIXELSY &&
              static_cast<int>(DeviceCap::physical_width) == PHYSICALWIDTH &&
              static_cast<int>(DeviceCap::physical_height) == PHYSICALHEIGHT &&
              static_cast<int>(DeviceCap::physical_offset_x) == PHYSICALOFFSETX &&
              static_cast<int>(DeviceCap::physical_offset_y) == PHYSICALOFFSETY);

// Names that do not convert are the printer's failure, not the caller's.
std::wstring wide(const std::string& text) {
  try {
    return utf16_text(text);
  } catch (const std::runtime_error& e) {
    throw PrinterError(e.what());
  }
}

class GdiDC : public DeviceContext {
 public:
  // When no context is made this throws and the destructor does not run, so DeleteDC is not given
  // a null handle.
  explicit GdiDC(const std::string& printer_name) {
    dc_ = CreateDCW(L"WINSPOOL", wide(printer_name).c_str(), nullptr, nullptr);
    if (!dc_) throw PrinterError("cannot open printer " + printer_name);
  }

  ~GdiDC() override { DeleteDC(dc_); }

  int caps(DeviceCap index) override { return GetDeviceCaps(dc_, static_cast<int>(index)); }

  // Sets started_ last, once StartDocW has succeeded, so abort_doc cancels nothing that was not
  // begun. The title is held in document_ because info carries just a pointer to it.
  void start_doc(const std::string& document_name) override {
    document_ = wide(document_name);
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = document_.c_str();
    if (StartDocW(dc_, &info) <= 0) throw PrinterError("StartDoc failed");
    started_ = true;
  }

  void start_page() override {
    if (StartPage(dc_) <= 0) throw PrinterError("StartPage failed");
  }

  // Describes the pixels to GDI as 24-bit rows, which it reads as blue, green, red, padded to a
  // multiple of four bytes: 5 pixels take 16 bytes. Printer::print_bitmap checks for the dib
  // layout before it gets here.
  void draw_bitmap(const Picture& dib, int x, int y, int w, int h) override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = dib.width;
    info.bmiHeader.biHeight = -dib.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Failure is 0 (no lines drawn) as well as GDI_ERROR.
    int lines = StretchDIBits(dc_, x, y, w, h, 0, 0, dib.width, dib.height, dib.pixels.data(), &info, DIB_RGB_COLORS,
                              SRCCOPY);
    if (lines == 0 || lines == static_cast<int>(GDI_ERROR)) throw PrinterError("StretchDIBits failed");
  }

  void end_page() override {
    if (EndPage(dc_) <= 0) throw PrinterError("EndPage failed");
  }

  // A failed EndDoc leaves started_ set, so the abort_doc that follows in Printer::print_bitmap
  // still cancels the document.
  void end_doc() override {
    if (EndDoc(dc_) <= 0) throw PrinterError("EndDoc failed");
    started_ = false;
  }

  void abort_doc() override {
    if (started_) AbortDoc(dc_);
    started_ = false;
  }

 private:
  HDC dc_ = nullptr;
  std::wstring document_;
  bool started_ = false;
};

}  // namespace

std::optional<std::string> system_default_printer() {
  DWORD size = 0;
  // With no buffer the call just stores the length needed, terminator included: 6 for a printer
  // named Photo. The size stays 0 when there is no default printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  // Drops the terminator, 6 back to 5 in that example.
  name.resize(wcslen(name.c_str()));
  // A name that does not convert throws instead of giving nullopt, which Printer would report as
  // no default printer.
  try {
    return utf8_text(name);
  } catch (const std::runtime_error& e) {
    throw PrinterError(std::string("the default printer's name: ") + e.what());
  }
}

std::unique_ptr<DeviceContext> create_system_dc(const std::string& printer_name) {
  return std::make_unique<GdiDC>(printer_name);
}

}  // namespace devices
