/*
 * Checks that two 32-byte random fills succeed and differ, and that the machine identifier, where
 * the host has one, isn't empty and reads the same twice.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::platform {
namespace {

TEST(System, RandomBytesDiffer) {
  std::array<unsigned char, 32> a{}, b{};
  ASSERT_TRUE(random_bytes(a.data(), a.size()));
  ASSERT_TRUE(random_bytes(b.data(), b.size()));
  EXPECT_NE(a, b);
}

TEST(System, MachineIdIsStableAndNonEmpty) {
  auto first = machine_id();
  if (!first) GTEST_SKIP() << "this machine has no identifier: " << first.error().text();
  EXPECT_FALSE(first->empty());
  EXPECT_EQ(machine_id(), first);
}

}  // namespace
}  // namespace corvane::platform
