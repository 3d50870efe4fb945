// A PDF document of pictures on pages, written as it goes into one string:
// each picture's data is copied once, into its place in the document.
#pragma once

#include <string>
#include <vector>

#include "devices/pdf_image.h"

namespace devices {

class PdfDocument {
 public:
  PdfDocument();
  // A page of width x height points.
  void start_page(double width, double height);
  // Draws the image stretched to the rectangle at (x, y) of w x h points from
  // the page's top left, each image pixel a flat square (no smoothing).
  void draw_image(const PdfImage& image, double x, double y, double w, double h);
  void end_page();
  // The whole document; the object is spent.
  std::string finish();

 private:
  std::string out_;
  std::vector<size_t> offsets_;  // by object number, from 1
  std::vector<int> pages_;
  std::string content_;
  std::string resources_;
  double page_width_ = 0, page_height_ = 0;

  int start_object();
};

// A number as a PDF content stream writes it: fixed point, no trailing zeros.
std::string pdf_number(double v);

}  // namespace devices
