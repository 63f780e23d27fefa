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
// Long enough for the bus's restart to fall between two rounds.
constexpr int killed_bus_interval_ms = 1000;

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

bool has(const std::string& rule, const char* part) {
  return rule.find(part) != std::string::npos;
}

// How many of the watch's two match rules (the controller's property changes,
// its owner's changes) some connection holds, as the bus that `connection` is
// on says (its statistics interface, which the test bus allows).
int watch_rules_on_bus(GDBusConnection* connection) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules", nullptr, G_VARIANT_TYPE("(a{sas})"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(reply, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  if (reply == nullptr) return -1;
  GVariantIter* per_connection = nullptr;
  g_variant_get(reply, "(a{sas})", &per_connection);
  bool properties = false;
  bool owner = false;
  const gchar* name = nullptr;
  GVariantIter* rules = nullptr;
  while (g_variant_iter_loop(per_connection, "{&sas}", &name, &rules)) {
    const gchar* rule = nullptr;
    while (g_variant_iter_loop(rules, "&s", &rule)) {
      properties = properties || (has(rule, "member='PropertiesChanged'") &&
                                  has(rule, "sender='com.nofa.Corvane'"));
      owner =
          owner || (has(rule, "member='NameOwnerChanged'") && has(rule, "arg0='com.nofa.Corvane'"));
    }
  }
  g_variant_iter_free(per_connection);
  g_variant_unref(reply);
  return (properties ? 1 : 0) + (owner ? 1 : 0);
}

// Runs the watch until both its rules are on the bus, or neither.
bool run_until_subscribed(recorded_watch& watch, bool subscribed) {
  return watch.run_until([&](const event_list&) {
    const internal::connection_ptr connection = connect_from_outside();
    const int now = connection ? watch_rules_on_bus(connection.get()) : -1;
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return now == (subscribed ? 2 : 0);
  });
}

class WatchOfASilentService : public WatchedFake {
 protected:
  // The service leaves by `leave`, and comes back by `come_back` followed by
  // a fake with other values.
  void expect_gone_and_back(recorded_watch& watch, const std::function<void()>& leave,
                            const std::function<void()>& come_back) {
    const std::size_t from = watch.events().size();
    leave();
    ASSERT_TRUE(watch.run_until(has_all({service_gone()}, from)));
    come_back();
    come_back_with_other_values();
    expect_gone_back_then(watch, from, other_value_events());
  }

  void come_back_with_other_values() {
    start_device();
    script_other_values(*services_);
  }

  // From event `from` on: exactly one "gone", one "back", then the
  // `differences`, and nothing more in the rounds after.
  void expect_gone_back_then(recorded_watch& watch, std::size_t from,
                             const event_list& differences) {
    event_list wanted = differences;
    wanted.push_back(service_gone());
    wanted.push_back(service_back());
    ASSERT_TRUE(watch.run_until(has_all(wanted, from)))
        << ::testing::PrintToString(watch.events_from(from));
    ASSERT_TRUE(run_rounds(watch, 2));

    const event_list events = watch.events_from(from);
    ASSERT_GE(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_TRUE(events[0].same_change(service_gone())) << ::testing::PrintToString(events);
    EXPECT_TRUE(events[1].same_change(service_back())) << ::testing::PrintToString(events);
    EXPECT_TRUE(same_changes(event_list(events.begin() + 2, events.end()), differences));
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

// A bus killed outright sends no NameOwnerChanged, and one back with the
// service before the watch's next round answers that round: only the closed
// connection tells that the service went. The kill comes right after a
// round, whose change the new service keeps, so that the differences are
// against the last state seen.
TEST_F(WatchOfASilentService, BusKilledAndBackBeforeTheNextRoundGivesGoneAndBack) {
  recorded_watch watch{nullptr, killed_bus_interval_ms};
  watch_initial_round(watch);
  ASSERT_TRUE(run_until_subscribed(watch, true));
  const seen_event night = changed("", "day", "false", "true");
  services_->on_get_property("/com/nofa/Corvane", common_interface, "Day",
                             reply_value(g_variant_new("(v)", g_variant_new_boolean(FALSE))));
  ASSERT_TRUE(watch.run_until(has_all({night}, watch.events().size())));

  const std::size_t from = watch.events().size();
  test_bus()->crash();
  test_bus()->start();
  come_back_with_other_values();
  event_list differences = other_value_events();
  std::erase_if(differences, [&](const seen_event& each) { return each.same_change(night); });
  expect_gone_back_then(watch, from, differences);
  EXPECT_TRUE(run_until_subscribed(watch, true));
}

// Killed while a round waits for one of its reads: the round, partly read on
// the bus that went, tells nothing; the next one tells gone, back and the
// differences.
TEST_F(WatchOfASilentService, BusKilledDuringARoundGivesGoneAndBack) {
  recorded_watch watch{nullptr, killed_bus_interval_ms};
  watch_initial_round(watch);
  ASSERT_TRUE(run_until_subscribed(watch, true));
  services_->on(light_path(0), common_interface, "GetIntensity", no_reply());
  ASSERT_TRUE(watch.run_until([&](const event_list&) { return services_->calls_in_flight() > 0; }));

  const std::size_t from = watch.events().size();
  test_bus()->crash();
  test_bus()->start();
  come_back_with_other_values();
  expect_gone_back_then(watch, from, other_value_events());
  EXPECT_TRUE(run_until_subscribed(watch, true));
}

}  // namespace
}  // namespace tarsel::test
