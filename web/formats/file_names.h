// Names of uploaded and downloaded files: which uploads are taken, the safe
// name an upload is saved under, and the header that names a download.
#pragma once

#include <string>
#include <vector>

namespace web {

inline const std::vector<std::string> ALLOW_FILE_EXTENSIONS{"plt"};

// True when the name has a "." and the text after the last one is an
// allowed extension, compared exactly.
bool allowed_file(const std::string& filename);

// A plain file name made of ASCII letters, digits, ".", "_" and "-" only:
// compatibility-decomposed with everything outside ASCII dropped, path
// separators and white space turned into "_", no dots or underscores at
// either end, and a "_" before a Windows device name.
std::string secure_filename(const std::string& filename);

// The Content-Disposition value of a download under its own name. A name
// outside plain ASCII also goes in an RFC 5987 `filename*`; nothing of the
// name can end the header or its quoted string.
std::string attachment_disposition(const std::string& filename);

}  // namespace web
