// Authenticity of an update: the release key (UPDATE_PUBLIC_KEY: the 32 key
// bytes in Base64, or as 64 hexadecimal digits) signs a small manifest that
// names the release's version and the archive's size and SHA-256. Signing
// the archive alone would let anyone who can answer for the version service
// offer an older signed release as new; the manifest binds the version.
//
// The manifest is text, one "key=value" per line, each key once:
//   version=1.7
//   size=48213760
//   sha256=<64 hexadecimal digits>
// Its detached Ed25519 signature (64 raw bytes) is published beside it.
#pragma once

#include <filesystem>
#include <string>

namespace update {

inline constexpr std::size_t SIGNATURE_BYTES = 64;
// Beside the archive: URL + ".manifest", and its signature + ".manifest.sig".
inline constexpr const char* MANIFEST_SUFFIX = ".manifest";
inline constexpr const char* SIGNATURE_SUFFIX = ".manifest.sig";
// A manifest is three short lines; anything longer is not one.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 1024;

struct Manifest {
  double version = 0;
  std::string version_text;
  long long size = 0;
  std::string sha256;  // lower-case hexadecimal
};

// Checks that `signature` is the key's signature of `manifest_text`, then
// reads the manifest; throws with the reason.
Manifest verify_manifest(const std::string& manifest_text, const std::string& signature,
                         const std::string& public_key_text);

// Throws unless the signed version is newer than the running one.
void check_newer(const Manifest& manifest, double running_version);

// Throws unless the archive file has exactly the manifest's size and SHA-256.
void verify_archive(const std::filesystem::path& archive, const Manifest& manifest);

}  // namespace update
