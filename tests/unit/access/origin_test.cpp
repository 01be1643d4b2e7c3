#include "access/origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::access {
namespace {

LocalOriginForm form_of(std::string scheme, std::string host,
                        std::vector<std::string> custom_schemes = {}) {
  LocalOriginForm form;
  form.scheme = std::move(scheme);
  form.host = std::move(host);
  form.custom_schemes = std::move(custom_schemes);
  return form;
}

struct OriginCase {
  const char* url;
  bool local;
};

TEST(Origin, WindowsForm) {
  const OriginCase cases[] = {
      {"http://shell.localhost", true},
      {"http://shell.localhost/", true},
      {"https://shell.localhost/index.html?x#y", true},
      {"http://shell.localhost:8443/", true},  // the port is not compared
      {"https://shell.localhost:1/", true},
      {"HTTP://Shell.LocalHost/", true},  // schemes and hosts ignore case
      {"https://app.tsy.io/", false},
      {"https://app.tsy.io", false},
      {"ftp://shell.localhost/", false},
      {"shell://localhost/", false},
      {"http://localhost/", false},
      {"http://evil.shell.localhost/", false},
      {"http://shell.localhost.evil.com/", false},
      {"http://shell.localhost@evil.com/", false},  // userinfo, not the host
      {"http://evil.com/#@shell.localhost", false},
      {"http://evil.com/?http://shell.localhost", false},
      {"http://asset.localhost/", false},  // no custom scheme registered
      {"null", false},
      {"", false},
      {"shell.localhost", false},
      {"//shell.localhost/", false},
      {"http://shell.localhost\\.evil.com/", false},
      {"http://shell .localhost/", false},
  };
  const LocalOriginForm form;
  for (const auto& c : cases) EXPECT_EQ(is_local_origin(c.url, form), c.local) << c.url;
}

TEST(Origin, LinuxForm) {
  const LocalOriginForm form = form_of("shell", "localhost");
  const OriginCase cases[] = {
      {"shell://localhost", true},         {"shell://localhost/index.html", true},
      {"shell://localhost:99/", true},     {"http://shell.localhost/", false},
      {"https://shell.localhost/", false}, {"https://localhost/", false},
      {"http://localhost/", false},        {"shell://evil/", false},
      {"https://app.tsy.io/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_origin(c.url, form), c.local) << c.url;
}

TEST(Origin, BaseUrlAndCustomSchemes) {
  LocalOriginForm form;
  form.base_url = "http://127.0.0.1:5173/app/";
  form.custom_schemes = {"asset"};
  const OriginCase cases[] = {
      {"http://127.0.0.1:5173/other", true},  // scheme, host and port of the base URL
      {"http://127.0.0.1:5174/", false},     {"http://127.0.0.1/", false},
      {"https://127.0.0.1:5173/", false},    {"http://asset.localhost/x", true},
      {"https://asset.localhost/x", true},   {"http://asset.localhost:9/x", true},
      {"http://assets.localhost/x", false},  {"ftp://asset.localhost/x", false},
      {"http://x.asset.localhost/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_origin(c.url, form), c.local) << c.url;

  // A base URL with the default port written out is the same origin as one without it.
  LocalOriginForm https_base;
  https_base.base_url = "https://app.tsy.io/";
  EXPECT_TRUE(is_local_origin("https://app.tsy.io:443/x", https_base));
  EXPECT_FALSE(is_local_origin("https://app.tsy.io:444/x", https_base));

  // With the Linux form a custom scheme is served as <name>://<local host>.
  const LocalOriginForm linux_form = form_of("shell", "localhost", {"asset"});
  EXPECT_TRUE(is_local_origin("asset://localhost/a", linux_form));
  EXPECT_FALSE(is_local_origin("asset://elsewhere/a", linux_form));

  LocalOriginForm broken;
  broken.base_url = "dist";
  EXPECT_THROW(OriginClassifier{broken}, std::invalid_argument);
}

}  // namespace
}  // namespace tessary::access
