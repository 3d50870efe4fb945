/*
 * Checks URL encoding and splitting with tables of inputs and exact expected results, so one
 * failing row is reported with its input and the rest still run.
 */
#include "outside/url_encoding.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(UrlPathEncode, KeepsWhatAPathMayHold) {
  const struct {
    // A percent sign survives only before two hex digits: "%41%zz%4" keeps %41, but the other two
    // become %25zz and %254. The row with a NUL passes its length, 4, since a plain literal would
    // end at "a".
    std::string in, out;
  } cases[] = {
      {"abc-._~XYZ019", "abc-._~XYZ019"},
      {"a/b/c.plt", "a/b/c.plt"},
      {"!$&'()*+,;=:@", "!$&'()*+,;=:@"},
      {"a b", "a%20b"},
      {"a?b#c", "a%3Fb%23c"},
      {"ü", "%C3%BC"},
      {"机型.plt", "%E6%9C%BA%E5%9E%8B.plt"},
      {"%41%zz%4", "%41%25zz%254"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {std::string("a\0\r\n", 4), "a%00%0D%0A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::url_path_encode(c.in), c.out) << c.in;
    // Output fed back in must come out unchanged, so a path that is already encoded never turns
    // %20 into %2520.
    EXPECT_EQ(web::url_path_encode(c.out), c.out) << "twice: " << c.in;
  }
}

// The host is what the server's certificate is checked against, so brackets
// and port must not stay on it.
TEST(SplitUrl, OriginHostAndTarget) {
  // The target gets a "/" when the URL has no path, even before a query, and loses its fragment.
  const struct {
    std::string url, origin, host, target;
  } cases[] = {
      {"https://store.example/model/a.plt", "https://store.example", "store.example", "/model/a.plt"},
      {"https://127.0.0.1:8443/model/a b.plt", "https://127.0.0.1:8443", "127.0.0.1", "/model/a%20b.plt"},
      {"https://[::1]:8443/x", "https://[::1]:8443", "::1", "/x"},
      {"http://h", "http://h", "h", "/"},
      {"http://h?q=a b&c=%41#frag", "http://h", "h", "/?q=a%20b&c=%41"},
      {"http://h/p?x#y", "http://h", "h", "/p?x"},
  };
  for (const auto& c : cases) {
    web::OutsideUrl u = web::split_url(c.url);
    EXPECT_EQ(u.origin, c.origin) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.target, c.target) << c.url;
  }
  // In turn: no scheme, a scheme other than http or https, and two empty hosts.
  for (const char* bad : {"store.example/model", "ftp://h/x", "https:///x", "https://"})
    EXPECT_THROW(web::split_url(bad), std::invalid_argument) << bad;
}

}  // namespace
