// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* A program of its own that makes the library calls its arguments name, one
 * each, in order, with light led1: getter, setter, property, inventory,
 * command. Prints "<word> <result>" per call, and the error of a failed one;
 * exits 0 when every call succeeded. "timeout=<n>" sets the call time-out to
 * n ms and prints "<word> <the time-out then in force>". "logging" makes no
 * call: from then on a log handler makes a blocking call for every line
 * logged, GLib's own included. The tests start it where the test process
 * itself cannot be: in a fresh process, in a user namespace, or where a
 * critical must not end the run. */
#include "tarsel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A handler that calls the library, wherever GLib calls it from. */
static void call_for_every_line(const gchar *domain, GLogLevelFlags level, const gchar *message,
                                gpointer data) {
  (void)domain;
  (void)level;
  (void)message;
  (void)data;
  int intensity = 0;
  ts_get_intensity("led1", &intensity, NULL);
}

static int make_call(const char *word, GError **error) {
  if (strcmp(word, "logging") == 0) {
    g_log_set_default_handler(call_for_every_line, NULL);
    return 1;
  }
  if (strcmp(word, "getter") == 0) {
    int intensity = 0;
    return ts_get_intensity("led1", &intensity, error);
  }
  if (strcmp(word, "setter") == 0) return ts_set_intensity("led1", 5, error);
  if (strcmp(word, "property") == 0) {
    int intensity = 0;
    return ts_get_manual_intensity("led1", &intensity, error);
  }
  if (strcmp(word, "inventory") == 0) {
    TarselLightInfo *infos = NULL;
    int count = 0;
    const int result = ts_get_light_info(&infos, &count, error);
    if (result == 1) ts_get_light_info_free(infos, count);
    return result;
  }
  if (strcmp(word, "command") == 0) return ts_activate_light("led1", TRUE, error);
  fprintf(stderr, "library_probe: no call named %s\n", word);
  return -1;
}

int main(int argc, char **argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "timeout=", 8) == 0) {
      ts_set_call_timeout_ms(atoi(argv[i] + 8));
      printf("%s %d\n", argv[i], ts_get_call_timeout_ms());
      continue;
    }
    GError *error = NULL;
    const int result = make_call(argv[i], &error);
    printf("%s %d", argv[i], result);
    if (error != NULL)
      printf(" (%s %d: %s)", g_quark_to_string(error->domain), error->code, error->message);
    printf("\n");
    g_clear_error(&error);
    failed = failed || result != 1;
  }
  return failed ? 1 : 0;
}
