// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The watch against the simulator's built-in device (light 0: IR, 8 LEDs,
// intensity 0..100, angle 10..60; light 1: white, 4 LEDs, 0..255, no angle),
// which signals its property changes. A change that comes with a signal is
// watched at an interval of an hour, so that only the signal can bring it;
// one that comes with none at a short interval.
#include "sim_environment.hpp"
#include "tarsel.h"
#include "watch/recorded_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace tarsel::test {
namespace {

using tarsel::sim::testing::sim_environment;

constexpr int hour_ms = 3600000;
constexpr int short_interval_ms = 200;

// "[v, v, ...]", `count` times.
std::string repeated(const std::string& value, int count) {
  std::string list = "[" + value;
  for (int i = 1; i < count; ++i) list += ", " + value;
  return list + "]";
}

event_list light_initial_state(const std::string& light, const std::string& intensity,
                               const std::string& type, int leds, bool zoom) {
  event_list state{
      light_added(light),
      changed(light, "enabled", "true", ""),
      changed(light, "on", "false", ""),
      changed(light, "intensity", intensity, ""),
      changed(light, "manual-intensity", intensity, ""),
      changed(light, "automatic-intensity", "false", ""),
      changed(light, "day-night-sync", "false", ""),
      changed(light, "day-night-sync-enabled", "true", ""),
      changed(light, "uses-day-night", "false", ""),
      changed(light, "manual-led-intensities", repeated(intensity, leds), ""),
      changed(light, "automatic-led-intensities", repeated(intensity, leds), ""),
      changed(light, "type", type, ""),
      changed(light, "leds", std::to_string(leds), ""),
      changed(light, "valid-intensity", "(0, " + intensity + ")", ""),
  };
  if (zoom) {
    for (const seen_event& angle :
         {changed(light, "angle", "10", ""), changed(light, "manual-angle", "10", ""),
          changed(light, "automatic-angle", "false", ""),
          changed(light, "valid-angle", "(10, 60)", "")})
      state.push_back(angle);
  }
  return state;
}

event_list device_initial_state() {
  return {changed("", "day", "true", ""), changed("", "ir-cut-filter", "true", ""),
          changed("", "card", "true", ""), changed("", "power", "true", "")};
}

event_list initial_state() {
  event_list state = device_initial_state();
  for (const event_list& light : {light_initial_state("led0", "100", "'IR'", 8, true),
                                  light_initial_state("led1", "255", "'white'", 4, false)})
    state.insert(state.end(), light.begin(), light.end());
  return state;
}

class WatchOfTheSimulator : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_environment::bus().reset()); }

  static void run_initial_round(recorded_watch& watch) {
    ASSERT_TRUE(watch.made());
    ASSERT_TRUE(watch.run_until(has_at_least(initial_state().size())))
        << ::testing::PrintToString(watch.events());
  }
};

std::size_t index_of(const event_list& events, const seen_event& wanted) {
  return static_cast<std::size_t>(
      std::find_if(events.begin(), events.end(),
                   [&](const seen_event& each) { return each.same_change(wanted); }) -
      events.begin());
}

// The device first, then each light's appearance before its settings; every
// event of the round initial, none with a value before, numbered from 1.
TEST_F(WatchOfTheSimulator, FirstRoundGivesTheWholeState) {
  recorded_watch watch{nullptr, hour_ms};
  run_initial_round(watch);
  watch.drain();
  const event_list& events = watch.events();
  EXPECT_TRUE(same_changes(events, initial_state()));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().sequence, 1u);
  EXPECT_TRUE(numbered_in_sequence(events));
  for (const seen_event& event : events) EXPECT_TRUE(event.initial);
  const std::size_t first_light = index_of(events, light_added("led0"));
  for (const seen_event& device : device_initial_state())
    EXPECT_LT(index_of(events, device), first_light);
  for (const char* light : {"led0", "led1"}) {
    const std::size_t added = index_of(events, light_added(light));
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].light != light || i == added) continue;
      EXPECT_GT(i, added) << events[i].setting;
    }
  }
}

struct change_case {
  std::string name;
  int interval_ms;
  std::function<bool()> change;
  event_list events;
  // The change leaves it night: the day that marks the end is daylight then.
  bool night_after = false;
  // What the end's day or night changes besides.
  event_list day_or_night_effects = {};
};

void PrintTo(const change_case& change, std::ostream* out) {
  *out << change.name;
}

bool done(int result) {
  return result == 1;
}

const change_case change_cases[] = {
    // Signalled: a property of the light or of the root changes.
    {"ManualIntensityThroughTheLogicService",
     hour_ms,
     [] { return done(ts_set_manual_intensity("led0", 40, nullptr)); },
     {changed("led0", "manual-intensity", "40", "100"), changed("led0", "intensity", "40", "100")}},
    {"AutomaticIntensity",
     hour_ms,
     [] { return done(ts_set_automatic_intensity("led0", TRUE, nullptr)); },
     {changed("led0", "automatic-intensity", "true", "false"),
      changed("led0", "intensity", "0", "100")},
     false,
     {changed("led0", "intensity", "100", "0")}},
    {"Night",
     hour_ms,
     [] { return sim_environment::bus().set_day(false); },
     {changed("", "day", "false", "true")},
     true},
    {"DayNightSync",
     hour_ms,
     [] { return done(ts_set_sync_day_night("led0", TRUE, nullptr)); },
     {changed("led0", "day-night-sync", "true", "false"),
      changed("led0", "uses-day-night", "true", "false")}},
    {"ManualAngleThroughTheLogicService",
     hour_ms,
     [] { return done(ts_set_manual_angle_of_illumination("led0", 30, nullptr)); },
     {changed("led0", "manual-angle", "30", "10"), changed("led0", "angle", "30", "10")}},
    {"AutomaticAngle",
     hour_ms,
     [] { return done(ts_set_automatic_angle_of_illumination("led0", TRUE, nullptr)); },
     {changed("led0", "automatic-angle", "true", "false"), changed("led0", "angle", "60", "10")}},
    {"CardRemoved",
     hour_ms,
     [] { return sim_environment::bus().set_card_fitted(false); },
     {changed("", "card", "false", "true"), light_removed("led0"), light_removed("led1")}},
    // Not signalled: what only a method reads.
    {"Intensity",
     short_interval_ms,
     [] { return done(ts_set_intensity("led0", 50, nullptr)); },
     {changed("led0", "intensity", "50", "100")}},
    {"Enabled",
     short_interval_ms,
     [] { return done(ts_set_enabled("led1", FALSE, nullptr)); },
     {changed("led1", "enabled", "false", "true")}},
    {"On",
     short_interval_ms,
     [] { return done(ts_set_manual_on("led0", TRUE, nullptr)); },
     {changed("led0", "on", "true", "false")}},
    {"ManualLedIntensities",
     short_interval_ms,
     [] {
       const int intensities[] = {1, 2, 3, 4};
       return done(ts_set_individual_led_intensities("led1", intensities, 4,
                                                     TARSEL_INTENSITY_MANUAL, nullptr));
     },
     {changed("led1", "manual-led-intensities", "[1, 2, 3, 4]", "[255, 255, 255, 255]")}},
    {"Angle",
     short_interval_ms,
     [] { return done(ts_change_angle_of_illumination("led0", 30, nullptr)); },
     {changed("led0", "angle", "30", "10")}},
};

class WatchedChange : public WatchOfTheSimulator,
                      public ::testing::WithParamInterface<change_case> {};

// Each change once, with its values, and nothing else: a day or night that
// comes after it makes a whole round, which would repeat a change reported
// twice or show one reported too soon.
TEST_P(WatchedChange, ArrivesOnceWithItsValues) {
  const change_case& change = GetParam();
  recorded_watch watch{nullptr, change.interval_ms};
  run_initial_round(watch);
  const std::size_t from = watch.events().size();
  ASSERT_TRUE(change.change());
  ASSERT_TRUE(watch.run_until(has_all(change.events, from)))
      << ::testing::PrintToString(watch.events_from(from));

  const bool day = change.night_after;
  event_list at_the_end = change.day_or_night_effects;
  at_the_end.push_back(changed("", "day", day ? "true" : "false", day ? "false" : "true"));
  ASSERT_TRUE(sim_environment::bus().set_day(day));
  ASSERT_TRUE(watch.run_until(has_all(at_the_end, from)))
      << ::testing::PrintToString(watch.events_from(from));
  watch.drain();

  event_list wanted = change.events;
  wanted.insert(wanted.end(), at_the_end.begin(), at_the_end.end());
  const event_list seen = watch.events_from(from);
  EXPECT_TRUE(same_changes(seen, wanted));
  for (const seen_event& event : seen) EXPECT_FALSE(event.initial);
  EXPECT_TRUE(numbered_in_sequence(watch.events()));
}

INSTANTIATE_TEST_SUITE_P(, WatchedChange, ::testing::ValuesIn(change_cases),
                         [](const auto& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace tarsel::test
