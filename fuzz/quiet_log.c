// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* In C, where a log level outside GLogLevelFlags' named values is an int
 * like any other: a C++ handler would be handed the library's level 256. */
#include <glib.h>

static void drop_message(const gchar *domain, GLogLevelFlags level, const gchar *message,
                         gpointer data) {
  (void)domain;
  (void)level;
  (void)message;
  (void)data;
}

void silence_all_logging(void) { g_log_set_default_handler(drop_message, NULL); }
