// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "light_calls.hpp"

#include "harness/async_wait.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tarsel::reliability {
namespace {

// Release what a successful getter handed out.
void release_ranges(GList* ranges) {
  // GLib frees each element's data with ts_free_range_list_elem and then the list nodes. A null
  // pointer is GLib's empty list, so callers may pass whatever they hold after a failed call
  // without looking at the result first.
  g_list_free_full(ranges, ts_free_range_list_elem);
}

// Value is deduced from the getter's own type, so one template serves both int and gboolean
// outputs. The value read is dropped: only the result and the error go back, which is all that
// light_call::invoke can carry.
template <typename Value>
int read_into(int (*getter)(const char*, Value*, GError**), const char* light_id, GError** error) {
  // Value initialisation gives the getter a defined zero to write over, so nothing indeterminate
  // is around if the call fails before it stores anything.
  Value value{};
  return getter(light_id, &value, error);
}

// Overload for getters that take no light identifier. The number of arguments selects it: two
// here, three in the form above.
template <typename Value>
int read_into(int (*getter)(Value*, GError**), GError** error) {
  // The local only has to outlive the call; no test that goes through the tables sees what was
  // stored in it.
  Value value{};
  return getter(&value, error);
}

// The unnamed identifier keeps the signature that light_call::invoke requires, so device-wide
// calls and per-light calls can be run by the same loop.
int get_light_info(const char*, GError** error) {
  TarselLightInfo* infos = nullptr;
  int count = 0;
  const int result = ts_get_light_info(&infos, &count, error);
  // The array is released only after a result of 1, and with the count the same call stored, since
  // the free function needs both to know how many entries it has to clear.
  if (result == 1) ts_get_light_info_free(infos, count);
  return result;
}

// Unlike the array form above, the list needs no check of the result before it is released: it
// starts as null, which is an empty list to GLib.
int get_light_info_list(const char*, GError** error) {
  GList* infos = nullptr;
  const int result = ts_get_light_info_list(&infos, error);
  // The cast gives tarsel_light_info_free the untyped pointer signature that g_list_free_full
  // expects. It is called once per element, and the nodes are freed afterwards.
  g_list_free_full(infos, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
  return result;
}

int get_led_type(const char* light_id, GError** error) {
  char* type = nullptr;
  const int result = ts_get_led_type(light_id, &type, error);
  // g_free ignores null, so the string is released the same way whether or not the call produced
  // one.
  g_free(type);
  return result;
}

// read_into does not fit here, because the LED index and the kind of intensity stand on either
// side of the output pointer. The index is fixed at 0 and the kind at manual.
int get_individual_led_intensity(const char* light_id, GError** error) {
  int intensity = 0;
  return ts_get_individual_led_intensity(light_id, 0, &intensity, TARSEL_INTENSITY_MANUAL, error);
}

// The call hands out an array and its length through two outputs, so it needs a wrapper of its
// own. The length is not used here, as the array is one block that g_free releases whole.
int get_individual_led_intensities(const char* light_id, GError** error) {
  int* intensities = nullptr;
  int count = 0;
  const int result = ts_get_individual_led_intensities(light_id, &intensities, &count,
                                                       TARSEL_INTENSITY_AUTOMATIC, error);
  // Runs on success and failure alike; the pointer starts as null, which g_free accepts.
  g_free(intensities);
  return result;
}

// The 3 passed below is the number of elements in the array and has to change together with it,
// since the library gets only a pointer and cannot find the length itself.
int set_individual_led_intensities(const char* light_id, GError** error) {
  const int intensities[] = {10, 20, 30};
  return ts_set_individual_led_intensities(light_id, intensities, 3, TARSEL_INTENSITY_MANUAL,
                                           error);
}

// The getter is a template argument and not a function parameter, so that
// get_ranges<ts_get_valid_intensity> is itself a plain function with the signature of
// light_call::invoke. A lambda capturing the getter would not convert to that function pointer.
template <int (*getter)(const char*, GList**, GError**)>
int get_ranges(const char* light_id, GError** error) {
  GList* ranges = nullptr;
  const int result = getter(light_id, &ranges, error);
  // Released before the result is returned, whatever it is; an empty or untouched list costs
  // nothing.
  release_ranges(ranges);
  return result;
}

using enum service;

// clang-format off
constexpr std::array<light_call, 31> calls = {{
    {"ts_set_intensity", controller,
     [](const char* id, GError** e) { return ts_set_intensity(id, 50, e); }},
    {"ts_get_intensity", controller,
     [](const char* id, GError** e) { return read_into(ts_get_intensity, id, e); }},
    {"ts_set_manual_on", controller,
     [](const char* id, GError** e) { return ts_set_manual_on(id, TRUE, e); }},
    {"ts_set_enabled", controller,
     [](const char* id, GError** e) { return ts_set_enabled(id, TRUE, e); }},
    {"ts_get_enabled", controller,
     [](const char* id, GError** e) { return read_into(ts_get_enabled, id, e); }},
    {"ts_get_sync_day_night", controller,
     [](const char* id, GError** e) { return read_into(ts_get_sync_day_night, id, e); }},
    {"ts_get_manual_intensity", controller,
     [](const char* id, GError** e) { return read_into(ts_get_manual_intensity, id, e); }},
    {"ts_get_number_of_leds", controller,
     [](const char* id, GError** e) { return read_into(ts_get_number_of_leds, id, e); }},
    {"ts_set_automatic_intensity", controller,
     [](const char* id, GError** e) { return ts_set_automatic_intensity(id, TRUE, e); }},
    {"ts_get_automatic_intensity", controller,
     [](const char* id, GError** e) { return read_into(ts_get_automatic_intensity, id, e); }},
    {"ts_get_use_day_night", controller,
     [](const char* id, GError** e) { return read_into(ts_get_use_day_night, id, e); }},
    {"ts_set_enable_sync_day_night", controller,
     [](const char* id, GError** e) { return ts_set_enable_sync_day_night(id, FALSE, e); }},
    {"ts_get_enable_sync_day_night", controller,
     [](const char* id, GError** e) { return read_into(ts_get_enable_sync_day_night, id, e); }},
    {"ts_get_led_type", controller, get_led_type},
    {"ts_get_light_status", controller,
     [](const char* id, GError** e) { return read_into(ts_get_light_status, id, e); }},
    {"ts_set_individual_led_intensity", controller,
     [](const char* id, GError** e) {
       // LED index 1 is written while the single-LED getter reads index 0, so the pair of entries
       // does not check that a written value can be read back.
       return ts_set_individual_led_intensity(id, 1, 40, TARSEL_INTENSITY_AUTOMATIC, e);
     }},
    {"ts_get_individual_led_intensity", controller, get_individual_led_intensity},
    {"ts_set_individual_led_intensities", controller, set_individual_led_intensities},
    {"ts_get_individual_led_intensities", controller, get_individual_led_intensities},
    {"ts_change_angle_of_illumination", controller,
     [](const char* id, GError** e) { return ts_change_angle_of_illumination(id, 30, e); }},
    {"ts_get_current_angle_of_illumination", controller,
     [](const char* id, GError** e) {
       return read_into(ts_get_current_angle_of_illumination, id, e);
     }},
    {"ts_get_manual_angle_of_illumination", controller,
     [](const char* id, GError** e) {
       return read_into(ts_get_manual_angle_of_illumination, id, e);
     }},
    {"ts_get_automatic_angle_of_illumination", controller,
     [](const char* id, GError** e) {
       return read_into(ts_get_automatic_angle_of_illumination, id, e);
     }},
    {"ts_set_power_intensity", controller,
     [](const char* id, GError** e) { return ts_set_power_intensity(id, 0.5, e); }},
    {"ts_get_valid_angle_of_views", controller, get_ranges<ts_get_valid_angle_of_views>},
    {"ts_get_valid_intensity", controller, get_ranges<ts_get_valid_intensity>},
    {"ts_activate_light", logic,
     [](const char* id, GError** e) { return ts_activate_light(id, TRUE, e); }},
    {"ts_set_manual_intensity", logic,
     [](const char* id, GError** e) { return ts_set_manual_intensity(id, 60, e); }},
    {"ts_set_automatic_angle_of_illumination", logic,
     [](const char* id, GError** e) { return ts_set_automatic_angle_of_illumination(id, TRUE, e); }},
    {"ts_set_manual_angle_of_illumination", logic,
     [](const char* id, GError** e) { return ts_set_manual_angle_of_illumination(id, 25, e); }},
    {"ts_set_sync_day_night", logic,
     [](const char* id, GError** e) { return ts_set_sync_day_night(id, TRUE, e); }},
}};

// The array size must equal the number of entries. With too many the code does not compile, but
// with too few it does, and the remaining entries hold a null name and a null invoke that a loop
// over the table would call. The same holds for the other three tables.
constexpr std::array<light_call, 5> device_calls = {{
    {"ts_get_day", controller,
     [](const char*, GError** e) { return read_into<gboolean>(ts_get_day, e); }},
    {"ts_get_ir_cut_filter_available", controller,
     [](const char*, GError** e) { return read_into<gboolean>(ts_get_ir_cut_filter_available, e); }},
    {"ts_get_number_of_lights", controller,
     [](const char*, GError** e) { return read_into<int>(ts_get_number_of_lights, e); }},
    {"ts_get_light_info", controller, get_light_info},
    {"ts_get_light_info_list", controller, get_light_info_list},
}};

using test::via_async;
// Expands to two template arguments, so PAIR(ts_get_day) becomes ts_get_day_async,
// ts_get_day_finish. Naming the function once keeps a start function from being paired with
// another call's finish function. The macro is undefined again after the last table.
#define PAIR(name) name##_async, name##_finish

// Both functions are template arguments, so each instantiation is a plain function that fits
// light_call::invoke. Value cannot be deduced from them and is spelled out in the table:
// read_async<PAIR(ts_get_intensity), int> reads into an int.
template <auto async, auto finish, typename Value>
int read_async(const char* light_id, GError** error) {
  Value value{};
  return via_async<async, finish>(light_id, &value, error);
}

// Counterpart of read_async for device-wide functions. The identifier is accepted for the common
// signature but not handed to via_async, because these functions have no parameter for it.
template <auto async, auto finish, typename Value>
int read_device_async(const char*, GError** error) {
  Value value{};
  return via_async<async, finish>(&value, error);
}

// Asynchronous twin of get_ranges, with the start and finish functions in place of the single
// getter.
template <auto async, auto finish>
int get_ranges_async(const char* light_id, GError** error) {
  GList* ranges = nullptr;
  const int result = via_async<async, finish>(light_id, &ranges, error);
  // The list belongs to this function once via_async has returned, and is released on failure too,
  // when it may still be null.
  release_ranges(ranges);
  return result;
}

// The same calls through the asynchronous forms, with the same arguments.
constexpr std::array<light_call, 31> async_calls = {{
    {"ts_set_intensity_async", controller,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_intensity)>(id, 50, e); }},
    {"ts_get_intensity_async", controller, read_async<PAIR(ts_get_intensity), int>},
    {"ts_set_manual_on_async", controller,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_manual_on)>(id, TRUE, e); }},
    {"ts_set_enabled_async", controller,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_enabled)>(id, TRUE, e); }},
    {"ts_get_enabled_async", controller, read_async<PAIR(ts_get_enabled), gboolean>},
    {"ts_get_sync_day_night_async", controller, read_async<PAIR(ts_get_sync_day_night), gboolean>},
    {"ts_get_manual_intensity_async", controller, read_async<PAIR(ts_get_manual_intensity), int>},
    {"ts_get_number_of_leds_async", controller, read_async<PAIR(ts_get_number_of_leds), int>},
    {"ts_set_automatic_intensity_async", controller,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_set_automatic_intensity)>(id, TRUE, e);
     }},
    {"ts_get_automatic_intensity_async", controller,
     read_async<PAIR(ts_get_automatic_intensity), gboolean>},
    {"ts_get_use_day_night_async", controller, read_async<PAIR(ts_get_use_day_night), gboolean>},
    {"ts_set_enable_sync_day_night_async", controller,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_set_enable_sync_day_night)>(id, FALSE, e);
     }},
    {"ts_get_enable_sync_day_night_async", controller,
     read_async<PAIR(ts_get_enable_sync_day_night), gboolean>},
    {"ts_get_led_type_async", controller,
     [](const char* id, GError** e) {
       // Must start as null: g_free below runs even when the call failed and stored no string.
       char* type = nullptr;
       const int result = via_async<PAIR(ts_get_led_type)>(id, &type, e);
       g_free(type);
       return result;
     }},
    {"ts_get_light_status_async", controller, read_async<PAIR(ts_get_light_status), gboolean>},
    {"ts_set_individual_led_intensity_async", controller,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_set_individual_led_intensity)>(id, 1, 40,
                                                               TARSEL_INTENSITY_AUTOMATIC, e);
     }},
    {"ts_get_individual_led_intensity_async", controller,
     [](const char* id, GError** e) {
       int intensity = 0;
       // The output pointer comes last here, after the kind of intensity, whereas the synchronous
       // function takes it before the kind. The order of arguments cannot be copied from one table
       // to the other.
       return via_async<PAIR(ts_get_individual_led_intensity)>(id, 0, TARSEL_INTENSITY_MANUAL,
                                                               &intensity, e);
     }},
    {"ts_set_individual_led_intensities_async", controller,
     [](const char* id, GError** e) {
       // A local array is enough, because via_async runs the call to its end before it returns.
       const int intensities[] = {10, 20, 30};
       // The cast turns the array into a pointer before via_async deduces its argument types, so a
       // pointer type is deduced and not an array of three. The length travels only as the
       // separate 3.
       return via_async<PAIR(ts_set_individual_led_intensities)>(
           id, static_cast<const int*>(intensities), 3, TARSEL_INTENSITY_MANUAL, e);
     }},
    {"ts_get_individual_led_intensities_async", controller,
     [](const char* id, GError** e) {
       int* intensities = nullptr;
       int count = 0;
       // Inputs first, then both outputs: the kind of intensity precedes the array and count
       // pointers, while the synchronous function takes it after them.
       const int result = via_async<PAIR(ts_get_individual_led_intensities)>(
           id, TARSEL_INTENSITY_AUTOMATIC, &intensities, &count, e);
       g_free(intensities);
       return result;
     }},
    {"ts_change_angle_of_illumination_async", controller,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_change_angle_of_illumination)>(id, 30, e);
     }},
    {"ts_get_current_angle_of_illumination_async", controller,
     read_async<PAIR(ts_get_current_angle_of_illumination), int>},
    {"ts_get_manual_angle_of_illumination_async", controller,
     read_async<PAIR(ts_get_manual_angle_of_illumination), int>},
    {"ts_get_automatic_angle_of_illumination_async", controller,
     read_async<PAIR(ts_get_automatic_angle_of_illumination), gboolean>},
    {"ts_set_power_intensity_async", controller,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_power_intensity)>(id, 0.5, e); }},
    {"ts_get_valid_angle_of_views_async", controller,
     get_ranges_async<PAIR(ts_get_valid_angle_of_views)>},
    {"ts_get_valid_intensity_async", controller, get_ranges_async<PAIR(ts_get_valid_intensity)>},
    {"ts_activate_light_async", logic,
     [](const char* id, GError** e) { return via_async<PAIR(ts_activate_light)>(id, TRUE, e); }},
    {"ts_set_manual_intensity_async", logic,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_manual_intensity)>(id, 60, e); }},
    {"ts_set_automatic_angle_of_illumination_async", logic,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_set_automatic_angle_of_illumination)>(id, TRUE, e);
     }},
    {"ts_set_manual_angle_of_illumination_async", logic,
     [](const char* id, GError** e) {
       return via_async<PAIR(ts_set_manual_angle_of_illumination)>(id, 25, e);
     }},
    {"ts_set_sync_day_night_async", logic,
     [](const char* id, GError** e) { return via_async<PAIR(ts_set_sync_day_night)>(id, TRUE, e); }},
}};

// Entries keep the order of device_calls, so a call added there belongs at the same position here.
constexpr std::array<light_call, 5> async_device_calls = {{
    {"ts_get_day_async", controller, read_device_async<PAIR(ts_get_day), gboolean>},
    {"ts_get_ir_cut_filter_available_async", controller,
     read_device_async<PAIR(ts_get_ir_cut_filter_available), gboolean>},
    {"ts_get_number_of_lights_async", controller,
     read_device_async<PAIR(ts_get_number_of_lights), int>},
    {"ts_get_light_info_async", controller,
     [](const char*, GError** e) {
       TarselLightInfo* infos = nullptr;
       int count = 0;
       const int result = via_async<PAIR(ts_get_light_info)>(&infos, &count, e);
       // As in the synchronous wrapper, the array and count are used only when the result says
       // they were filled in.
       if (result == 1) ts_get_light_info_free(infos, count);
       return result;
     }},
    {"ts_get_light_info_list_async", controller,
     [](const char*, GError** e) {
       GList* infos = nullptr;
       const int result = via_async<PAIR(ts_get_light_info_list)>(&infos, e);
       g_list_free_full(infos, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
       return result;
     }},
}};
#undef PAIR
// clang-format on

}  // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run and
// callers may keep it without copying the entries.
std::span<const light_call> every_light_call() {
  return calls;
}

std::span<const light_call> every_device_call() {
  return device_calls;
}

std::span<const light_call> every_async_light_call() {
  return async_calls;
}

// Kept apart from the per-light tables because a test that feeds identifiers gains nothing from
// calls that ignore them.
std::span<const light_call> every_async_device_call() {
  return async_device_calls;
}

// Builds the path from the number part that the library's own validation reports. For an
// identifier whose number part is "3" the result is "/com/nofa/Corvane/led/3", the form under
// which script_light registers its answers.
std::string light_object_path(const char* light_id) {
  const char* number_part = nullptr;
  // An identifier the validation rejects gives an empty string, which no valid object path can be,
  // so callers can tell the two apart.
  if (!tarsel_validate_light_id(light_id, &number_part)) return {};
  return std::string{"/com/nofa/Corvane/led/"} + number_part;
}

// Null is accepted so that a failure message can be built without a check, including for a call
// that failed but set no error.
std::string describe(const GError* error) {
  if (error == nullptr) return "no error";
  return std::string{g_quark_to_string(error->domain)} + " " + std::to_string(error->code) + ": " +
         error->message;
}

// Goes through the two synchronous tables, 36 calls in all; the asynchronous ones are left to
// their callers. It needs a service that answers for light 3, which script_device sets up when its
// light count is at least 4.
void expect_every_call_succeeds(const char* situation) {
  for (const auto& family : {every_light_call(), every_device_call()})
    for (const light_call& each : family) {
      // A fresh null pointer for each call, because GLib requires an error location to be empty
      // when a function sets an error in it.
      GError* raw_error = nullptr;
      const int result = each.invoke("led3", &raw_error);
      // Takes ownership before the check, so the error is freed at the end of each round whether
      // or not the expectation holds.
      const error_ptr error{raw_error};
      // An expectation and not an assertion, so one failing call is reported by name and the
      // remaining ones are still made.
      EXPECT_EQ(result, 1) << each.name << " " << situation << ": " << describe(error.get());
    }
}

}  // namespace tarsel::reliability
