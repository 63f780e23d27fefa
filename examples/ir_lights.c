// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* Lists the lights, then for every IR light: switches it on, sets its
 * intensity to the middle of its valid range and LED 0 to 10 % of it, and
 * reads its LEDs back. ir_lights.py and ir_lights.sh do the same and print
 * the same lines. */
#include <stdio.h>
#include <string.h>

#include <tarsel.h>

/* Prints what failed and frees the error; returns 0 for `return` chains. */
static int report(const char *what, const char *light, GError *error) {
  fprintf(stderr, "%s %s: %s\n", what, light, error->message);
  g_error_free(error);
  return 0;
}

static int print_leds(const char *light) {
  GError *error = NULL;
  int *intensities = NULL;
  int count = 0;
  if (!ts_get_individual_led_intensities(light, &intensities, &count, TARSEL_INTENSITY_MANUAL,
                                         &error))
    return report("reading the LEDs of", light, error);
  printf("%s LEDs:", light);
  for (int i = 0; i < count; ++i) printf(" %d", intensities[i]);
  printf("\n");
  g_free(intensities);
  return 1;
}

static int light_up(const char *light) {
  GError *error = NULL;
  GList *ranges = NULL;
  if (!ts_get_valid_intensity(light, &ranges, &error))
    return report("reading the valid intensity of", light, error);
  const TarselRange range = *(const TarselRange *)ranges->data;
  g_list_free_full(ranges, ts_free_range_list_elem);

  const int middle = range.lower + (range.upper - range.lower) / 2;
  const int tenth = range.lower + (range.upper - range.lower) / 10;
  /* Through the logic service: it keeps its own state of the light in step. */
  if (!ts_activate_light(light, TRUE, &error)) return report("switching on", light, error);
  if (!ts_set_manual_intensity(light, middle, &error))
    return report("setting the intensity of", light, error);
  if (!ts_set_individual_led_intensity(light, 0, tenth, TARSEL_INTENSITY_MANUAL, &error))
    return report("setting LED 0 of", light, error);
  printf("%s: on, intensity %d of %d..%d, LED 0 at %d\n", light, middle, range.lower, range.upper,
         tenth);
  return print_leds(light);
}

int main(void) {
  GError *error = NULL;
  GList *lights = NULL;
  if (!ts_get_light_info_list(&lights, &error)) return !report("reading", "the lights", error);

  int ok = 1;
  for (GList *cell = lights; cell != NULL; cell = cell->next) {
    const TarselLightInfo *light = cell->data;
    if (light->error)
      printf("a light group could not be read: %s\n", light->message);
    else
      printf("%s %s, %d LEDs\n", light->light_id, light->type, light->number_of_leds);
  }
  for (GList *cell = lights; cell != NULL; cell = cell->next) {
    const TarselLightInfo *light = cell->data;
    if (!light->error && strcmp(light->type, "IR") == 0) ok = light_up(light->light_id) && ok;
  }
  g_list_free_full(lights, (GDestroyNotify)tarsel_light_info_free);
  return ok ? 0 : 1;
}
