/*
 * Builds a PDF by appending numbered objects to one string and noting the byte offset of each for
 * the cross-reference table. Between start_page and end_page, draw_image writes each picture out
 * at once, while the drawing commands and resource names gather in content_ and resources_ until
 * end_page writes them. finish comes last: it fills in the two objects reserved by the
 * constructor, then writes the table and trailer from the collected offsets.
 */
#include "devices/pdf_document.h"

#include <cstdio>
#include <numeric>

namespace devices {

namespace {

// Free room at the end of the document once a picture is in, so that the
// pages and the cross-reference table never move the picture again.
constexpr size_t TAIL_ROOM = 64 * 1024;

// Bytes are taken as unsigned, since a negative char would index before the digits: 0xe2 gives
// "e2".
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Names the colour space that fits the samples as they are stored. With alpha, the samples stay
// interleaved and a DeviceN space with an extra Alpha colorant reads them; tint_transform is the
// object number of the function that drops it. Four components with alpha thus end up as
// DeviceRGB.
std::string color_space(const PdfImage& im, int tint_transform) {
  // PDF wants the highest index, not the count: a palette of 768 bytes has 256 colours and gives
  // 255.
  if (im.indexed)
    return "[/Indexed /DeviceRGB " + std::to_string(im.palette.size() / 3 - 1) + " <" + hex(im.palette) + ">]";
  int colors = im.components - (im.alpha ? 1 : 0);
  std::string base = colors == 1 ? "/DeviceGray" : "/DeviceRGB";
  if (!im.alpha) return base;
  return std::string("[/DeviceN [") + (colors == 1 ? "/Gray" : "/Red /Green /Blue") + " /Alpha] " + base + " " +
         std::to_string(tint_transform) + " 0 R]";
}

}  // namespace

// PDF has no exponent notation, hence the fixed format. 2.500000 becomes "2.5"; 100.000000 loses
// its zeros only as far as the point, then the point, leaving "100". A tiny negative value rounds
// to "-0" and is written as "0".
std::string pdf_number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

PdfDocument::PdfDocument() {
  // The four high bytes in the comment mark the file as binary for programs that would otherwise
  // treat it as text.
  out_ = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
  offsets_.resize(2);  // 1 the catalogue, 2 the page tree: written last
}

// The offset is taken before the header is appended, so it points at the object number. Numbers
// follow the position in offsets_, the first one handed out being 3. The caller must write the
// body and endobj before starting another object.
int PdfDocument::start_object() {
  offsets_.push_back(out_.size());
  int number = static_cast<int>(offsets_.size());
  out_ += std::to_string(number) + " 0 obj\n";
  return number;
}

void PdfDocument::start_page(double width, double height) {
  page_width_ = width;
  page_height_ = height;
  // Top-left origin, y downwards, as the printer's device units run.
  content_ = "1 0 0 -1 0 " + pdf_number(height) + " cm\n";
  resources_.clear();
}

void PdfDocument::draw_image(const PdfImage& im, double x, double y, double w, double h) {
  // Counts encoded alone when it is set, though both it and data are appended below, so an image
  // may fill only one of them.
  size_t length = im.encoded.empty() ? std::accumulate(im.data.begin(), im.data.end(), size_t{0},
                                                       [](size_t n, std::string_view v) { return n + v.size(); })
                                     : im.encoded.size();
  out_.reserve(out_.size() + length + TAIL_ROOM);
  int tint_transform = 0;
  if (im.alpha) {
    // Takes the colours and leaves the alpha: (c..., a) -> (c...).
    int colors = im.components - 1;
    std::string domain, range;
    for (int i = 0; i < im.components; ++i) domain += i ? " 0 1" : "0 1";
    for (int i = 0; i < colors; ++i) range += i ? " 0 1" : "0 1";
    // Written out in full before the image object begins, because objects cannot nest. Its Length
    // of 5 is the program {pop}, which discards the top operand, the alpha.
    tint_transform = start_object();
    out_ += "<< /FunctionType 4 /Domain [" + domain + "] /Range [" + range +
            "] /Length 5 >>\nstream\n{pop}\nendstream\nendobj\n";
  }
  int number = start_object();
  out_ += "<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
          std::to_string(im.height) + " /ColorSpace " + color_space(im, tint_transform) + " /BitsPerComponent " +
          std::to_string(im.bits) + " /Interpolate false /Filter " + im.filter;
  // Predictor 15 says that each row starts with its own PNG filter byte, so compressed PNG rows
  // can go in unchanged.
  if (im.png_rows)
    out_ += " /DecodeParms << /Predictor 15 /Colors " + std::to_string(im.components) + " /BitsPerComponent " +
            std::to_string(im.bits) + " /Columns " + std::to_string(im.width) + " >>";
  out_ += " /Length " + std::to_string(length) + " >>\nstream\n";
  if (!im.encoded.empty()) out_ += im.encoded;
  for (std::string_view piece : im.data) out_ += piece;
  out_ += "\nendstream\nendobj\n";

  // The object number makes the name unique in the whole document. In the matrix below, a 100 x 50
  // rectangle at (10, 20) gives "100 0 0 -50 10 70": the image's top, at 1 in the unit square,
  // lands on y = 20 and its bottom on 70.
  std::string name = "/Im" + std::to_string(number);
  resources_ += name + " " + std::to_string(number) + " 0 R ";
  // The unit square, its top row first, onto the rectangle.
  content_ += "q " + pdf_number(w) + " 0 0 " + pdf_number(-h) + " " + pdf_number(x) + " " + pdf_number(y + h) +
              " cm " + name + " Do Q\n";
}

void PdfDocument::end_page() {
  int contents = start_object();
  // content_ ends in a line break that its length includes, so endstream starts on a line of its
  // own.
  out_ += "<< /Length " + std::to_string(content_.size()) + " >>\nstream\n" + content_ + "endstream\nendobj\n";
  pages_.push_back(start_object());
  out_ += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdf_number(page_width_) + " " +
          pdf_number(page_height_) + "] /Resources << /XObject << " + resources_ + ">> >> /Contents " +
          std::to_string(contents) + " 0 R >>\nendobj\n";
}

std::string PdfDocument::finish() {
  offsets_[0] = out_.size();
  out_ += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets_[1] = out_.size();
  out_ += "2 0 obj\n<< /Type /Pages /Kids [ ";
  for (int page : pages_) out_ += std::to_string(page) + " 0 R ";
  out_ += "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n";
  size_t xref = out_.size();
  // One more than the objects, for the free entry 0 that heads the table.
  out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t offset : offsets_) {
    // Readers find entries by position, so each must be exactly 20 bytes, the blank before the
    // line break included.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out_ += entry;
  }
  out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return std::move(out_);
}

}  // namespace devices
