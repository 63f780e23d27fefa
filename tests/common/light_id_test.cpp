// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "tarsel.h"

#include <optional>
#include <string>

namespace {

// Pins which light identifiers are accepted and what the validator hands back. The text must start
// with lowercase "led", followed by a number that may have leading space or a sign but must not be
// below zero. Each case runs once with an output pointer and once without, and both runs must
// agree.
struct identifier_case {
  const char* identifier;
  std::optional<std::string> number_part;  // nullopt: invalid
};

// Only the start of the number matters, so "led7a" passes. "led-0" passes because its value is
// zero, and positive numbers too large for an int pass as well.
const identifier_case cases[] = {
    {"led0", "0"},
    {"led12", "12"},
    {"led-0", "-0"},
    {"led 7", " 7"},
    {"led\t7", "\t7"},
    {"led+7", "+7"},
    {"led7a", "7a"},
    {"led007", "007"},
    {"led99999999999999999999", "99999999999999999999"},
    {"led2147483648", "2147483648"},
    {nullptr, std::nullopt},
    {"", std::nullopt},
    {"le", std::nullopt},
    {"led", std::nullopt},
    {"led   ", std::nullopt},
    {"ledx", std::nullopt},
    {"led+", std::nullopt},
    {"led-", std::nullopt},
    {"LED1", std::nullopt},
    {"Led1", std::nullopt},
    {"led-1", std::nullopt},
    // A scan into int would wrap these to 0 and accept them.
    {"led-4294967296", std::nullopt},
    {"led-99999999999999999999", std::nullopt},
};

TEST(ValidateLightId, AcceptsAndRefusesAndPointsIntoTheText) {
  for (const auto& [identifier, number_part] : cases) {
    SCOPED_TRACE(identifier ? identifier : "(null)");
    const char sentinel[] = "untouched";
    const char* out = sentinel;
    const int valid = tarsel_validate_light_id(identifier, &out);
    EXPECT_EQ(valid, number_part ? 1 : 0);
    if (number_part) {
      // The output points into the caller's own text just after the prefix, so "led12" gives "12"
      // and "led 7" keeps its space. It is valid only as long as the identifier is.
      EXPECT_EQ(out, identifier + 3);
      EXPECT_EQ(std::string{out}, *number_part);
    } else {
      EXPECT_EQ(out, sentinel);
    }
    EXPECT_EQ(tarsel_validate_light_id(identifier, nullptr), valid);
  }
}

}  // namespace
