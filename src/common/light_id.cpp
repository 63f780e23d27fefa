// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tarsel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The number part is read the way strtol reads it (leading white space, one
// sign, decimal digits, anything after them ignored), so that a value beyond
// the range of int keeps its sign instead of wrapping around.
extern "C" int tarsel_validate_light_id(const char* light_id, const char** number_part) noexcept {
  if (light_id == nullptr || std::strncmp(light_id, "led", 3) != 0) return 0;
  const char* number = light_id + 3;
  char* end = nullptr;
  const int saved_errno = errno;
  const long value = std::strtol(number, &end, 10);
  errno = saved_errno;
  if (end == number || value < 0) return 0;
  if (number_part != nullptr) *number_part = number;
  return 1;
}
