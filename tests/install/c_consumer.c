// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <stdio.h>
#include <string.h>

#include "tarsel.h"

// Uses the library from plain C: splits a light id, then fills a GError and checks its domain,
// code and message.
int main(void) {
  const char *number = NULL;
  if (!tarsel_validate_light_id("led12", &number) || strcmp(number, "12") != 0) return 1;
  // Must start out NULL: GLib error setters expect an empty location.
  GError *error = NULL;
  tarsel_set_error(&error, TARSEL_ERROR_NO_CARD);
  int ok = error != NULL && g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_NO_CARD) &&
           strcmp(error->message, ts_get_error_message(TARSEL_ERROR_NO_CARD)) == 0;
  g_clear_error(&error);
  puts(ok ? "c consumer: ok" : "c consumer: wrong error");
  return ok ? 0 : 1;
}
