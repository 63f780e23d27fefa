// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

#include <cstring>
#include <optional>
#include <vector>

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
    default:
      tarsel_set_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
      return nullptr;
  }
}

int fail_internal(GError** error) {
  tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  return 0;
}

// Copies the (ai) reply into a new array; the count is written as soon as it
// is known, the array only once it holds every element.
int store_intensities(GVariant* reply, int** intensities, int* count, GError** error) {
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(ai)")))
    return fail_internal(error);
  variant_ptr array = child_at(reply, 0);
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

// The bodies, shared by the blocking and the asynchronous forms: the type is
// checked before anything of the light.

int set_led_intensity(light target, int led_index, int intensity, TarselIntensityType type,
                      GError** error) {
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return controller_call(target, common_interface, "SetIndividualLEDIntensity", unread_reply{},
                         error, led_index, intensity, type_text);
}

int get_led_intensity(light target, int led_index, int* intensity, TarselIntensityType type,
                      GError** error) {
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return controller_call(target, common_interface, "GetIndividualLEDIntensity",
                         first_element<int32_value>{intensity}, error, led_index, type_text);
}

int set_led_intensities(light target, const int* intensities, int count, TarselIntensityType type,
                        GError** error) {
  if (intensities == nullptr || count <= 0) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return controller_call(target, common_interface, "SetIndividualLEDIntensities", unread_reply{},
                         error, int_array{intensities, count}, type_text);
}

int get_led_intensities(light target, int** intensities, int* count, TarselIntensityType type,
                        GError** error) {
  const char* type_text = intensity_type_text(type, error);
  if (type_text == nullptr) return 0;
  return controller_call(
      target, common_interface, "GetIndividualLEDIntensities",
      [=](variant_ptr reply, GError** failure) {
        return store_intensities(reply.get(), intensities, count, failure);
      },
      error, type_text);
}

// The caller's array, copied for a call that runs later; none for NULL.
std::optional<std::vector<int>> keep_array(const int* values, int count) {
  if (values == nullptr || count <= 0) return std::nullopt;
  return std::vector<int>(values, values + count);
}

}  // namespace

extern "C" int ts_set_individual_led_intensity(const char* light_id, int led_index, int intensity,
                                               TarselIntensityType type, GError** error) noexcept {
  return run_call(
      error, [&] { return set_led_intensity(light{light_id}, led_index, intensity, type, error); });
}

extern "C" int ts_get_individual_led_intensity(const char* light_id, int led_index, int* intensity,
                                               TarselIntensityType type, GError** error) noexcept {
  if (!outputs_given(error, intensity)) return 0;
  return run_call(
      error, [&] { return get_led_intensity(light{light_id}, led_index, intensity, type, error); });
}

extern "C" int ts_set_individual_led_intensities(const char* light_id, const int* intensities,
                                                 int count, TarselIntensityType type,
                                                 GError** error) noexcept {
  return run_call(
      error, [&] { return set_led_intensities(light{light_id}, intensities, count, type, error); });
}

extern "C" int ts_get_individual_led_intensities(const char* light_id, int** intensities,
                                                 int* count, TarselIntensityType type,
                                                 GError** error) noexcept {
  if (!outputs_given(error, intensities, count)) return 0;
  return run_call(
      error, [&] { return get_led_intensities(light{light_id}, intensities, count, type, error); });
}

// ---- Asynchronous forms

extern "C" void ts_set_individual_led_intensity_async(const char* light_id, int led_index,
                                                      int intensity, TarselIntensityType type,
                                                      GCancellable* cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) noexcept {
  start_async<>(tag_of<ts_set_individual_led_intensity_async>(), cancellable, callback, user_data,
                [kept = keep(light{light_id}), led_index, intensity, type](GError** error) {
                  return set_led_intensity(view(kept), led_index, intensity, type, error);
                });
}

extern "C" gboolean ts_set_individual_led_intensity_finish(GAsyncResult* result,
                                                           GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_individual_led_intensity_async>(), error);
}

extern "C" void ts_get_individual_led_intensity_async(const char* light_id, int led_index,
                                                      TarselIntensityType type,
                                                      GCancellable* cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) noexcept {
  start_async<int>(tag_of<ts_get_individual_led_intensity_async>(), cancellable, callback,
                   user_data,
                   [kept = keep(light{light_id}), led_index, type](GError** error, int* intensity) {
                     return get_led_intensity(view(kept), led_index, intensity, type, error);
                   });
}

extern "C" gboolean ts_get_individual_led_intensity_finish(GAsyncResult* result, int* intensity,
                                                           GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_individual_led_intensity_async>(), error, intensity);
}

extern "C" void ts_set_individual_led_intensities_async(
    const char* light_id, const int* intensities, int count, TarselIntensityType type,
    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) noexcept {
  try {
    start_async<>(tag_of<ts_set_individual_led_intensities_async>(), cancellable, callback,
                  user_data,
                  [kept = keep(light{light_id}), values = keep_array(intensities, count), count,
                   type](GError** error) {
                    return set_led_intensities(view(kept), values ? values->data() : nullptr,
                                               values ? count : 0, type, error);
                  });
  } catch (...) {
    // Out of memory copying the inputs: nothing was started.
  }
}

extern "C" gboolean ts_set_individual_led_intensities_finish(GAsyncResult* result,
                                                             GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_individual_led_intensities_async>(), error);
}

extern "C" void ts_get_individual_led_intensities_async(const char* light_id,
                                                        TarselIntensityType type,
                                                        GCancellable* cancellable,
                                                        GAsyncReadyCallback callback,
                                                        gpointer user_data) noexcept {
  start_async<int*, int>(
      tag_of<ts_get_individual_led_intensities_async>(), cancellable, callback, user_data,
      [kept = keep(light{light_id}), type](GError** error, int** intensities, int* count) {
        return get_led_intensities(view(kept), intensities, count, type, error);
      });
}

extern "C" gboolean ts_get_individual_led_intensities_finish(GAsyncResult* result,
                                                             int** intensities, int* count,
                                                             GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_individual_led_intensities_async>(), error, intensities,
                      count);
}
