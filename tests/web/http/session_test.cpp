/*
 * Round-trips a session through encode_session and decode_session under one key, then checks that
 * altered cookies decode to nothing and that cookie_value picks one cookie out of a header. The
 * first two tests need both calls to share the key, and each of them builds its own session.
 */
#include <gtest/gtest.h>

#include "web/http/session.h"

namespace {
const std::string key = "k-0123456789abcdef0123456789abcdef";
}

TEST(Session, RoundTrip) {
  web::Session s;
  s.user = web::User{"admin"};
  s.flash("请登录", "info");
  s.flash("用户名或密码错误!");
  auto back = web::decode_session(web::encode_session(s, key), key);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user->name, "admin");
  ASSERT_EQ(back->flashes.size(), 2u);
  EXPECT_EQ(back->flashes[0], std::make_pair(std::string("info"), std::string("请登录")));
  // A flash given without a category comes back under "message". The pair holds the category
  // first, the reverse of flash's argument order.
  EXPECT_EQ(back->flashes[1].first, "message");
  EXPECT_EQ(back->take_flashes().size(), 2u);
  EXPECT_TRUE(back->flashes.empty());
  EXPECT_TRUE(back->changed);
}

TEST(Session, ForgedOrTamperedCookiesAreNoSession) {
  web::Session s;
  s.user = web::User{"clerk"};
  std::string good = web::encode_session(s, key);
  std::string flipped = good;
  // Swapping A for B, or anything else for A, guarantees the character really changes.
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
  web::Session admin;
  admin.user = web::User{"admin"};
  std::string other_key = web::encode_session(admin, "another key");
  // Admin's text up to the dot is joined to the clerk's remainder. Both halves come from the same
  // key, so only their mismatch can cause rejection.
  std::string swapped_payload = web::encode_session(admin, key).substr(0, web::encode_session(admin, key).find('.')) +
                                good.substr(good.find('.'));
  for (const std::string& forged : {flipped, other_key, swapped_payload, std::string(""), std::string("."),
                                    std::string("abc"), good + "x", good.substr(0, good.size() - 2),
                                    std::string("eyJ1IjoiYWRtaW4ifQ.")}) {
    EXPECT_FALSE(web::decode_session(forged, key)) << forged;
  }
  EXPECT_FALSE(web::decode_session(good, ""));
}

TEST(Session, CookieHeaderParsing) {
  EXPECT_EQ(web::cookie_value("a=1; session=xyz; b=2", "session"), "xyz");
  EXPECT_EQ(web::cookie_value("session=xyz", "session"), "xyz");
  // The name must match whole: neither a longer prefix nor a longer suffix counts.
  EXPECT_FALSE(web::cookie_value("mysession=xyz; sessionx=1", "session"));
  EXPECT_FALSE(web::cookie_value("", "session"));
}
