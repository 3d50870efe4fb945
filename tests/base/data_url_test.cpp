// The lenient Base64 of picture data URLs, as exact cases.
#include "base/data_url.h"

#include <gtest/gtest.h>

namespace {

TEST(DataUrl, DecodesTheTextAfterTheFirstComma) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"data:image/png;base64,QUJD", "ABC"},
      {"data:image/png;base64,", ""},
      {"anything,QUJD", "ABC"},
      {"x,,QUJD", "ABC"},         // a second comma is a stray character
      {"data:,QU\r\nJD", "ABC"},  // line breaks are skipped
      {"data:,Q U*J D", "ABC"},   // as is any ASCII outside the alphabet
      {"data:,QQ==", "A"},
      {"data:,QUI=", "AB"},
      {"data:,QQ==QUJD", "A"},  // decoding ends at the padding
      {"data:,QUI=QUJD", "AB"},
      {"data:,=QUJD", "ABC"},  // padding where no group can end is skipped
      {"data:,Q=UJD", "ABC"},
      {"data:,QQ=\n=", "A"},
      {"data:,+/+/", "\xfb\xff\xbf"},
      {"data:image/png;base64 QUJD", std::nullopt},  // no comma
      {"data:,QUJDRA", std::nullopt},                // last group without its padding
      {"data:,QUJDR", std::nullopt},
      {"data:,QUJ", std::nullopt},
      {"data:,QQ=", std::nullopt},           // half a padding
      {"data:,QUJD\xc3\xa9", std::nullopt},  // outside ASCII
      {"data:,\x80QUJD", std::nullopt},
  };
  for (const auto& [url, bytes] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(decode_data_url(url), bytes);
  }
}

}  // namespace
