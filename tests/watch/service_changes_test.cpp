// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A service that emits no signal: changes come by the watch's own reads, and
// so does the service's leaving and coming back, by itself or with the bus.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "watch/watched_fake.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarsel::test {
namespace {

constexpr int short_interval_ms = 200;

reply int_answer(int value) {
  return reply_value(g_variant_new("(i)", value));
}

// The values the service comes back with, and the events that tell them
// against the scripted device's.
void script_other_values(fake_service& services) {
  services.on(light_path(0), common_interface, "GetIntensity", int_answer(9));
  services.on_get_property(light_path(1), common_interface, "ManualSetIntensity",
                           reply_value(g_variant_new("(v)", g_variant_new_int32(77))));
  services.on_get_property("/com/nofa/Corvane", common_interface, "Day",
                           reply_value(g_variant_new("(v)", g_variant_new_boolean(FALSE))));
}

event_list other_value_events() {
  return {changed("", "day", "false", "true"), changed("led0", "intensity", "9", "0"),
          changed("led1", "manual-intensity", "77", "31")};
}

// The match rules of every connection on the bus, asked of the bus itself.
std::vector<std::string> match_rules_on_bus() {
  const shared_variant reply =
      call_from_outside("org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules");
  std::vector<std::string> rules;
  if (!reply) return rules;
  GVariantIter* per_connection = nullptr;
  g_variant_get(reply.get(), "(a{sas})", &per_connection);
  const gchar* name = nullptr;
  GVariantIter* each = nullptr;
  while (g_variant_iter_loop(per_connection, "{&sas}", &name, &each)) {
    const gchar* rule = nullptr;
    while (g_variant_iter_loop(each, "&s", &rule)) rules.emplace_back(rule);
  }
  g_variant_iter_free(per_connection);
  return rules;
}

// Whether some connection listens to the controller's property changes.
bool controller_signals_subscribed() {
  for (const std::string& rule : match_rules_on_bus())
    if (rule.find("member='PropertiesChanged'") != std::string::npos &&
        rule.find("sender='com.nofa.Corvane'") != std::string::npos)
      return true;
  return false;
}

bool run_until_subscribed(recorded_watch& watch, bool subscribed) {
  return watch.run_until(
      [&](const event_list&) { return controller_signals_subscribed() == subscribed; });
}

class WatchOfASilentService : public WatchedFake {
 protected:
  // The service leaves by `leave`, and comes back by `come_back` followed by
  // a fake with other values: exactly one "gone", one "back", then the
  // differences, and nothing more in the rounds after.
  void expect_gone_and_back(recorded_watch& watch, const std::function<void()>& leave,
                            const std::function<void()>& come_back) {
    const std::size_t from = watch.events().size();
    leave();
    ASSERT_TRUE(watch.run_until(has_all({service_gone()}, from)));
    come_back();
    start_device();
    script_other_values(*services_);
    event_list wanted = other_value_events();
    wanted.push_back(service_back());
    ASSERT_TRUE(watch.run_until(has_all(wanted, from)))
        << ::testing::PrintToString(watch.events_from(from));
    ASSERT_TRUE(run_rounds(watch, 2));

    const event_list events = watch.events_from(from);
    ASSERT_GE(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_TRUE(events[0].same_change(service_gone())) << ::testing::PrintToString(events);
    EXPECT_TRUE(events[1].same_change(service_back())) << ::testing::PrintToString(events);
    EXPECT_TRUE(same_changes(event_list(events.begin() + 2, events.end()), other_value_events()));
    for (const seen_event& event : events) EXPECT_FALSE(event.initial);
    EXPECT_TRUE(numbered_in_sequence(watch.events()));
  }
};

TEST_F(WatchOfASilentService, AChangeArrivesOnceWithinTheInterval) {
  recorded_watch watch{nullptr, short_interval_ms};
  watch_initial_round(watch);
  const std::size_t from = watch.events().size();
  services_->on(light_path(0), common_interface, "GetIntensity", int_answer(55));
  const event_list wanted{changed("led0", "intensity", "55", "0")};
  ASSERT_TRUE(watch.run_until(has_all(wanted, from)));
  ASSERT_TRUE(run_rounds(watch, 2));
  EXPECT_TRUE(same_changes(watch.events_from(from), wanted));
  EXPECT_FALSE(watch.events().back().initial);
  EXPECT_TRUE(numbered_in_sequence(watch.events()));
}

TEST_F(WatchOfASilentService, ServiceGoneAndBackGivesExactlyTheDifferences) {
  recorded_watch watch{nullptr, short_interval_ms};
  watch_initial_round(watch);
  expect_gone_and_back(
      watch, [&] { services_.reset(); }, [] {});
}

// The bus goes with the watch's connection and its subscriptions: the watch
// subscribes again on the new one, and only while it lives.
TEST_F(WatchOfASilentService, BusRestartGivesTheDifferencesAndSubscribesAgain) {
  recorded_watch watch{nullptr, short_interval_ms};
  watch_initial_round(watch);
  ASSERT_TRUE(run_until_subscribed(watch, true));
  expect_gone_and_back(
      watch,
      [&] {
        services_.reset();
        test_bus()->stop();
      },
      [] { test_bus()->start(); });
  EXPECT_TRUE(run_until_subscribed(watch, true));

  watch.release();
  EXPECT_TRUE(run_until_subscribed(watch, false));
}

}  // namespace
}  // namespace tarsel::test
