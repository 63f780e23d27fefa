// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "tarsel.h"

#include <string>

namespace {

// Checks that the version macros, the project version text and the functions of the linked library
// all agree, and that the version check macro compares in order of major, minor and micro. The
// macros are fixed at compile time and the functions answer at run time, so mixing headers and
// library of different versions fails here.
TEST(Version, HeadersAndLibraryCarryTheProjectVersion) {
  const std::string headers = std::to_string(TARSEL_MAJOR_VERSION) + "." +
                              std::to_string(TARSEL_MINOR_VERSION) + "." +
                              std::to_string(TARSEL_MICRO_VERSION);
  EXPECT_EQ(headers, TARSEL_PROJECT_VERSION);
  EXPECT_EQ(tarsel_get_major_version(), TARSEL_MAJOR_VERSION);
  EXPECT_EQ(tarsel_get_minor_version(), TARSEL_MINOR_VERSION);
  EXPECT_EQ(tarsel_get_micro_version(), TARSEL_MICRO_VERSION);
}

TEST(Version, CheckAcceptsThisVersionAndOlderOnes) {
  constexpr int major = TARSEL_MAJOR_VERSION;
  constexpr int minor = TARSEL_MINOR_VERSION;
  constexpr int micro = TARSEL_MICRO_VERSION;
  // The rows are built from the current version and stay right after a release. For 1.2.3 they
  // refuse 1.2.4, 1.3.0 and 2.0.0, and accept 0.3.99 and 1.1.4, because a lower major or minor
  // settles the result whatever follows it.
  const struct {
    int major, minor, micro;
    bool met;
  } cases[] = {
      {major, minor, micro, true},
      {major, minor, micro + 1, false},
      {major, minor + 1, 0, false},
      {major + 1, 0, 0, false},
      {major - 1, minor + 1, 99, true},
      {major, minor - 1, micro + 1, true},
      {0, 0, 0, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::to_string(each.major) + "." + std::to_string(each.minor) + "." +
                 std::to_string(each.micro));
    EXPECT_EQ(TARSEL_CHECK_VERSION(each.major, each.minor, each.micro), each.met);
  }
  // Also proves that the macro works in a constant expression; a project version below 1.1.0 would
  // not compile.
  static_assert(TARSEL_CHECK_VERSION(1, 1, 0), "the version that added the check");
}

}  // namespace
