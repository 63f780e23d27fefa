// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/watch_reads.hpp"

#include "common/diagnostic.hpp"
#include "controller_client/call_shapes.hpp"

#include <array>

namespace tarsel::internal {
namespace {

// Gives the library's asynchronous getters one common shape, so a caller can walk tables of
// readers without knowing each getter's signature. A reader's start launches the getter; its
// finish, given the GAsyncResult from the callback, goes through finish_quietly, which drops the
// diagnostic lines, maps an error to a read_status and builds a GVariant on success. The inventory
// read takes the same path for its status, but yields a list of lights, each with the settings
// found for it. No state is kept here between calls: the outputs live in locals of the finish
// functions, which release them before returning.
read_status status_of(const GError* error) {
  // Cancellation is in GLib's I/O domain, so it has to be tested before the domain check below,
  // which would turn it into failed. g_error_matches accepts a null error.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return read_status::cancelled;
  if (error == nullptr || error->domain != TARSEL_ERROR) return read_status::failed;
  switch (error->code) {
    case TARSEL_ERROR_NOT_SUPPORTED:
      return read_status::not_supported;
    case TARSEL_ERROR_NO_CARD:
      return read_status::no_card;
    case TARSEL_ERROR_WRONG_POE_CLASS:
      return read_status::power_class;
    case TARSEL_ERROR_PROXY:
      return read_status::unreachable;
    default:
      return read_status::failed;
  }
}

// Runs a _finish with its lines collected and dropped.
template <typename Finish>
read_status finish_quietly(Finish&& finish) {
  deferred_diagnostics lines;
  GError* raw = nullptr;
  const bool done = finish(&raw);
  // Takes ownership only now, because finish fills raw; the error is then freed on return.
  const error_ptr error{raw};
  (void)lines.take();
  // status_of is asked only on failure: for a null error it would answer failed.
  return done ? read_status::value : status_of(error.get());
}

// The same, with `make` turning the outputs into the value.
template <typename Finish, typename Make>
setting_read finish_quietly(Finish&& finish, Make&& make) {
  setting_read outcome;
  outcome.status = finish_quietly(std::forward<Finish>(finish));
  // make runs only after a successful finish, so it may rely on the outputs being filled; on other
  // statuses value stays empty. GVariant constructors return a floating reference, which ref_sink
  // turns into the one that value owns.
  if (outcome.status == read_status::value) outcome.value.reset(g_variant_ref_sink(make()));
  return outcome;
}

template <gboolean (*Finish)(GAsyncResult*, int*, GError**)>
setting_read finish_number(GAsyncResult* result) {
  int value = 0;
  // Both lambdas capture value by reference: the first fills it, the second reads it afterwards.
  return finish_quietly([&](GError** error) { return Finish(result, &value, error); },
                        [&] { return g_variant_new_int32(value); });
}

template <gboolean (*Finish)(GAsyncResult*, gboolean*, GError**)>
setting_read finish_flag(GAsyncResult* result) {
  gboolean value = FALSE;
  return finish_quietly([&](GError** error) { return Finish(result, &value, error); },
                        [&] { return g_variant_new_boolean(value); });
}

template <gboolean (*Finish)(GAsyncResult*, GList**, GError**)>
setting_read finish_range(GAsyncResult* result) {
  GList* ranges = nullptr;
  setting_read outcome =
      finish_quietly([&](GError** error) { return Finish(result, &ranges, error); },
                     [&] {
                       // The first list element gives the pair: a lower of 10 and an upper of 100
                       // become (10, 100).
                       const auto* range = static_cast<const TarselRange*>(ranges->data);
                       return g_variant_new("(ii)", range->lower, range->upper);
                     });
  // Freed after the variant is built, which holds copies of both numbers. A null list, as after a
  // failed read, is fine here.
  g_list_free_full(ranges, ts_free_range_list_elem);
  return outcome;
}

setting_read finish_led_intensities(GAsyncResult* result) {
  int* intensities = nullptr;
  int count = 0;
  setting_read outcome = finish_quietly(
      [&](GError** error) {
        return ts_get_individual_led_intensities_finish(result, &intensities, &count, error);
      },
      [&] {
        // Copies the integers, so the array can be freed below; three LEDs give an "ai" of three
        // elements.
        return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, intensities,
                                         static_cast<gsize>(count), sizeof(gint32));
      });
  g_free(intensities);
  return outcome;
}

// The intensity type is a template parameter because the start pointer of setting_reader has no
// argument for it; each type thus gets a function of its own.
template <TarselIntensityType Type>
void start_led_intensities(const char* light_id, GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer user_data) {
  ts_get_individual_led_intensities_async(light_id, Type, cancellable, callback, user_data);
}

// The device's settings take no light.
template <void (*Start)(GCancellable*, GAsyncReadyCallback, gpointer)>
void start_device(const char*, GCancellable* cancellable, GAsyncReadyCallback callback,
                  gpointer user_data) {
  Start(cancellable, callback, user_data);
}

// Whether a light card is fitted, as the light count reads it first; no
// exported function reads it alone.
void card_tag() {}

// Reads a fixed object, led0, whatever light is passed. The address of card_tag marks the
// operation, and finish_card must pass the same one.
void start_card(const char*, GCancellable* cancellable, GAsyncReadyCallback callback,
                gpointer user_data) {
  start_async(reinterpret_cast<gpointer>(card_tag), {cancellable, callback, user_data}, [] {
    return light_property<boolean_value>("led0", common_interface, "CardDetected");
  });
}

setting_read finish_card(GAsyncResult* result) {
  gboolean fitted = FALSE;
  return finish_quietly(
      [&](GError** error) {
        return finish_async(result, reinterpret_cast<gpointer>(card_tag), error, &fitted);
      },
      [&] { return g_variant_new_boolean(fitted); });
}

// Each start must stand beside the finish of the same getter, and the finish chosen fixes the
// variant's type: "i", "b" or "ai". Keep the array size equal to the number of rows: too few rows
// would compile and leave a reader with null pointers.
const std::array<setting_reader, 9> changing = {{
    {"intensity", ts_get_intensity_async, finish_number<ts_get_intensity_finish>},
    {"manual-intensity", ts_get_manual_intensity_async,
     finish_number<ts_get_manual_intensity_finish>},
    {"day-night-sync-enabled", ts_get_enable_sync_day_night_async,
     finish_flag<ts_get_enable_sync_day_night_finish>},
    {"uses-day-night", ts_get_use_day_night_async, finish_flag<ts_get_use_day_night_finish>},
    {"angle", ts_get_current_angle_of_illumination_async,
     finish_number<ts_get_current_angle_of_illumination_finish>},
    {"manual-angle", ts_get_manual_angle_of_illumination_async,
     finish_number<ts_get_manual_angle_of_illumination_finish>},
    {"automatic-angle", ts_get_automatic_angle_of_illumination_async,
     finish_flag<ts_get_automatic_angle_of_illumination_finish>},
    {"manual-led-intensities", start_led_intensities<TARSEL_INTENSITY_MANUAL>,
     finish_led_intensities},
    {"automatic-led-intensities", start_led_intensities<TARSEL_INTENSITY_AUTOMATIC>,
     finish_led_intensities},
}};

const std::array<setting_reader, 2> constant = {{
    {"valid-intensity", ts_get_valid_intensity_async, finish_range<ts_get_valid_intensity_finish>},
    {"valid-angle", ts_get_valid_angle_of_views_async,
     finish_range<ts_get_valid_angle_of_views_finish>},
}};

// Keeps the setting pointer without copying the text, so callers pass string literals.
setting_value flag_value(const char* setting, int value) {
  return {setting, variant_ptr{g_variant_ref_sink(g_variant_new_boolean(value != 0))}};
}

listed_light listed(const TarselLightInfo& info) {
  listed_light light{info.light_id, {}};
  // A light whose group could not be read is still listed, by its identifier alone.
  if (info.error) return light;
  // g_variant_new_string needs non-null, valid UTF-8, so both are checked before the type is used.
  light.values.emplace_back(
      "type",
      variant_ptr{g_variant_ref_sink(g_variant_new_string(
          info.type != nullptr && g_utf8_validate(info.type, -1, nullptr) ? info.type : ""))});
  light.values.emplace_back(
      "leds", variant_ptr{g_variant_ref_sink(g_variant_new_int32(info.number_of_leds))});
  light.values.push_back(flag_value("enabled", info.enabled));
  light.values.push_back(flag_value("on", info.state));
  light.values.push_back(flag_value("day-night-sync", info.sync_day_night));
  light.values.push_back(flag_value("automatic-intensity", info.automatic_intensity));
  return light;
}

}  // namespace

// The span points into a static table and stays valid after the call.
std::span<const setting_reader> changing_light_settings() {
  return changing;
}

std::span<const setting_reader> constant_light_settings() {
  return constant;
}

// The extern declarations in the header give these const objects external linkage; without them
// they would be local to this source file.
const setting_reader day_setting = {"day", start_device<ts_get_day_async>,
                                    finish_flag<ts_get_day_finish>};
const setting_reader card_setting = {"card", start_card, finish_card};
const setting_reader ir_cut_filter_setting = {"ir-cut-filter",
                                              start_device<ts_get_ir_cut_filter_available_async>,
                                              finish_flag<ts_get_ir_cut_filter_available_finish>};

void start_inventory_read(GCancellable* cancellable, GAsyncReadyCallback callback,
                          gpointer user_data) {
  ts_get_light_info_async(cancellable, callback, user_data);
}

inventory_read finish_inventory_read(GAsyncResult* result) {
  // With these starting values, a finish that fails without writing its outputs leaves the loop
  // nothing to do and lights empty.
  TarselLightInfo* infos = nullptr;
  int count = 0;
  inventory_read outcome;
  outcome.status = finish_quietly(
      [&](GError** error) { return ts_get_light_info_finish(result, &infos, &count, error); });
  // A light that fails the checks is skipped without changing the status. The null test comes
  // first, as listed() builds a std::string from the identifier.
  for (int index = 0; index < count; ++index) {
    // Only a light the watch could call again by its identifier.
    if (infos[index].light_id != nullptr &&
        tarsel_validate_light_id(infos[index].light_id, nullptr) &&
        g_utf8_validate(infos[index].light_id, -1, nullptr))
      outcome.lights.push_back(listed(infos[index]));
  }
  // The lights hold copies of the identifiers and types, so the array can go.
  if (infos != nullptr) ts_get_light_info_free(infos, count);
  return outcome;
}

}  // namespace tarsel::internal
