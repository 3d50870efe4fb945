// A self-signed certificate for 127.0.0.1, made at run time for services
// that must be reached over https in tests (nothing secret is kept in the tree).
#pragma once

#include <filesystem>

namespace testsupport {

struct TestCertificate {
  std::filesystem::path cert;  // PEM; also the CA file a client trusts
  std::filesystem::path key;   // PEM
};

// Writes cert.pem and key.pem into `folder`.
TestCertificate make_test_certificate(const std::filesystem::path& folder);

}  // namespace testsupport
