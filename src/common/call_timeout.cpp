// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/bus_connection.hpp"
#include "tarsel.h"

using namespace tarsel::internal;

extern "C" void ts_set_call_timeout_ms(int milliseconds) noexcept {
  // Out of range is a caller's mistake, reported the way GLib reports one
  // (the value is set outside the check, which G_DISABLE_CHECKS drops).
  const bool in_range = set_call_timeout(tarsel::internal::milliseconds{milliseconds});
  g_return_if_fail(in_range);
}

extern "C" int ts_get_call_timeout_ms(void) noexcept {
  return static_cast<int>(call_timeout().count());
}
