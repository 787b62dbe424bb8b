#include "common/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace edms {
namespace {

TEST(SplitAdaptorUrl, Accepts) {
  struct Case {
    std::string url;
    std::string scheme, host;
    uint16_t port;
    std::string path, user, password;
  } cases[] = {
      {"http://edms.example/adaptor.jsp", "http", "edms.example", 80, "/adaptor.jsp", "", ""},
      {"HTTPS://edms.example/a", "https", "edms.example", 443, "/a", "", ""},
      {"hTTp://edms.example", "http", "edms.example", 80, "/", "", ""},
      {"http://127.0.0.1:8080/x/y?cmd=1&z=2", "http", "127.0.0.1", 8080, "/x/y?cmd=1&z=2", "", ""},
      {"http://host?q=1", "http", "host", 80, "/?q=1", "", ""},
      {"http://host/p#frag", "http", "host", 80, "/p", "", ""},
      {"https://h:1/", "https", "h", 1, "/", "", ""},
      {"http://h:65535", "http", "h", 65535, "/", "", ""},
      {"http://kim:s3cret@h/p", "http", "h", 80, "/p", "kim", "s3cret"},
      {"http://kim@h/p", "http", "h", 80, "/p", "kim", ""},
      {"http://kim:p@ss@h:81/", "http", "h", 81, "/", "kim", "p@ss"},
      {"http://[::1]:23000/adaptor", "http", "::1", 23000, "/adaptor", "", ""},
      {"https://[FE80::1]", "https", "fe80::1", 443, "/", "", ""},
      {"http://EDMS.example:8080/Adaptor", "http", "edms.example", 8080, "/Adaptor", "", ""},
      {"http://u:p@[::1]/", "http", "::1", 80, "/", "u", "p"},
  };
  for (const auto& c : cases) {
    const auto split = SplitAdaptorUrl(c.url);
    ASSERT_TRUE(split) << c.url;
    EXPECT_EQ(split->scheme, c.scheme) << c.url;
    EXPECT_EQ(split->host, c.host) << c.url;
    EXPECT_EQ(split->port, c.port) << c.url;
    EXPECT_EQ(split->objectPath, c.path) << c.url;
    EXPECT_EQ(split->user, c.user) << c.url;
    EXPECT_EQ(split->password, c.password) << c.url;
    EXPECT_EQ(split->secure(), c.scheme == "https") << c.url;
  }
}

TEST(SplitAdaptorUrl, Refuses) {
  const char* urls[] = {
      "",
      "edms.example/adaptor",
      "ftp://edms.example/",
      "file:///C:/x",
      "httpx://h/",
      "http:/h/",
      "http:///path",
      "http://:80/",
      "http://user@/",
      "http://h:0/",
      "http://h:65536/",
      "http://h:99999999999/",
      "http://h:/",
      "http://h:8o/",
      "http://h:-1/",
      "http://h /p",
      "http://h/p q",
      " http://h/",
      "http://h/\tp",
      "http://h/p\r\n",
      "http://h/\x7F",
      "http://[::1/",
      "http://[]/",
      "http://[zz]/",
      "http://[::1]x/",
      "http://a]b/",
  };
  for (const char* url : urls) EXPECT_FALSE(SplitAdaptorUrl(url)) << url;
}

// One table for every place that reads a host and port: Host headers, Origin values and URLs.
TEST(ParseAuthority, HostAndPortAsEveryServerReadsThem) {
  struct Case {
    const char* text;
    bool ok;
    std::string host;
    uint16_t port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:23232", true, "127.0.0.1", 23232, true},
      {"LocalHost:23232", true, "localhost", 23232, true},
      {"localhost", true, "localhost", 0, true},
      {"[::1]:23232", true, "::1", 23232, true},
      {"[::1]", true, "::1", 0, true},
      {"[0:0:0:0:0:0:0:1]:80", true, "0:0:0:0:0:0:0:1", 80, false},  // one spelling of the loopback only
      {"127.9.8.7:1", true, "127.9.8.7", 1, true},
      {"127.0.0.1.evil.example:23232", true, "127.0.0.1.evil.example", 23232, false},
      {"localhost.:23232", true, "localhost.", 23232, false},  // a trailing dot is another name
      {"EDMS.Example.org.", true, "edms.example.org.", 0, false},
      {"127.0.0.256:80", true, "127.0.0.256", 80, false},
      {"0127.0.0.1:80", true, "0127.0.0.1", 80, false},
      {"::1:23232", false, "", 0, false},
      {"user@127.0.0.1:23232", false, "", 0, false},
      {"127.0.0.1:0", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"[::1]x", false, "", 0, false},
      {"[zz]:80", false, "", 0, false},
      {"", false, "", 0, false},
      {"a b:80", false, "", 0, false},
  };
  for (const auto& c : cases) {
    const std::optional<Authority> got = ParseAuthority(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->host, c.host) << c.text;
    EXPECT_EQ(got->port, c.port) << c.text;
    EXPECT_EQ(IsLoopbackAuthority(*got), c.loopback) << c.text;
  }
}

TEST(ParseOrigin, SchemeHostAndTheDefaultPort) {
  struct Case {
    const char* url;
    std::optional<Origin> origin;
  } cases[] = {
      {"http://127.0.0.1:8080", Origin{"http", "127.0.0.1", 8080}},
      {"HTTP://EDMS.Example.org/page?x=1", Origin{"http", "edms.example.org", 80}},
      {"https://edms.example.org", Origin{"https", "edms.example.org", 443}},
      {"https://edms.example.org:443/", Origin{"https", "edms.example.org", 443}},
      {"http://user:pw@host:81/a", Origin{"http", "host", 81}},
      {"http://[::1]:9000/", Origin{"http", "::1", 9000}},
      {"null", std::nullopt},
      {"file:///c:/x.html", std::nullopt},
      {"http://", std::nullopt},
      {"http://host:0", std::nullopt},
      {"http://ho st", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParseOrigin(c.url);
    ASSERT_EQ(got.has_value(), c.origin.has_value()) << c.url;
    if (got) EXPECT_TRUE(*got == *c.origin) << c.url << " -> " << got->scheme << "|" << got->host << "|" << got->port;
  }
  // What a file from the server records as its source: the origin alone, never a user or password.
  EXPECT_EQ(OriginUrl(*ParseOrigin("https://kim:secret@EDMS.example/adaptor?x=1")), "https://edms.example:443/");
  EXPECT_EQ(OriginUrl(*ParseOrigin("http://[::1]:8080/a")), "http://[::1]:8080/");
  // Plain http is worth a warning only when the page is on another computer.
  for (const char* url : {"http://edms.example/", "HTTP://10.1.2.3:8080/x"}) EXPECT_TRUE(IsPlainHttpElsewhere(url)) << url;
  for (const char* url : {"https://edms.example/", "http://127.0.0.1:8080/", "http://localhost/", "http://[::1]/", ""}) {
    EXPECT_FALSE(IsPlainHttpElsewhere(url)) << url;
  }
}

}  // namespace
}  // namespace edms
