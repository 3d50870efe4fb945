/*
 * Makes a P-256 key and a certificate signed with that same key, then writes both as PEM. The
 * names, dates, public key and extensions are set before signing, because the signature covers
 * them.
 */
#include "tools/standin/certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace standin {

namespace {

constexpr long VALID_SECONDS = 24L * 3600;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

// The certificate stands as both issuer and subject in the context, as it signs itself.
// X509_add_ext stores a copy, so the extension made here is still freed here.
void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext && X509_add_ext(cert, ext, -1), "extension");
  X509_EXTENSION_free(ext);
}

void write_pem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.string().c_str(), "wb"), std::fclose);
  check(f && write(f.get()), "write");
}

}  // namespace

Certificate make_certificate(const std::filesystem::path& folder) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key");
  std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
  X509* c = cert.get();
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  check(X509_set_version(c, 2), "version");
  ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
  // Starts a minute in the past, so a client whose clock is slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(c), -60);
  X509_gmtime_adj(X509_getm_notAfter(c), VALID_SECONDS);
  X509_set_pubkey(c, key.get());
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(c, name);
  add_extension(c, NID_basic_constraints, "critical,CA:TRUE");
  // A client that connects by address checks the IP entry, one that uses the name checks the DNS
  // entry.
  add_extension(c, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  check(X509_sign(c, key.get(), EVP_sha256()) > 0, "sign");

  Certificate out{folder / "cert.pem", folder / "key.pem"};
  write_pem(out.cert, [&](FILE* f) { return PEM_write_X509(f, c); });
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  write_pem(out.key, [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return out;
}

}  // namespace standin
