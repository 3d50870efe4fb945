// winsock2.h before windows.h (cpp-httplib needs it), wincrypt.h after it;
// OpenSSL's headers last, since wincrypt.h defines names (X509_NAME…) that
// OpenSSL takes back for its own.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
// clang-format off
#include "outside/certificate_store.h"
// clang-format on

#include <openssl/x509.h>

namespace web {

// The machine's and the user's trusted roots as Windows keeps them (what a
// browser on the shop PC trusts), plus OpenSSL's own default locations so
// that SSL_CERT_FILE still works.
void add_system_certificates(X509_STORE* store) {
  X509_STORE_set_default_paths(store);
  HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
  if (!system) return;
  const CERT_CONTEXT* cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(system, cert)) != nullptr) {
    const unsigned char* der = cert->pbCertEncoded;
    X509* x = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    if (!x) continue;
    // A certificate already there (from both places) is refused; that is fine.
    X509_STORE_add_cert(store, x);
    X509_free(x);
  }
  CertCloseStore(system, 0);
}

}  // namespace web
