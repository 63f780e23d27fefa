// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* Written in C: the library's diagnostic level is no named GLogLevelFlags
 * value, which C, unlike C++, lets the enumeration hold. */
#include <glib.h>

guint set_diagnostic_handler(GLogFunc handler, gpointer data) {
  return g_log_set_handler(NULL, (GLogLevelFlags)(1 << G_LOG_LEVEL_USER_SHIFT), handler, data);
}

void log_at_diagnostic_level(const char *domain, const char *text) {
  g_log(domain, (GLogLevelFlags)(1 << G_LOG_LEVEL_USER_SHIFT), "%s", text);
}
