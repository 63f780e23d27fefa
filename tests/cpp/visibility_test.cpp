// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// An error thrown in one shared object built with hidden visibility, caught
// in the program and compared there and in a second such object: the
// categories and tarsel::error are one and the same in all three.
#include <gtest/gtest.h>

#include "dso_probe.hpp"

namespace {

TEST(CppVisibility, ErrorsOfAHiddenSharedObjectCompareEqualEverywhere) {
  EXPECT_EQ(dso_thrower_library_category(), &tarsel::library_category());
  try {
    dso_throw_invalid_light_id();
    FAIL() << "nothing thrown";
  } catch (const tarsel::error& e) {
    EXPECT_EQ(e.code(), tarsel::errc::invalid_light_id);
    EXPECT_TRUE(dso_is_invalid_light_id(e.code()));
    EXPECT_STREQ(e.what(), "Invalid light identifier");
  }
  try {
    dso_throw_other_domain();
    FAIL() << "nothing thrown";
  } catch (const tarsel::error& e) {
    EXPECT_EQ(e.code().category(), tarsel::other_domain_category());
    EXPECT_TRUE(dso_is_other_domain(e.code()));
    EXPECT_EQ(e.code().value(), 7);
    EXPECT_EQ(e.domain(), "dso-test-quark");
  }
}

}  // namespace
