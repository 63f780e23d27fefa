// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cstdio>
#include <string_view>

#include "tarsel.h"

// Checks from C++ that a C function is declared noexcept, when compiling, and one message's text,
// when run.
int main() {
  static_assert(noexcept(ts_get_error_message(1)), "the C interface must be noexcept");
  // The string_view makes == compare characters, not pointers.
  const bool ok = std::string_view{tarsel_get_error_message(TARSEL_ERROR_INTERNAL)} ==
                  "Unspecified internal error";
  std::puts(ok ? "c++ consumer: ok" : "c++ consumer: wrong message");
  return ok ? 0 : 1;
}
