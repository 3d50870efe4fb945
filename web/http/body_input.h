// A request's input as the pipeline reads it: the HTTP library's stream,
// and beside it a way to take a body of declared length in pieces as large
// as have arrived, past the library's reader, which hands a body over 4 KiB
// at a time.
#pragma once

#include <httplib.h>

#include <string>

namespace web {

class BodyInput : public httplib::Stream {
 public:
  // Appends what has arrived of the input to `to`, at most `most` bytes,
  // waiting for some as read() does; how many, or -1 once the input has
  // ended. The caller reserves room for `most` in `to`.
  virtual ssize_t read_into(std::string& to, size_t most) = 0;
};

}  // namespace web
