#include "test_ca.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "temp_folder.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void run(const std::string& command) {
  if (std::system((command + " 2>/dev/null >/dev/null").c_str()) != 0)
    throw std::runtime_error("test CA: command failed: " + command);
}

std::string quoted(const fs::path& p) {
  std::string q = "'";
  q += p.string();
  q += '\'';
  return q;
}

struct OwnedCa {
  TempFolder folder{"corvanta-ca"};
  TestCa ca = make_test_ca(folder, "Corvanta test CA");
};

}  // namespace

TestCa make_test_ca(const fs::path& folder, const std::string& name, const std::string& server_names) {
  TestCa ca{folder, folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  const std::string ec_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  fs::path ca_key = folder / "ca.key", csr = folder / "server.csr", ext = folder / "server.ext";
  std::ofstream(ext) << "subjectAltName=" << server_names
                     << "\n"
                        "basicConstraints=CA:FALSE\n"
                        "extendedKeyUsage=serverAuth\n";
  run("openssl req -x509 " + ec_key + " -keyout " + quoted(ca_key) + " -out " + quoted(ca.ca_cert) +
      " -days 2 -subj '/CN=" + name + "'");
  run("openssl req " + ec_key + " -keyout " + quoted(ca.server_key) + " -out " + quoted(csr) +
      " -subj '/CN=127.0.0.1'");
  run("openssl x509 -req -in " + quoted(csr) + " -CA " + quoted(ca.ca_cert) + " -CAkey " + quoted(ca_key) +
      " -CAcreateserial -days 2 -extfile " + quoted(ext) + " -out " + quoted(ca.server_cert));
  return ca;
}

const TestCa& test_ca() {
  static const OwnedCa owned;
  return owned.ca;
}

}  // namespace testsupport
