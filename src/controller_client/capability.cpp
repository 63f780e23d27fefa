// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/feature_getters.hpp"

#include <array>

namespace tarsel::internal {
namespace {

// Only these three refusals say a feature is missing; any other failure
// (no connection, a malformed reply, another code) leaves it counted as present.
bool is_feature_available(const GError* error) {
  if (error == nullptr) return true;
  return !(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_NOT_SUPPORTED) ||
           g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_NO_CARD) ||
           g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_WRONG_POE_CLASS));
}

constexpr const char* probed_light = "led0";

// One getter of a feature: its call planned, and its result read as the
// getter reads it.
struct probe {
  int bit;
  bool (*plan)(call_plan& plan);
  bool (*available)(call_result& result);
};

template <auto Describe>
bool plan_probe(call_plan& plan) {
  return Describe().prepare(plan, nullptr);
}

template <auto Describe>
bool probe_result(call_result& result) {
  auto description = Describe();
  call_results own;
  own.push_back(std::move(result));
  std::tuple_element_t<0, typename decltype(description)::output_types> unused{};
  GError* error = nullptr;
  description.read(own, &error, &unused);
  const bool available = is_feature_available(error);
  g_clear_error(&error);
  return available;
}

template <auto Describe>
constexpr probe probe_of(int bit) {
  return {bit, plan_probe<Describe>, probe_result<Describe>};
}

// In the order they are probed.
const std::array<probe, 7> probes = {{
    probe_of<[] { return describe_get_automatic_intensity(probed_light); }>(
        TARSEL_CAP_AUTOMATIC_INTENSITY),
    probe_of<[] { return describe_get_manual_intensity(probed_light); }>(
        TARSEL_CAP_MANUAL_INTENSITY),
    probe_of<[] { return describe_get_intensity(probed_light); }>(TARSEL_CAP_INTENSITY),
    probe_of<[] {
      return describe_get_individual_led_intensity(probed_light, 0, TARSEL_INTENSITY_MANUAL);
    }>(TARSEL_CAP_INDIVIDUAL_LED_INTENSITY),
    probe_of<[] { return describe_get_manual_angle_of_illumination(probed_light); }>(
        TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION),
    probe_of<[] { return describe_get_automatic_angle_of_illumination(probed_light); }>(
        TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION),
    probe_of<[] { return describe_get_sync_day_night(probed_light); }>(TARSEL_CAP_SYNC_DAY_NIGHT),
}};

// The seven getters at once. They take each other's failures for features
// present and so run through all seven; each result is read, its lines
// written, in the order of the probes, as the blocking calls would.
struct capability_probe {
  using output_types = std::tuple<int>;

  bool prepare(call_plan& plan, GError**) const {
    for (const probe& each : probes) each.plan(plan);
    return true;
  }
  bool next(const call_results&, call_plan&) const { return false; }
  int read(call_results& results, GError**, int* mask) const {
    int capabilities = 0;
    for (std::size_t i = 0; i < probes.size(); ++i)
      if (probes[i].available(results.at(i))) capabilities |= probes[i].bit;
    *mask = capabilities;
    return 1;
  }
};

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

// The probes run in one call frame: against a bus that does not answer, the
// first uses up the time for setting up the connection and the others fail
// at once, instead of each waiting as long again.
extern "C" int ts_get_service_capability(void) noexcept {
  int mask = 0;
  return run_blocking(
             nullptr, [] { return capability_probe{}; }, &mask)
             ? mask
             : 0;
}

extern "C" void ts_get_service_capability_async(GCancellable* cancellable,
                                                GAsyncReadyCallback callback,
                                                gpointer user_data) noexcept {
  start_async(tag_of<ts_get_service_capability_async>(), {cancellable, callback, user_data},
              [] { return capability_probe{}; });
}

extern "C" int ts_get_service_capability_finish(GAsyncResult* result, GError** error) noexcept {
  int mask = 0;
  return finish_async(result, tag_of<ts_get_service_capability_async>(), error, &mask) ? mask : 0;
}
