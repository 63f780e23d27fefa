// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

#include <cstring>

using namespace tarsel::internal;

namespace {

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

// Returns the 0 that stands for failure, so that a reader can set the error and leave in one
// statement.
int fail_internal(GError** error) {
  tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  return 0;
}

// Copies the (ai) reply into a new array; the count is written as soon as it
// is known, the array only once it holds every element.
int store_intensities(GVariant* reply, int** intensities, int* count, GError** error) {
  // The type is checked before anything is taken out: g_variant_get_fixed_array needs an array
  // whose elements have the fixed size given to it.
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(ai)")))
    return fail_internal(error);
  // Must stay alive until the memcpy below, because `elements` points into this variant's data and
  // owns nothing.
  variant_ptr array = child_at(reply, 0);
  gsize length = 0;
  const auto* elements =
      static_cast<const gint32*>(g_variant_get_fixed_array(array.get(), &length, sizeof(gint32)));
  *count = static_cast<int>(length);
  // An empty array counts as a failure: the caller then sees a count of 0, the error set and
  // *intensities untouched.
  if (length == 0) return fail_internal(error);
  // g_malloc_n checks the product for overflow and aborts the program when memory runs out, so no
  // null test follows. Three elements take 12 bytes.
  auto* copy = static_cast<int*>(g_malloc_n(length, sizeof(gint32)));
  std::memcpy(copy, elements, length * sizeof(gint32));
  *intensities = copy;
  return 1;
}

}  // namespace

extern "C" int ts_set_individual_led_intensity(const char* light_id, int led_index, int intensity,
                                               TarselIntensityType type, GError** error) noexcept {
  // Translated first, so an unknown type is refused before any bus traffic. The returned text is a
  // literal and needs no freeing.
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return method_setter(light{light_id}, common_interface, "SetIndividualLEDIntensity", error,
                       led_index, intensity, type_text);
}

extern "C" int ts_get_individual_led_intensity(const char* light_id, int led_index, int* intensity,
                                               TarselIntensityType type, GError** error) noexcept {
  // The output is checked before the type, so when both are wrong the error is the one about the
  // output.
  if (!outputs_given(error, intensity)) return 0;
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return method_getter<int32_value>(light{light_id}, common_interface, "GetIndividualLEDIntensity",
                                    intensity, error, led_index, type_text);
}

extern "C" int ts_set_individual_led_intensities(const char* light_id, const int* intensities,
                                                 int count, TarselIntensityType type,
                                                 GError** error) noexcept {
  // Rejects a missing or empty array here, before its pointer and count are bundled into the
  // int_array argument.
  if (intensities == nullptr || count <= 0) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return method_setter(light{light_id}, common_interface, "SetIndividualLEDIntensities", error,
                       int_array{intensities, count}, type_text);
}

extern "C" int ts_get_individual_led_intensities(const char* light_id, int** intensities,
                                                 int* count, TarselIntensityType type,
                                                 GError** error) noexcept {
  if (!outputs_given(error, intensities, count)) return 0;
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  // method_getter fills a single output, while this call has two, the array and its length; it
  // therefore opens the call frame itself and passes its own reader.
  return run_call(error, [&] {
    return controller_call(
        light{light_id}, common_interface, "GetIndividualLEDIntensities",
        [=](variant_ptr reply, GError** failure) {
          // The lambda holds copies of the two output pointers and owns the reply, which lives
          // until the elements are copied. On success the new array belongs to the caller, to be
          // released with g_free.
          return store_intensities(reply.get(), intensities, count, failure);
        },
        error, type_text);
  });
}
