// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's diagnostic lines: GLib log, no log domain, the first
// user-defined level. Every format starts with "%s" and an empty prefix, so
// that a handler may put its own prefix in front.
#pragma once

#include <glib.h>

extern "C" void diagnostic_log(const char* format, ...) G_GNUC_PRINTF(1, 2);

// A macro, so that the compiler checks each format against its arguments.
#define TARSEL_DIAGNOSTIC(format, ...) diagnostic_log("%s" format, "" __VA_OPT__(, ) __VA_ARGS__)
