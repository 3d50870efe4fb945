// Base64 (the standard alphabet with "=" padding), used for picture data URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string base64_encode(std::string_view bytes);

// Decodes the way pictures from the pages are read: ASCII characters outside
// the alphabet (line breaks, blanks, stray symbols) are skipped; a character
// outside ASCII fails; decoding ends at the first "=" that completes a group,
// and whatever follows it is ignored. A final group left incomplete without
// its padding fails too. nullopt on failure.
// libsodium's sodium_base642bin cannot stand in: it stops at a "=" that pads
// nothing ("=Zm9v", "Zm9vY=mFy", which pages' pictures may hold and which
// decode here as the "=" skipped) and refuses a last group whose unused bits
// are not zero ("Zh=="), where these rules decode what the group holds.
std::optional<std::string> base64_decode(std::string_view text);
