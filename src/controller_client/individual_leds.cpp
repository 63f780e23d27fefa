// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/feature_getters.hpp"

#include <cstring>
#include <vector>

namespace tarsel::internal {

// The wire text of an intensity type, or nullptr after setting
// TARSEL_ERROR_INVALID_INTENSITY_TYPE.
const char* intensity_type_text(TarselIntensityType type, GError** error) {
  switch (type) {
    case TARSEL_INTENSITY_MANUAL:
      return "manual";
    case TARSEL_INTENSITY_AUTOMATIC:
      return "automatic";
    // A C caller can pass any integer as the type, so values outside the two named ones do arrive
    // here.
    default:
      tarsel_set_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
      return nullptr;
  }
}

namespace {

// Returns the 0 that stands for failure, so that a reader can set the error and leave in one
// statement.
int fail_internal(GError** error) {
  tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  return 0;
}

// The (ai) reply copied into a new array; the count is written as soon as it
// is known, the array only once it holds every element.
struct intensity_array {
  using output_types = std::tuple<int*, int>;
  static int read(variant_ptr reply, GError** error, int** intensities, int* count) {
    if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(ai)")))
      return fail_internal(error);
    variant_ptr array = child_at(reply.get(), 0);
    gsize length = 0;
    const auto* elements =
        static_cast<const gint32*>(g_variant_get_fixed_array(array.get(), &length, sizeof(gint32)));
    *count = static_cast<int>(length);
    if (length == 0) return fail_internal(error);
    auto* copy = static_cast<int*>(g_malloc_n(length, sizeof(gint32)));
    std::memcpy(copy, elements, length * sizeof(gint32));
    *intensities = copy;
    return 1;
  }
};

// The caller's array, copied: the call may run later. An array that is not
// there is refused before anything else is looked at.
struct led_intensities_setter : led_call<unread_reply, std::vector<int>> {
  bool given;

  bool prepare(call_plan& plan, GError** error) const {
    if (!given) {
      tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
      return false;
    }
    return led_call::prepare(plan, error);
  }
};

led_intensities_setter describe_set_led_intensities(const char* light_id, const int* intensities,
                                                    int count, TarselIntensityType type) {
  const bool given = intensities != nullptr && count > 0;
  std::vector<int> values;
  if (given) values.assign(intensities, intensities + count);
  return {describe_led_call<unread_reply>(light_id, "SetIndividualLEDIntensities", type,
                                          std::move(values)),
          given};
}

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

TARSEL_DEFINE_CALL(ts_set_individual_led_intensity,
                   (const char* light_id, int led_index, int intensity, TarselIntensityType type),
                   (), (),
                   describe_led_call<unread_reply>(light_id, "SetIndividualLEDIntensity", type,
                                                   led_index, intensity))

TARSEL_DEFINE_CALL_SIGNED(ts_get_individual_led_intensity,
                          (const char* light_id, int led_index, int* intensity,
                           TarselIntensityType type, GError** error),
                          (const char* light_id, int led_index, TarselIntensityType type),
                          (int* intensity), (intensity),
                          describe_get_individual_led_intensity(light_id, led_index, type))

TARSEL_DEFINE_CALL(ts_set_individual_led_intensities,
                   (const char* light_id, const int* intensities, int count,
                    TarselIntensityType type),
                   (), (), describe_set_led_intensities(light_id, intensities, count, type))

TARSEL_DEFINE_CALL_SIGNED(ts_get_individual_led_intensities,
                          (const char* light_id, int** intensities, int* count,
                           TarselIntensityType type, GError** error),
                          (const char* light_id, TarselIntensityType type),
                          (int** intensities, int* count), (intensities, count),
                          describe_led_call<intensity_array>(light_id,
                                                             "GetIndividualLEDIntensities", type))
