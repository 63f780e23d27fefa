// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// PropertiesChanged as hints to read: only the service's owner's count, and
// a flood of them for one light coalesces into a few reads, which cost the
// caller no memory while they last.
#include "harness/fake_service.hpp"
#include "harness/signal_flood.hpp"
#include "harness/test_bus.hpp"
#include "watch/watched_fake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tarsel::test {
namespace {

using namespace std::chrono_literals;

// Only signals can bring a change within the test.
constexpr int hour_ms = 3600000;
constexpr const char* trigger_interface = "com.nofa.Test";

// The fake emits `count` PropertiesChanged of the light's Common interface,
// as the controller's own (a manual intensity that the reads do not bear
// out: signals are hints), each time the test calls trigger_interface.Flood
// on the light's object, and answers once they are on the bus.
void script_flood(fake_service& services, const std::string& path, int count) {
  GVariantBuilder changed_properties;
  g_variant_builder_init(&changed_properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed_properties, "{sv}", "ManualSetIntensity", g_variant_new_int32(1));
  // A signal the caller kept would cost it a kilobyte at least.
  g_variant_builder_add(&changed_properties, "{sv}", "Padding",
                        g_variant_new_string(std::string(1024, 'x').c_str()));
  const signal_burst burst{
      .interface = "org.freedesktop.DBus.Properties",
      .member = "PropertiesChanged",
      .body = adopt_variant(
          g_variant_new("(sa{sv}as)", common_interface, &changed_properties, nullptr)),
      .count = count,
  };
  services.on(path, trigger_interface, "Flood", reply_after_signals(burst, reply_empty()));
}

// Calls Flood on the light's object from a connection of the test's own.
void trigger(const std::string& path) {
  call_from_outside("com.nofa.Corvane", path.c_str(), trigger_interface, "Flood");
}

// A PropertiesChanged of the light's Common interface, as the controller's.
GVariant* manual_intensity_changed(int value) {
  return g_variant_new_parsed("(%s, {'ManualSetIntensity': <%i>}, @as [])", common_interface,
                              value);
}

// The light's reads are slow enough that signals keep coming while one is
// under way.
void answer_intensity_slowly(fake_service& services, int intensity) {
  services.on(light_path(0), common_interface, "GetIntensity",
              reply_delayed(20ms, reply_value(g_variant_new("(i)", intensity))));
}

// The intensity reported last, "" before any.
std::string last_intensity(const event_list& events) {
  for (auto each = events.rbegin(); each != events.rend(); ++each)
    if (each->setting == "intensity") return each->value;
  return "";
}

// Each event a change of the light's intensity from the one before, from 0
// to 2: 0 -> 1 -> 2, or 0 -> 2 when the reads of the flood came after the
// final value.
::testing::AssertionResult changes_from_0_to_2(const event_list& events) {
  std::string value = "0";
  for (const seen_event& event : events) {
    if (!event.same_change(changed("led0", "intensity", event.value, value)) ||
        event.value == value)
      return ::testing::AssertionFailure() << ::testing::PrintToString(events);
    value = event.value;
  }
  if (value != "2") return ::testing::AssertionFailure() << ::testing::PrintToString(events);
  return ::testing::AssertionSuccess();
}

// The calls the fake has had on the object.
std::size_t calls_on(const fake_service& services, const std::string& path) {
  const std::vector<recorded_call> calls = services.calls();
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [&](const auto& call) { return call.path == path; }));
}

using WatchHints = WatchedFake;

// Any peer may send a signal to the library's connection directly, past the
// bus's rules: one that does not own the service makes the watch read
// nothing, and the owner's own signal that follows still does.
TEST_F(WatchHints, OnlyTheServiceOwnersCount) {
  script_flood(*services_, light_path(0), 1);
  // The first read of light 1's intensity answers as before, the later ones
  // otherwise: the round after the subscription (which knows the owner by
  // then) ends with a change.
  services_->on(light_path(1), common_interface, "GetIntensity",
                reply_value(g_variant_new("(i)", 5)));
  services_->on(light_path(1), common_interface, "GetIntensity",
                reply_value(g_variant_new("(i)", 1)), times::once);
  recorded_watch watch{nullptr, hour_ms};
  watch_initial_round(watch);
  ASSERT_TRUE(watch.run_until(has_all({changed("led1", "intensity", "5", "1")})));
  const std::size_t from = watch.events().size();
  const std::size_t light_1_calls = calls_on(*services_, light_path(1));
  const std::string library = services_->calls().front().sender;

  // On one connection, so that the bus takes the peer's signal first.
  const internal::connection_ptr peer = connect_from_outside();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(g_dbus_connection_emit_signal(peer.get(), library.c_str(), light_path(1).c_str(),
                                            "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                            manual_intensity_changed(1), nullptr));
  services_->on(light_path(0), common_interface, "GetIntensity",
                reply_value(g_variant_new("(i)", 55)));
  GVariant* flooded = g_dbus_connection_call_sync(
      peer.get(), "com.nofa.Corvane", light_path(0).c_str(), trigger_interface, "Flood", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(flooded, nullptr);
  g_variant_unref(flooded);
  g_dbus_connection_close_sync(peer.get(), nullptr, nullptr);

  const event_list wanted{changed("led0", "intensity", "55", "0")};
  ASSERT_TRUE(watch.run_until(has_all(wanted, from)));
  watch.drain();
  EXPECT_TRUE(same_changes(watch.events_from(from), wanted));
  EXPECT_EQ(calls_on(*services_, light_path(1)), light_1_calls);
}

using WatchFlood = WatchedFake;

// The intensity is 1 while the flood lasts and 2 once one more signal comes
// after it: the watch reports the final value, each value once, never reads
// a setting twice at once, and the caller grows no more than while the same
// flood reaches nobody.
TEST_F(WatchFlood, SignalsOfOneLightCoalesceAndLeaveTheCallersMemoryAlone) {
  const int signals = flood_signal_count();
  constexpr long bound_kib = 8 * 1024;
  const std::string flooded = light_path(0);
  script_flood(*services_, flooded, signals);
  int value = 0;
  ASSERT_EQ(ts_get_intensity("led0", &value, nullptr), 1);  // the library's connection set up
  const long without_watch = growth_kib_during([&] { trigger(flooded); });

  recorded_watch watch{nullptr, hour_ms};
  watch_initial_round(watch);
  const std::size_t from = watch.events().size();
  answer_intensity_slowly(*services_, 1);
  const long with_watch = growth_kib_during([&] {
    std::atomic<bool> flooded_all{false};
    std::thread flood{[&] {
      trigger(flooded);
      flooded_all = true;
    }};
    EXPECT_TRUE(watch.run_until([&](const event_list&) { return flooded_all.load(); }));
    flood.join();
    script_flood(*services_, flooded, 1);
    answer_intensity_slowly(*services_, 2);
    trigger(flooded);
    EXPECT_TRUE(watch.run_until([&](const event_list& events) {
      return last_intensity(events) == "2";
    })) << ::testing::PrintToString(watch.events_from(from));
  });
  watch.drain();
  EXPECT_TRUE(changes_from_0_to_2(watch.events_from(from)));
  EXPECT_TRUE(numbered_in_sequence(watch.events()));
  EXPECT_EQ(services_->most_alike_calls_in_flight(), 1u);
  EXPECT_LT(with_watch - without_watch, bound_kib)
      << "KiB of growth with the watch, " << without_watch << " KiB without it";
  std::printf("resident growth during %d signals: %ld KiB watched, %ld KiB reaching nobody\n",
              signals, with_watch, without_watch);
}

}  // namespace
}  // namespace tarsel::test
