// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Compiled, never run, in every language mode and with and without
// exceptions: every form of every call must instantiate cleanly, and the
// types keep the properties their users rely on.
#include "tarsel.hpp"
#include "tarsel.hpp"  // include guard

#include <type_traits>

namespace {

using namespace tarsel;

static_assert(std::is_base_of_v<std::system_error, error>);
// A copy constructor that throws while an exception is being thrown ends the program in
// std::terminate.
static_assert(std::is_nothrow_copy_constructible_v<error>, "exceptions copy without throwing");
static_assert(!std::is_copy_constructible_v<pending_call>, "one handle owns its reference");
// A std::vector of these handles must move them when it grows, and it keeps its contents intact on
// failure only if that move cannot throw.
static_assert(std::is_nothrow_move_constructible_v<pending_call>);
static_assert(!std::is_copy_constructible_v<detail::output<std::string>>,
              "an owner of C memory is never copied (it would free twice)");
// This is checked apart from the string case because each instantiation of the template could have
// copy operations of its own.
static_assert(!std::is_copy_constructible_v<detail::output<std::vector<light_info>>>);
// decltype does not evaluate its operand, so no light is made and no call is sent. is_same pins
// the exact type: a reference, a const or a bare int would fail.
static_assert(std::is_same_v<decltype(light{"led0"}.intensity(std::nothrow)), result<int>>);
static_assert(std::is_same_v<decltype(lights(std::nothrow)), result<std::vector<light_info>>>);
static_assert(std::is_same_v<decltype(light{"led0"}.valid_angles(std::nothrow)), result<range>>);
static_assert(std::is_error_code_enum_v<errc>);
// Being inside a static_assert, this also requires the constructor and has() to be usable in
// constant expressions.
static_assert(capability_set{TARSEL_CAP_INTENSITY}.has(capability::intensity));
// The counterpart of the line above: a has() that answered true to everything would pass that one
// and fail here.
static_assert(!capability_set{TARSEL_CAP_INTENSITY}.has(capability::sync_day_night));
static_assert(sizeof(tarsel::v1::light) == sizeof(tarsel::light), "inline namespace v1");
static_assert(!std::is_copy_constructible_v<watch> && !std::is_copy_assignable_v<watch>,
              "a watch is stopped once, by its one owner");
// Move assignment is checked as well as construction, since non_throwing() below moves one watch
// into another that is already in use.
static_assert(std::is_nothrow_move_constructible_v<watch> &&
              std::is_nothrow_move_assignable_v<watch>);

// One callback for every asynchronous form. The call operator is a template, so a single object
// takes result<int>, result<bool>, result<void> and the rest without a lambda for each type.
struct any_result {
  // Taking the outcome by value requires each result type to be constructible into a parameter.
  // The body asks has_value() and not the value, because a result<void> has none to read. The
  // operator is const since f below is a const object.
  template <typename T>
  void operator()(result<T> outcome) const {
    (void)outcome.has_value();
  }
};

// Every non-throwing blocking form and every callback form.
[[maybe_unused]] void non_throwing(const light& led) {
  const std::vector<int> values{1, 2};
  // The comma operator strings the calls together, and the (void) casts keep discarded results
  // from raising unused or nodiscard warnings. capabilities() is the one call in this list without
  // std::nothrow; parity_test.cpp stores what it returns in a result<capability_set>.
  const auto type = intensity_type::manual;
  (void)led.intensity(std::nothrow), (void)led.set_intensity(1, std::nothrow);
  (void)led.set_manual_on(true, std::nothrow), (void)led.enabled(std::nothrow);
  (void)led.set_enabled(true, std::nothrow), (void)led.sync_day_night(std::nothrow);
  (void)led.set_sync_day_night(true, std::nothrow), (void)led.manual_intensity(std::nothrow);
  (void)led.set_manual_intensity(1, std::nothrow), (void)led.number_of_leds(std::nothrow);
  (void)led.automatic_intensity(std::nothrow),
      (void)led.set_automatic_intensity(true, std::nothrow);
  (void)led.use_day_night(std::nothrow), (void)led.enable_sync_day_night(std::nothrow);
  (void)led.set_enable_sync_day_night(true, std::nothrow), (void)led.led_type(std::nothrow);
  (void)led.status(std::nothrow), (void)led.led_intensity(0, type, std::nothrow);
  (void)led.set_led_intensity(0, 1, type, std::nothrow),
      (void)led.led_intensities(type, std::nothrow);
  (void)led.set_led_intensities(values, type, std::nothrow), (void)led.angle(std::nothrow);
  (void)led.set_angle(1, std::nothrow), (void)led.manual_angle(std::nothrow);
  (void)led.set_manual_angle(1, std::nothrow), (void)led.automatic_angle(std::nothrow);
  (void)led.set_automatic_angle(true, std::nothrow),
      (void)led.set_power_intensity(0.5, std::nothrow);
  (void)led.valid_intensities(std::nothrow), (void)led.valid_angles(std::nothrow);
  (void)led.activate(true, std::nothrow);
  (void)lights(std::nothrow), (void)number_of_lights(std::nothrow);
  (void)ir_cut_filter_available(std::nothrow), (void)is_day(std::nothrow), (void)capabilities();

  const any_result f;
  // Collecting the returned handles in an array of pending_call makes each start prove its return
  // type. Since pending_call cannot be copied, the elements are built from the temporaries the
  // starts return.
  pending_call calls[] = {led.intensity_async(f),
                          led.set_intensity_async(1, f),
                          led.set_manual_on_async(true, f),
                          led.enabled_async(f),
                          led.set_enabled_async(true, f),
                          led.sync_day_night_async(f),
                          led.set_sync_day_night_async(true, f),
                          led.manual_intensity_async(f),
                          led.set_manual_intensity_async(1, f),
                          led.number_of_leds_async(f),
                          led.automatic_intensity_async(f),
                          led.set_automatic_intensity_async(true, f),
                          led.use_day_night_async(f),
                          led.enable_sync_day_night_async(f),
                          led.set_enable_sync_day_night_async(true, f),
                          led.led_type_async(f),
                          led.status_async(f),
                          led.led_intensity_async(0, type, f),
                          led.set_led_intensity_async(0, 1, type, f),
                          led.led_intensities_async(type, f),
                          led.set_led_intensities_async(values, type, f),
                          led.angle_async(f),
                          led.set_angle_async(1, f),
                          led.manual_angle_async(f),
                          led.set_manual_angle_async(1, f),
                          led.automatic_angle_async(f),
                          led.set_automatic_angle_async(true, f),
                          led.set_power_intensity_async(0.5, f),
                          led.valid_intensities_async(f),
                          led.valid_angles_async(f),
                          led.activate_async(true, f),
                          lights_async(f),
                          number_of_lights_async(f),
                          ir_cut_filter_available_async(f),
                          is_day_async(f),
                          capabilities_async(f)};
  // Cancelling leaves the handle itself in place: main_loop_test.cpp calls cancel() and then still
  // returns the same handle.
  calls[0].cancel();

  // Each member of the event is read once, so renaming or removing one breaks this build. The
  // lambda takes the event by const reference, while the second watch in throwing() takes it by
  // value; both kinds of callback must be accepted.
  const auto on_event = [](const watch_event& event) {
    (void)event.kind, (void)event.light_id, (void)event.setting, (void)event.value;
    (void)event.previous, (void)event.sequence, (void)event.time, (void)event.initial;
  };
  // The all_lights tag stands in the place of the identifier list, and no interval is given, so
  // this form must compile without one.
  result<watch> of_all = watch::create(all_lights, on_event, std::nothrow);
  // The braced list of literals must convert to the identifier parameter. The interval is in
  // seconds here and in milliseconds in throwing(), so both units have to convert to the
  // parameter's type.
  result<watch> of_some =
      watch::create({"led0", "led1"}, std::chrono::seconds{1}, on_event, std::nothrow);
  watch moved = std::move(*of_some);
  // By now moved already holds the watch taken from of_some, so this instantiates assignment onto
  // a watch in use and not just onto an empty one.
  moved = std::move(*of_all);
  (void)static_cast<bool>(moved);
}

#if __cplusplus >= 202002L
// A coroutine type that does nothing, enough to instantiate every awaiter.
struct task {
  struct promise_type {
    // The task gets no handle to the frame, so nothing outside can resume or destroy the coroutine
    // through it.
    task get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Not suspending at the end lets the frame destroy itself when the body finishes, which is
    // needed because task keeps no handle. The task in main_loop_test.cpp suspends here instead,
    // since it asks done() and destroys the frame itself.
    std::suspend_never final_suspend() noexcept { return {}; }
    // The coroutines below run off their end without a co_return value, and that requires
    // return_void().
    void return_void() noexcept {}
    // An exception leaving a coroutine body would arrive here, and the coroutine would then go on
    // to final_suspend().
    void unhandled_exception() noexcept {}
  };
};

// The light is taken by value because parameters are copied or moved into the coroutine frame. A
// reference could outlive the caller's object once the first co_await suspends.
[[maybe_unused]] task awaiting_results(light led) {
  const std::vector<int> values{1, 2};
  // The automatic type is used here and the manual one in the other functions, so both enumerators
  // are compiled.
  const auto type = intensity_type::automatic;
  // With std::nothrow the awaited expression is a result and not a bare value. These two types are
  // written out, one for a getter and one for a setter; the awaits below just discard theirs.
  result<int> value = co_await led.intensity_async(std::nothrow);
  result<void> done = co_await led.set_intensity_async(1, std::nothrow);
  (void)value, (void)done;
  (void)co_await led.set_manual_on_async(true, std::nothrow);
  (void)co_await led.enabled_async(std::nothrow);
  (void)co_await led.set_enabled_async(true, std::nothrow);
  (void)co_await led.sync_day_night_async(std::nothrow);
  (void)co_await led.set_sync_day_night_async(true, std::nothrow);
  (void)co_await led.manual_intensity_async(std::nothrow);
  (void)co_await led.set_manual_intensity_async(1, std::nothrow);
  (void)co_await led.number_of_leds_async(std::nothrow);
  (void)co_await led.automatic_intensity_async(std::nothrow);
  (void)co_await led.set_automatic_intensity_async(true, std::nothrow);
  (void)co_await led.use_day_night_async(std::nothrow);
  (void)co_await led.enable_sync_day_night_async(std::nothrow);
  (void)co_await led.set_enable_sync_day_night_async(true, std::nothrow);
  (void)co_await led.led_type_async(std::nothrow);
  (void)co_await led.status_async(std::nothrow);
  (void)co_await led.led_intensity_async(0, type, std::nothrow);
  (void)co_await led.set_led_intensity_async(0, 1, type, std::nothrow);
  (void)co_await led.led_intensities_async(type, std::nothrow);
  (void)co_await led.set_led_intensities_async(values, type, std::nothrow);
  (void)co_await led.angle_async(std::nothrow);
  (void)co_await led.set_angle_async(1, std::nothrow);
  (void)co_await led.manual_angle_async(std::nothrow);
  (void)co_await led.set_manual_angle_async(1, std::nothrow);
  (void)co_await led.automatic_angle_async(std::nothrow);
  (void)co_await led.set_automatic_angle_async(true, std::nothrow);
  (void)co_await led.set_power_intensity_async(0.5, std::nothrow);
  (void)co_await led.valid_intensities_async(std::nothrow);
  (void)co_await led.valid_angles_async(std::nothrow);
  (void)co_await led.activate_async(true, std::nothrow);
  (void)co_await lights_async(std::nothrow);
  (void)co_await number_of_lights_async(std::nothrow);
  (void)co_await ir_cut_filter_available_async(std::nothrow);
  (void)co_await is_day_async(std::nothrow);
  (void)co_await capabilities_async(std::nothrow);
}
#endif

#if defined(__cpp_exceptions)
// The compiler defines __cpp_exceptions when exceptions are on, so builds without them skip the
// forms that throw, here and in awaiting_values().
[[maybe_unused]] void throwing(const light& led) {
  const std::vector<int> values{1, 2};
  const auto type = intensity_type::manual;
  // Adding the returned values needs plain numbers: a result<int> that had to be unwrapped first
  // would not compile in this sum.
  int sum = led.intensity() + led.manual_intensity() + led.number_of_leds() + led.angle() +
            led.manual_angle() + led.led_intensity(0, type) + number_of_lights();
  bool all = led.enabled() && led.sync_day_night() && led.automatic_intensity() &&
             led.use_day_night() && led.enable_sync_day_night() && led.status() &&
             led.automatic_angle() && ir_cut_filter_available() && is_day();
  // The sums and flags read above feed the setters, so the getters' values are used and no casts
  // are needed for them.
  led.set_intensity(sum), led.set_manual_on(all), led.set_enabled(all);
  led.set_sync_day_night(all), led.set_manual_intensity(1), led.set_automatic_intensity(all);
  led.set_enable_sync_day_night(all), led.set_led_intensity(0, 1, type);
  led.set_led_intensities(values, type), led.set_angle(1), led.set_manual_angle(1);
  led.set_automatic_angle(all), led.set_power_intensity(0.5), led.activate(all);
  const std::string type_name = led.led_type();
  const std::vector<int> levels = led.led_intensities(type);
  const range ranges[] = {led.valid_intensities(), led.valid_angles()};
  const std::vector<light_info> inventory = lights();
  (void)type_name, (void)levels, (void)ranges, (void)inventory;
  // Identifiers are given as a named vector of strings here, where non_throwing() passes a braced
  // list of literals.
  const std::vector<std::string> ids{"led0"};
  // The constructor is the throwing counterpart of watch::create(): it has no result to return, so
  // a failure can reach the caller just as an exception.
  const watch of_all{all_lights, [](const watch_event&) {}};
  const watch of_some{ids, std::chrono::milliseconds{500}, [](watch_event) {}};
  // The handler holds what a user would write: comparing the code with an errc directly, then
  // reading the domain and the text.
  try {
    led.set_intensity(1);
  } catch (const error& e) {
    (void)(e.code() == errc::invalid_light_id), (void)e.domain(), (void)e.what();
  }
}

#if __cplusplus >= 202002L
// Without std::nothrow each co_await yields the value itself, so a failure has to come out of the
// await as an exception.
[[maybe_unused]] task awaiting_values(light led) {
  const std::vector<int> values{1, 2};
  const auto type = intensity_type::manual;
  // Several awaits share one expression, so the values already fetched have to be kept in the
  // frame while a later operand suspends.
  int sum = co_await led.intensity_async() + co_await led.manual_intensity_async() +
            co_await led.number_of_leds_async() + co_await led.angle_async() +
            co_await led.manual_angle_async() + co_await led.led_intensity_async(0, type) +
            co_await number_of_lights_async();
  // The operators short-circuit, so an await on the right is reached only if everything to its
  // left was true.
  bool all = co_await led.enabled_async() && co_await led.sync_day_night_async() &&
             co_await led.automatic_intensity_async() && co_await led.use_day_night_async() &&
             co_await led.enable_sync_day_night_async() && co_await led.status_async() &&
             co_await led.automatic_angle_async() && co_await ir_cut_filter_available_async() &&
             co_await is_day_async();
  co_await led.set_intensity_async(sum);
  co_await led.set_manual_on_async(all);
  co_await led.set_enabled_async(all);
  co_await led.set_sync_day_night_async(all);
  co_await led.set_manual_intensity_async(1);
  co_await led.set_automatic_intensity_async(all);
  co_await led.set_enable_sync_day_night_async(all);
  co_await led.set_led_intensity_async(0, 1, type);
  co_await led.set_led_intensities_async(values, type);
  co_await led.set_angle_async(1);
  co_await led.set_manual_angle_async(1);
  co_await led.set_automatic_angle_async(all);
  co_await led.set_power_intensity_async(0.5);
  co_await led.activate_async(all);
  // Stored in plain types, these values check what each await yields without std::nothrow. The
  // capability set appears here although throwing() has no call for it.
  const std::string type_name = co_await led.led_type_async();
  const std::vector<int> levels = co_await led.led_intensities_async(type);
  const range intensities = co_await led.valid_intensities_async();
  const range angles = co_await led.valid_angles_async();
  const std::vector<light_info> inventory = co_await lights_async();
  const capability_set features = co_await capabilities_async();
  (void)type_name, (void)levels, (void)intensities, (void)angles, (void)inventory, (void)features;
}
#endif
#endif

}  // namespace
