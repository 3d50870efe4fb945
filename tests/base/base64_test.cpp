#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Base64, EncodesWithPadding) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {std::string("\xfb\xef\xbe", 3), "++++"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, DecodesLeniently) {
  const std::optional<std::string> FAILS;
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      // ASCII outside the alphabet is skipped, wherever it stands.
      {"Zm9v\r\nYmFy", "foobar"},
      {" Z m 9 v ", "foo"},
      {"Zm9v!@#$YmFy", "foobar"},
      {"Z-m_9.v", "foo"},
      // A character outside ASCII fails, even after the end padding would come.
      {"Zm9v\xc3\xa9", FAILS},
      {"Zm\x80"
       "9v",
       FAILS},
      // Decoding ends at the padding that completes a group; the rest is ignored.
      {"Zg==Zm9v", "f"},
      {"Zm8=garbage", "fo"},
      {"Zm8=\xc3\xa9", "fo"},
      {"Zg=\n=", "f"},
      // A "=" that cannot pad (first or second place of a group) is skipped.
      {"=Zm9v", "foo"},
      {"Zm9vY=mFy", "foobar"},
      // One "=" is not enough after two characters: the group goes on.
      {"Zg=9v", std::string("f\x0f"
                            "o")},
      // The unused bits of a padded group are not looked at.
      {"Zh==", "f"},
      {"Zm9=", "fo"},
      // An incomplete group without its padding fails.
      {"Zm9vY", FAILS},
      {"Zm9vYg", FAILS},
      {"Zm9vYmE", FAILS},
      {"", ""},
      {"\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << "input: " << c.text;
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t n = 0; n <= all.size(); n += 37)
    EXPECT_EQ(base64_decode(base64_encode(all.substr(0, n))), all.substr(0, n));
}

}  // namespace
