// Authenticity of an update archive: a detached Ed25519 signature of the
// whole archive file, made with the release key, checked against the public
// key of the installation (UPDATE_PUBLIC_KEY: the 32 key bytes in Base64,
// or as 64 hexadecimal digits).
#pragma once

#include <filesystem>
#include <string>

namespace update {

inline constexpr std::size_t SIGNATURE_BYTES = 64;
inline constexpr const char* SIGNATURE_SUFFIX = ".sig";

// Throws with the reason unless `signature` (64 raw bytes) is a valid
// signature of the file's contents by the key (UPDATE_PUBLIC_KEY's text).
void verify_archive(const std::filesystem::path& archive, const std::string& signature,
                    const std::string& public_key_text);

}  // namespace update
