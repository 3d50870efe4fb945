// The library (0.11) cuts a ranged body right, but writes the range it was
// asked for into Content-Range: "bytes=0-5000" on 1,000 bytes is answered
// with "bytes 0-5000/1000", and a range past the end with a 416 that names
// it. Clients that resume downloads trust that header.
#pragma once

#include <optional>
#include <string>

namespace web {

// The Content-Range of an answer as it should read: the last byte within the
// length on a 206, "bytes */length" on a 416. nullopt when `value` is not a
// "bytes first-last/length" header, or needs no change.
std::optional<std::string> corrected_content_range(const std::string& value, int status);

}  // namespace web
