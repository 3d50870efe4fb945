// A self-signed certificate for 127.0.0.1, made at run time for the
// stand-in services reached over https (no key is kept in the tree).
#pragma once

#include <filesystem>

namespace standin {

struct Certificate {
  std::filesystem::path cert;  // PEM; also the CA file a client trusts
  std::filesystem::path key;   // PEM
};

// Writes cert.pem and key.pem into `folder`.
Certificate make_certificate(const std::filesystem::path& folder);

}  // namespace standin
