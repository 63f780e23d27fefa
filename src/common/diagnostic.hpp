// The library's diagnostic lines: GLib log, no log domain, the first
// user-defined level. Every format starts with "%s" and an empty prefix, so
// that a handler may put its own prefix in front.
#pragma once

#include <glib.h>

#include <bit>

namespace tarsel::internal {

// GLogLevelFlags names no user level, so the value is carried over bit by bit.
inline constexpr GLogLevelFlags diagnostic_level =
    std::bit_cast<GLogLevelFlags>(1 << G_LOG_LEVEL_USER_SHIFT);

}  // namespace tarsel::internal

// A macro, so that the compiler checks each format against its arguments.
#define TARSEL_DIAGNOSTIC(format, ...) \
  g_log(nullptr, ::tarsel::internal::diagnostic_level, "%s" format, "", __VA_ARGS__)
