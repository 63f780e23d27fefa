// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The version of the library that runs, as the headers it was built with
// give it.
#include "tarsel.h"

extern "C" int tarsel_get_major_version(void) noexcept {
  return TARSEL_MAJOR_VERSION;
}

extern "C" int tarsel_get_minor_version(void) noexcept {
  return TARSEL_MINOR_VERSION;
}

extern "C" int tarsel_get_micro_version(void) noexcept {
  return TARSEL_MICRO_VERSION;
}
