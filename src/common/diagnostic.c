// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* Written in C: the level is no named GLogLevelFlags value, and C, unlike
 * C++, lets an enumeration hold any int. */
#include <glib.h>
#include <stdarg.h>

void diagnostic_log(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  g_logv(NULL, (GLogLevelFlags)(1 << G_LOG_LEVEL_USER_SHIFT), format, arguments);
  va_end(arguments);
}
