/*
 * Makes a throwaway certificate authority and a server certificate issued by it, and writes them
 * out as PEM files. Each certificate passes through the same steps: fields first, then extensions,
 * then the signature, which covers both and so has to come last. The authority comes first because
 * the server certificate takes its issuer name and key identifier from it. The authority's private
 * key stays in memory and is gone when make_test_ca returns; only the server's key reaches the
 * disk. A failed check throws, and the smart pointers free what was built so far.
 */
#include "test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "temp_folder.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key new_key() {
  Key key(EVP_EC_gen("prime256v1"), EVP_PKEY_free);
  check(key != nullptr, "making a key");
  return key;
}

// The context names both certificates because some values are computed from them: "hash" from the
// subject's public key, "keyid:always" from the issuer's subject key identifier. The subject's key
// must therefore be set before this is called.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(extension != nullptr, "an extension");
  // The certificate stores a copy, so this one is still ours to free; -1 appends it at the end.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Valid from an hour ago for two days, issued by `issuer` (itself when null);
// not signed yet.
Certificate make_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer, long serial) {
  Certificate cert(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3, the first that may carry extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  // For a self-signed certificate this copies the subject name, so the CN has to be in it by now.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

// X509_sign returns the signature's length, and 0 on failure.
void sign(X509* cert, EVP_PKEY* key) { check(X509_sign(cert, key, EVP_sha256()) > 0, "signing"); }

template <typename Write>
void write_pem(const fs::path& file, Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  check(write(bio.get()) == 1, "writing PEM");
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the bytes must be written before the BIO goes.
  long size = BIO_get_mem_data(bio.get(), &data);
  std::ofstream(file, std::ios::binary).write(data, size);
}

// Members are built in this order, so the folder exists before the files are written into it.
struct OwnedCa {
  TempFolder folder{"corvanta-ca"};
  TestCa ca = make_test_ca(folder, "Corvanta test CA");
};

}  // namespace

TestCa make_test_ca(const fs::path& folder, const std::string& name, const std::string& server_names) {
  TestCa ca{folder, folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  Key ca_key = new_key(), server_key = new_key();

  Certificate authority = make_certificate(name, ca_key.get(), nullptr, 1);
  add_extension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be there before the server certificate asks for "keyid:always", which copies this value.
  add_extension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
  sign(authority.get(), ca_key.get());

  Certificate server = make_certificate("127.0.0.1", server_key.get(), authority.get(), 2);
  add_extension(server.get(), authority.get(), NID_subject_alt_name, server_names);
  add_extension(server.get(), authority.get(), NID_basic_constraints, "CA:FALSE");
  add_extension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
  sign(server.get(), ca_key.get());

  write_pem(ca.ca_cert, [&](BIO* b) { return PEM_write_bio_X509(b, authority.get()); });
  write_pem(ca.server_cert, [&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
  // No cipher and no password: the key is written unencrypted, so a server can load it unattended.
  write_pem(ca.server_key, [&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return ca;
}

const TestCa& test_ca() {
  // Built on the first call, even when threads race for it; if that throws, the next call tries
  // again.
  static const OwnedCa owned;
  return owned.ca;
}

}  // namespace testsupport
