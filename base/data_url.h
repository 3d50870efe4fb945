// The picture text the pages send: a data URL whose payload is Base64.
#pragma once

#include <optional>
#include <string>

// The bytes of the Base64 text after the first ",". ASCII characters outside
// the Base64 alphabet are skipped; decoding ends at the first padding that
// completes a group. nullopt for text without a ",", a character outside
// ASCII, or a last group left incomplete (wrong padding).
std::optional<std::string> decode_data_url(const std::string& url);
