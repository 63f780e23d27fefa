// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* ir_lights.c on a GMainLoop: the same job and lines through the
 * asynchronous forms. Each step starts a call with ts_X_async() and returns;
 * its callback runs in the loop's context, takes the outcome with
 * ts_X_finish() and starts the next step. */
#include <stdio.h>
#include <string.h>
#include <tarsel.h>

typedef struct {
  GMainLoop *loop;
  GList *lights;     /* TarselLightInfo, from ts_get_light_info_list_finish() */
  GList *next;       /* the next light to look at */
  const char *light; /* the IR light being lit */
  TarselRange range;
  int middle, tenth;
  int status;
} job;

static void next_light(job *self);

/* Prints what failed, frees the error and goes on with the next light. */
static void fail(job *self, const char *what, GError *error) {
  fprintf(stderr, "%s %s: %s\n", what, self->light, error->message);
  g_error_free(error);
  self->status = 1;
  next_light(self);
}

static void leds_read(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  int *intensities = NULL;
  int count = 0;
  if (!ts_get_individual_led_intensities_finish(result, &intensities, &count, &error)) {
    fail(self, "reading the LEDs of", error);
    return;
  }
  printf("%s LEDs:", self->light);
  for (int i = 0; i < count; ++i) printf(" %d", intensities[i]);
  printf("\n");
  g_free(intensities);
  next_light(self);
}

static void led_set(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  if (!ts_set_individual_led_intensity_finish(result, &error)) {
    fail(self, "setting LED 0 of", error);
    return;
  }
  printf("%s: on, intensity %d of %d..%d, LED 0 at %d\n", self->light, self->middle,
         self->range.lower, self->range.upper, self->tenth);
  ts_get_individual_led_intensities_async(self->light, TARSEL_INTENSITY_MANUAL, NULL, leds_read,
                                          self);
}

static void intensity_set(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  if (!ts_set_manual_intensity_finish(result, &error)) {
    fail(self, "setting the intensity of", error);
    return;
  }
  ts_set_individual_led_intensity_async(self->light, 0, self->tenth, TARSEL_INTENSITY_MANUAL, NULL,
                                        led_set, self);
}

static void switched_on(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  if (!ts_activate_light_finish(result, &error)) {
    fail(self, "switching on", error);
    return;
  }
  ts_set_manual_intensity_async(self->light, self->middle, NULL, intensity_set, self);
}

static void range_read(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  GList *ranges = NULL;
  if (!ts_get_valid_intensity_finish(result, &ranges, &error)) {
    fail(self, "reading the valid intensity of", error);
    return;
  }
  self->range = *(const TarselRange *)ranges->data;
  g_list_free_full(ranges, ts_free_range_list_elem);
  self->middle = self->range.lower + (self->range.upper - self->range.lower) / 2;
  self->tenth = self->range.lower + (self->range.upper - self->range.lower) / 10;
  /* Through the logic service: it keeps its own state of the light in step. */
  ts_activate_light_async(self->light, TRUE, NULL, switched_on, self);
}

static void next_light(job *self) {
  for (; self->next != NULL; self->next = self->next->next) {
    const TarselLightInfo *light = self->next->data;
    if (light->error || strcmp(light->type, "IR") != 0) continue;
    self->light = light->light_id;
    self->next = self->next->next;
    ts_get_valid_intensity_async(self->light, NULL, range_read, self);
    return;
  }
  g_main_loop_quit(self->loop);
}

static void lights_listed(GObject *source, GAsyncResult *result, gpointer data) {
  (void)source;
  job *self = data;
  GError *error = NULL;
  if (!ts_get_light_info_list_finish(result, &self->lights, &error)) {
    fprintf(stderr, "reading the lights: %s\n", error->message);
    g_error_free(error);
    self->status = 1;
    g_main_loop_quit(self->loop);
    return;
  }
  for (GList *cell = self->lights; cell != NULL; cell = cell->next) {
    const TarselLightInfo *light = cell->data;
    if (light->error)
      printf("a light group could not be read: %s\n", light->message);
    else
      printf("%s %s, %d LEDs\n", light->light_id, light->type, light->number_of_leds);
  }
  self->next = self->lights;
  next_light(self);
}

int main(void) {
  job self = {.loop = g_main_loop_new(NULL, FALSE)};
  ts_get_light_info_list_async(NULL, lights_listed, &self);
  /* Every callback comes while the loop runs; it ends after the last one. */
  g_main_loop_run(self.loop);
  g_list_free_full(self.lights, (GDestroyNotify)tarsel_light_info_free);
  g_main_loop_unref(self.loop);
  return self.status;
}
