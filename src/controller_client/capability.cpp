// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/async_call.hpp"
#include "common/call_frame.hpp"
#include "tarsel.h"

#include <array>
#include <cstdio>

namespace {

// Only these three refusals say a feature is missing; any other failure
// (no connection, a malformed reply, another code) leaves it counted as present.
gboolean is_feature_available(const GError* error) {
  if (error == nullptr) return TRUE;
  return !(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_NOT_SUPPORTED) ||
           g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_NO_CARD) ||
           g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_WRONG_POE_CLASS));
}

int probe_individual_led_intensity(const char* light_id, int* value, GError** error) {
  return ts_get_individual_led_intensity(light_id, 0, value, TARSEL_INTENSITY_MANUAL, error);
}

struct probe {
  int bit;
  int (*getter)(const char* light_id, int* value, GError** error);
};

// In the order they are probed.
constexpr std::array<probe, 7> probes = {{
    {TARSEL_CAP_AUTOMATIC_INTENSITY, ts_get_automatic_intensity},
    {TARSEL_CAP_MANUAL_INTENSITY, ts_get_manual_intensity},
    {TARSEL_CAP_INTENSITY, ts_get_intensity},
    {TARSEL_CAP_INDIVIDUAL_LED_INTENSITY, probe_individual_led_intensity},
    {TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION, ts_get_manual_angle_of_illumination},
    {TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION, ts_get_automatic_angle_of_illumination},
    {TARSEL_CAP_SYNC_DAY_NIGHT, ts_get_sync_day_night},
}};

int probe_capabilities() {
  char light_id[5];
  std::snprintf(light_id, sizeof light_id, "%s%d", "led", 0);
  int capabilities = 0;
  int unused_value = 0;
  GError* error = nullptr;
  for (const probe& each : probes) {
    each.getter(light_id, &unused_value, &error);
    if (is_feature_available(error)) capabilities |= each.bit;
    g_clear_error(&error);
  }
  return capabilities;
}

}  // namespace

// The probes run in one call frame: against a bus that does not answer, the
// first uses up the time for setting up the connection and the others fail
// at once, instead of each waiting as long again.
extern "C" int ts_get_service_capability(void) noexcept {
  return tarsel::internal::run_call(nullptr, [] { return probe_capabilities(); });
}

// The probes take each other's failures for features present and so run
// through all seven: the asynchronous form makes the seven reads at once.
extern "C" void ts_get_service_capability_async(GCancellable* cancellable,
                                                GAsyncReadyCallback callback,
                                                gpointer user_data) noexcept {
  tarsel::internal::start_async<int>(tarsel::internal::tag_of<ts_get_service_capability_async>(),
                                     cancellable, callback, user_data, [](GError**, int* mask) {
                                       *mask = probe_capabilities();
                                       return 1;
                                     });
}

extern "C" int ts_get_service_capability_finish(GAsyncResult* result, GError** error) noexcept {
  int mask = 0;
  return tarsel::internal::finish_async(
             result, tarsel::internal::tag_of<ts_get_service_capability_async>(), error, &mask)
             ? mask
             : 0;
}
