/*
 * Decides whether an archive may be installed, in three steps that throw when they refuse.
 * verify_manifest checks the signature over the raw manifest text and only then parses it,
 * check_newer compares the version with the running one, and verify_archive holds the file against
 * the signed size and digest. The last two rely on the Manifest the first returns, so it has to
 * run first.
 */
#include "update/update_signature.h"

#include <sodium.h>

#include <charconv>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/version.h"
#include "update/version_check.h"

namespace update {

namespace {

// Local to this file, so callers can catch it only as std::runtime_error or a base of that.
struct SignatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::size_t READ_PIECE = 64 * 1024;

// The key in Base64 as `openssl ... | base64` writes it, or in hexadecimal.
bool read_public_key(std::string text, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
  // Text that is all whitespace becomes empty here and then fails both decodings on length.
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  const char* text_end = text.data() + text.size();
  // Base64 can be tried first without misreading hexadecimal: 64 hex digits are also Base64
  // characters, but would decode to 48 bytes, which do not fit the 32-byte key. With `end` passed
  // in, libsodium stops at the first foreign character instead of failing, hence the comparison
  // with `text_end`.
  if (sodium_base642bin(key, sizeof key, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) == 0 &&
      length == sizeof key && end == text_end)
    return true;
  return sodium_hex2bin(key, sizeof key, text.data(), text.size(), nullptr, &length, &end) == 0 &&
         length == sizeof key && end == text_end;
}

// Upper case is refused because verify_archive compares with the lower-case output of
// sodium_bin2hex. Empty text passes, so the caller checks the length as well.
bool is_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Manifest read_manifest(const std::string& text) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // After a last line without a newline this is size + 1, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) throw SignatureError("the manifest has a line without '='");
    // The split is at the first '=', so a value may contain more of them. A repeated key is
    // refused rather than letting one value silently win.
    if (!values.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
      throw SignatureError("the manifest names " + line.substr(0, eq) + " twice");
  }
  // Together with the next loop this leaves exactly the three known keys.
  for (const auto& [key, value] : values)
    if (key != "version" && key != "size" && key != "sha256") throw SignatureError("the manifest has an unknown key");
  for (const char* key : {"version", "size", "sha256"})
    if (!values.count(key)) throw SignatureError(std::string("the manifest has no ") + key);

  Manifest m;
  m.version_text = values["version"];
  auto version = read_version(nlohmann::json(m.version_text));
  if (!version) throw SignatureError("the manifest's version is not a number");
  m.version = *version;
  const std::string& size = values["size"];
  // from_chars stops at the first character it cannot use, so "12a" parses as 12 and is caught
  // only by the pointer check. An empty or overflowing value sets `ec`.
  auto r = std::from_chars(size.data(), size.data() + size.size(), m.size);
  if (r.ec != std::errc() || r.ptr != size.data() + size.size() || m.size <= 0)
    throw SignatureError("the manifest's size is not a size");
  m.sha256 = values["sha256"];
  if (m.sha256.size() != crypto_hash_sha256_BYTES * 2 || !is_hex(m.sha256))
    throw SignatureError("the manifest's sha256 is not 64 lower-case hexadecimal digits");
  return m;
}

}  // namespace

Manifest verify_manifest(const std::string& manifest_text, const std::string& signature,
                         const std::string& public_key_text) {
  // A repeated call returns 1, which is not a failure.
  if (sodium_init() < 0) throw SignatureError("libsodium could not start");
  if (public_key_text.empty())
    throw SignatureError("UPDATE_PUBLIC_KEY has no value, so no update can be checked or installed");
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  if (!read_public_key(public_key_text, key))
    throw SignatureError("UPDATE_PUBLIC_KEY is not a 32-byte key in Base64 (or 64 hexadecimal digits)");
  // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so a shorter
  // string would be read past its end.
  if (signature.size() != crypto_sign_BYTES)
    throw SignatureError("the signature has " + std::to_string(signature.size()) + " bytes, not " +
                         std::to_string(crypto_sign_BYTES));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                  reinterpret_cast<const unsigned char*>(manifest_text.data()), manifest_text.size(),
                                  key) != 0)
    throw SignatureError("the manifest's signature does not verify against UPDATE_PUBLIC_KEY");
  return read_manifest(manifest_text);
}

void check_newer(const Manifest& manifest, double running_version) {
  // An equal version is refused too: 1.7 does not replace 1.7. The negated form also refuses a NaN
  // on either side.
  if (!(manifest.version > running_version))
    throw SignatureError("the signed release " + manifest.version_text + " is not newer than this program's " +
                         version_text(running_version));
}

void verify_archive(const std::filesystem::path& archive, const Manifest& manifest) {
  std::ifstream in(archive, std::ios::binary);
  if (!in) throw SignatureError("cannot read " + archive.string());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::string piece(READ_PIECE, '\0');
  long long size = 0;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // A short last read sets the stream's fail state but still delivers bytes, so the count
    // decides, not the stream. A file of 150000 bytes comes as 65536, 65536 and 18928.
    auto got = in.gcount();
    if (got <= 0) break;
    size += got;
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                              static_cast<unsigned long long>(got));
  }
  if (in.bad()) throw SignatureError("cannot read " + archive.string());
  // Checked before the digest, so a cut-off download is reported by its length.
  if (size != manifest.size)
    throw SignatureError("the archive has " + std::to_string(size) + " bytes, the signed manifest says " +
                         std::to_string(manifest.size));
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // Two digits a byte plus the terminating zero that sodium_bin2hex writes: 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  if (manifest.sha256 != hex) throw SignatureError("the archive's SHA-256 differs from the signed manifest's");
}

}  // namespace update
