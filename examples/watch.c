// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* Watches every light and the device and prints each event as it comes,
 * one line per event; ends after COUNT changes, the initial state not
 * counted. watch.py, watch.js and watch.vala print the same lines.
 * Usage: watch COUNT */
#include <stdio.h>
#include <stdlib.h>

#include <tarsel.h>

typedef struct {
  GMainLoop *loop;
  TarselWatch *watch;
  long changes_left;
} job;

/* "led0 intensity 40 (was 100)"; "device day false (was true)". */
static void print_change(const TarselWatchEvent *event) {
  const char *light = tarsel_watch_event_get_light_id(event);
  GVariant *previous = tarsel_watch_event_get_previous(event);
  char *value = g_variant_print(tarsel_watch_event_get_value(event), FALSE);
  printf("%s %s %s", light != NULL ? light : "device", tarsel_watch_event_get_setting(event),
         value);
  g_free(value);
  if (previous != NULL) {
    char *before = g_variant_print(previous, FALSE);
    printf(" (was %s)", before);
    g_free(before);
  }
}

static void print_event(const TarselWatchEvent *event) {
  const char *light = tarsel_watch_event_get_light_id(event);
  printf("%" G_GUINT64_FORMAT " ", tarsel_watch_event_get_sequence(event));
  switch (tarsel_watch_event_get_kind(event)) {
    case TARSEL_WATCH_EVENT_CHANGED:
      print_change(event);
      break;
    case TARSEL_WATCH_EVENT_LIGHT_ADDED:
      printf("%s added", light);
      break;
    case TARSEL_WATCH_EVENT_LIGHT_REMOVED:
      printf("%s removed", light);
      break;
    case TARSEL_WATCH_EVENT_SERVICE_GONE:
      printf("service gone");
      break;
    case TARSEL_WATCH_EVENT_SERVICE_BACK:
      printf("service back");
      break;
  }
  fputs(tarsel_watch_event_is_initial(event) ? " (initial)\n" : "\n", stdout);
  /* As it happens, also into a pipe or a file. */
  fflush(stdout);
}

/* Runs in the main context of the thread that made the watch, here main's. */
static void on_event(const TarselWatchEvent *event, gpointer data) {
  job *self = data;
  print_event(event);
  if (tarsel_watch_event_is_initial(event) || --self->changes_left > 0) return;
  /* Released from its own callback: no callback of it comes after this. */
  ts_watch_unref(self->watch);
  self->watch = NULL;
  g_main_loop_quit(self->loop);
}

int main(int argc, char **argv) {
  char *end = NULL;
  long count = argc == 2 ? strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || count < 1) {
    fprintf(stderr, "usage: watch COUNT (the number of changes to wait for, 1 or more)\n");
    return 2;
  }
  job self = {.loop = g_main_loop_new(NULL, FALSE), .changes_left = count};
  GError *error = NULL;
  /* Every light (NULL), at the default interval (0); no data to free (NULL). */
  self.watch = ts_watch_new(NULL, 0, on_event, &self, NULL, &error);
  if (self.watch == NULL) {
    fprintf(stderr, "watching the lights: %s\n", error->message);
    g_error_free(error);
    g_main_loop_unref(self.loop);
    return 1;
  }
  g_main_loop_run(self.loop);
  g_main_loop_unref(self.loop);
  return 0;
}
