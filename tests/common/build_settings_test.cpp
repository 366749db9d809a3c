/*
 * Checks which origins is_usable_origin accepts for release and development builds, and how
 * site_base takes its value from the environment.
 */
#include "common/build_settings.h"

#include <gtest/gtest.h>

#include "support/isolated_home.h"

namespace corvane {
namespace {

TEST(BuildSettings, OnlyHttpsOriginsAndInDevelopmentLoopbackHttp) {
  struct Case {
    const char* origin;
    bool release;
    bool development;
  } cases[] = {
      {"https://members.example", true, true},
      {"https://127.0.0.1:8443", true, true},
      {"http://127.0.0.1:8080", false, true},
      {"http://localhost", false, true},
      {"http://[::1]:80", false, true},
      {"http://members.example", false, false},
      {"http://127.0.0.1.evil.example", false, false},
      {"http://localhost@evil.example", false, false},
      {"https://members.example/path", false, false},
      {"https://", false, false},
      {"ftp://members.example", false, false},
      {"members.example", false, false},
  };
  // An https origin needs a host and no path, and then passes in both modes. Plain http passes in
  // development alone, and there for a loopback host alone, with or without a port.
  for (const auto& c : cases) {
    EXPECT_EQ(is_usable_origin(c.origin, false), c.release) << c.origin;
    EXPECT_EQ(is_usable_origin(c.origin, true), c.development) << c.origin;
  }
}

TEST(BuildSettings, DevelopmentBuildsTakeTheBaseFromTheEnvironment) {
  test::set_variable("CORVANE_SITE_BASE", "http://127.0.0.1:4567/");
  // The trailing slash is dropped, and origin_host below keeps the port.
  EXPECT_EQ(site_base(), "http://127.0.0.1:4567");
  EXPECT_EQ(origin_host(*site_base()), "127.0.0.1:4567");
  test::set_variable("CORVANE_SITE_BASE", "http://site.example");
  // A refused value gives no base at all; the built-in one comes back when the variable is unset.
  EXPECT_FALSE(site_base());
  test::unset_variable("CORVANE_SITE_BASE");
  EXPECT_EQ(site_base(), "https://www.ashgrove.example");
}

}  // namespace
}  // namespace corvane
