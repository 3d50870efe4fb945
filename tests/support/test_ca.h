// A certificate authority and a server certificate for 127.0.0.1 and
// localhost, made with OpenSSL when first asked for and removed
// when the test program ends; no private key lives in the source tree.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

struct TestCa {
  std::filesystem::path folder;
  std::filesystem::path ca_cert;      // PEM, for CA_FILE
  std::filesystem::path server_cert;  // PEM, signed by ca_cert
  std::filesystem::path server_key;   // PEM
};

// The CA of this test program (made once).
const TestCa& test_ca();

inline constexpr const char* LOOPBACK_NAMES = "IP:127.0.0.1,DNS:localhost";

// A CA of its own in `folder` (to show that a foreign CA is refused), its
// server certificate made out to `server_names` (subjectAltName syntax).
TestCa make_test_ca(const std::filesystem::path& folder, const std::string& name,
                    const std::string& server_names = LOOPBACK_NAMES);

}  // namespace testsupport
