// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cstdio>
#include <new>
#include <string_view>

#include "tarsel.hpp"

int main() {
  static_assert(noexcept(ts_get_error_message(1)), "the C interface must be noexcept");
  const bool c_ok = std::string_view{tarsel_get_error_message(TARSEL_ERROR_INTERNAL)} ==
                    "Unspecified internal error";
  // Refused before any bus is asked for, so the consumer needs none.
  const tarsel::result<int> refused = tarsel::light{"ledx"}.intensity(std::nothrow);
  const bool cpp_ok = !refused && refused.error().code() == tarsel::errc::invalid_light_id &&
                      std::string_view{refused.error().what()} == "Invalid light identifier";
  std::puts(c_ok && cpp_ok ? "c++ consumer: ok" : "c++ consumer: wrong message");
  return c_ok && cpp_ok ? 0 : 1;
}
