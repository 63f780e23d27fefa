// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What both fuzz targets share: quiet diagnostics, fatal GLib criticals and
// a check that ends the run as a finding.
#pragma once

#include <glib.h>

#include <cstdio>
#include <cstdlib>

extern "C" void silence_all_logging(void);

namespace fuzz {

// The library logs every malformed field; at fuzzing speed that would bury
// libFuzzer's own output. A GLib critical or warning is a bug and aborts.
inline void quiet_diagnostics() {
  silence_all_logging();
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
}

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

}  // namespace fuzz
