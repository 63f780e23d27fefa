/* SPDX-FileCopyrightText: 2026 the libtarsel authors
 * SPDX-License-Identifier: LGPL-2.1-or-later */
/* Written in C: the level is no named GLogLevelFlags value, and C, unlike
 * C++, lets an enumeration hold any int. The name is prefixed: a static
 * archive of the library has no version script to hide it. */
#include <glib.h>

void tarsel_internal_log_line(const char *line);

void tarsel_internal_log_line(const char *line) {
  g_log(NULL, (GLogLevelFlags)(1 << G_LOG_LEVEL_USER_SHIFT), "%s", line);
}
