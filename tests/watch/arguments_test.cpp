// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What ts_watch_new refuses: nothing is made, sent or kept then, and the
// user data is let go of once, before it returns.
#include "harness/bus_monitor.hpp"
#include "harness/fake_service.hpp"
#include "watch/watched_fake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace tarsel::test {
namespace {

// Feeds ts_watch_new a table of arguments, refused and accepted ones alike, through one
// parameterised test. Each case makes the call on a fresh thread-default context with a bus
// monitor already listening, then branches on error_code: an accepted watch is released at once,
// while a refused one is followed by an ordinary intensity read that marks where the traffic to
// search ends. Both branches expect one destroy call and finish by checking that the context holds
// no work.
struct watch_arguments {
  std::string name;
  std::vector<const char*> lights;  // without the NULL at the end; empty: every light
  int interval_ms;
  bool with_callback;
  int error_code;  // 0: made
};

void PrintTo(const watch_arguments& arguments, std::ostream* out) {
  *out << arguments.name;
}

// The limits are tried from both sides: 99 and 3600001 are refused, 100 and 3600000 accepted, and
// 0 is accepted although it lies below the least. OneBadAmongGood has its bad identifier in the
// middle, so a check of only the first or the last would not pass.
const watch_arguments argument_cases[] = {
    {"NoSuchIdentifier", {"light0"}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"PrefixOnly", {"led"}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"UpperCase", {"LED0"}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"NegativeNumber", {"led-1"}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"EmptyIdentifier", {""}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"OneBadAmongGood", {"led0", "led", "led1"}, 0, true, TARSEL_ERROR_INVALID_LIGHT_ID},
    {"NegativeInterval", {"led0"}, -1, true, TARSEL_ERROR_INVALID_ARGUMENT},
    {"IntervalJustBelowTheLeast", {"led0"}, 99, true, TARSEL_ERROR_INVALID_ARGUMENT},
    {"IntervalJustAboveTheMost", {}, 3600001, true, TARSEL_ERROR_INVALID_ARGUMENT},
    {"SmallestInt", {}, INT_MIN, true, TARSEL_ERROR_INVALID_ARGUMENT},
    {"NoCallback", {"led0"}, 0, false, TARSEL_ERROR_INVALID_ARGUMENT},
    {"DefaultInterval", {"led0"}, 0, true, 0},
    {"LeastInterval", {"led0", "led1"}, 100, true, 0},
    {"MostInterval", {}, 3600000, true, 0},
};

class WatchArguments : public WatchedFake, public ::testing::WithParamInterface<watch_arguments> {};

void count_destroy(gpointer data) {
  ++*static_cast<int*>(data);
}

void ignore_event(const TarselWatchEvent*, gpointer) {}

bool subscribes(const monitored_message& message) {
  return message.type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && message.member == "AddMatch";
}

bool asks_intensity(const monitored_message& message) {
  return message.type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && message.member == "GetIntensity";
}

// A refused watch has let go of its user data once when it returns, and
// sends nothing: the first
// message the library sends after it is the next call's.
TEST_P(WatchArguments, RefusedOnesMakeAndSendNothing) {
  const watch_arguments& arguments = GetParam();
  std::vector<const char*> lights = arguments.lights;
  lights.push_back(nullptr);
  const bus_monitor monitor;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  int destroyed = 0;
  GError* error = nullptr;
  // The condition looks at the case's own list, since the copy holds at least the NULL and is
  // never empty.
  TarselWatch* watch = ts_watch_new(
      arguments.lights.empty() ? nullptr : lights.data(), arguments.interval_ms,
      arguments.with_callback ? ignore_event : nullptr, &destroyed, count_destroy, &error);

  if (arguments.error_code == 0) {
    EXPECT_NE(watch, nullptr) << (error != nullptr ? error->message : "");
    EXPECT_EQ(error, nullptr);
    ts_watch_unref(watch);
    // Read before the context is iterated, so the notify has to run within the unref.
    EXPECT_EQ(destroyed, 1);
  } else {
    EXPECT_EQ(watch, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, arguments.error_code)) << error->message;
    EXPECT_EQ(destroyed, 1);
    int value = 0;
    // Silence cannot be waited for, so a valid read supplies a message to wait for: an AddMatch
    // before its GetIntensity fails the case, one after it does not.
    EXPECT_EQ(ts_get_intensity("led0", &value, nullptr), 1);
    ASSERT_TRUE(monitor.wait_until(
        [](const auto& seen) { return std::any_of(seen.begin(), seen.end(), asks_intensity); },
        hang_guard));
    const std::vector<monitored_message> seen = monitor.messages();
    EXPECT_TRUE(std::none_of(seen.begin(), std::find_if(seen.begin(), seen.end(), asks_intensity),
                             subscribes));
  }
  g_clear_error(&error);
  EXPECT_TRUE(context_is_empty(context));
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// With the empty prefix a case is called WatchArguments.RefusedOnesMakeAndSendNothing/PrefixOnly,
// so names in the table must be unique.
INSTANTIATE_TEST_SUITE_P(, WatchArguments, ::testing::ValuesIn(argument_cases),
                         [](const auto& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace tarsel::test
