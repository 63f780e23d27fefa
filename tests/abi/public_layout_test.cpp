// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The public types are laid out alike by the C and the C++ compiler.
#include "public_layout.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr tarsel_layout_fact cpp_layout[] = {TARSEL_PUBLIC_LAYOUT(TARSEL_LAYOUT_ENTRY)};

TEST(PublicLayout, CAndCppAgree) {
  ASSERT_EQ(tarsel_c_layout_size, std::size(cpp_layout));
  for (size_t index = 0; index < std::size(cpp_layout); ++index) {
    EXPECT_STREQ(tarsel_c_layout[index].what, cpp_layout[index].what);
    EXPECT_EQ(tarsel_c_layout[index].value, cpp_layout[index].value) << cpp_layout[index].what;
  }
}

}  // namespace
