// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Releasing a watch at its awkward moments: from its own callback (one that
// runs a nested loop too), from another thread while its reads are under way
// or its events wait, with the service hanging.
// Afterwards no callback comes, the destroy notify has run once, and nothing
// of the watch is left on the caller's context. Watches on several threads
// each deliver on their own thread's context.
#include "harness/fake_service.hpp"
#include "watch/watched_fake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace tarsel::test {
namespace {

using namespace std::chrono_literals;

constexpr int short_interval_ms = 200;

// Nothing waits on the context once the release has returned, before it
// runs again (a source left there would hold the watch until it ran).
void expect_released_cleanly(recorded_watch& watch, int callbacks_before) {
  EXPECT_EQ(watch.destroy_calls(), 1);
  EXPECT_FALSE(g_main_context_pending(watch.context()));
  EXPECT_TRUE(context_is_empty(watch.context()));
  EXPECT_EQ(watch.callbacks(), callbacks_before) << ::testing::PrintToString(watch.events());
  EXPECT_EQ(watch.destroy_calls(), 1);
}

using WatchRelease = WatchedFake;

// The first round's events are queued together; the release inside the first
// callback drops the others.
TEST_F(WatchRelease, FromItsOwnCallbackEndsTheEvents) {
  recorded_watch* self = nullptr;
  recorded_watch watch{nullptr, short_interval_ms,
                       [&](const TarselWatchEvent*) { self->release(); }};
  self = &watch;
  ASSERT_TRUE(watch.run_until(has_at_least(1)));
  expect_released_cleanly(watch, 1);
}

// A callback that runs its context again (a nested loop, as a modal dialog
// does) gets the rest of its batch there and then the later events, in
// order; released after that, the watch runs its destroy notify only once
// the outermost callback has returned.
TEST_F(WatchRelease, FromACallbackThatRunsANestedLoop) {
  const seen_event later = changed("led0", "intensity", "55", "0");
  recorded_watch* self = nullptr;
  bool nested = false;
  int destroyed_inside = -1;
  recorded_watch watch{nullptr, short_interval_ms, [&](const TarselWatchEvent*) {
                         if (std::exchange(nested, true)) return;
                         services_->on(light_path(0), common_interface, "GetIntensity",
                                       reply_value(g_variant_new("(i)", 55)));
                         EXPECT_TRUE(self->run_until(has_all({later})));
                         self->release();
                         destroyed_inside = self->destroy_calls();
                       }};
  self = &watch;
  ASSERT_TRUE(watch.run_until([&](const event_list&) { return destroyed_inside >= 0; }));
  EXPECT_EQ(destroyed_inside, 0) << "the destroy notify ran inside the callback";
  EXPECT_GT(watch.events().size(), initial_events);
  EXPECT_TRUE(numbered_in_sequence(watch.events()));
  expect_released_cleanly(watch, watch.callbacks());
}

// A round waits for a slow answer when another thread drops the watch: the
// answer that comes after finds nobody.
TEST_F(WatchRelease, FromAnotherThreadWhileARoundIsUnderWay) {
  recorded_watch watch{nullptr, short_interval_ms};
  watch_initial_round(watch);
  services_->on(light_path(0), common_interface, "GetIntensity",
                reply_delayed(300ms, reply_value(g_variant_new("(i)", 66))));
  ASSERT_TRUE(watch.run_until([&](const event_list&) { return services_->calls_in_flight() > 0; }));
  const int callbacks = watch.callbacks();
  std::thread{[held = watch.take()] { ts_watch_unref(held); }}.join();
  EXPECT_EQ(watch.destroy_calls(), 1);

  // The slow answer has been sent and, by the time the library's next call
  // on the same connection is answered, received.
  ASSERT_TRUE(
      watch.run_until([&](const event_list&) { return services_->calls_in_flight() == 0; }));
  int value = 0;
  EXPECT_EQ(ts_get_intensity("led0", &value, nullptr), 1);
  expect_released_cleanly(watch, callbacks);
}

// The first round's events wait on the caller's context, not yet
// dispatched, when another thread drops the watch: none of them comes.
TEST_F(WatchRelease, FromAnotherThreadWhileItsEventsWaitOnTheContext) {
  recorded_watch watch{nullptr, short_interval_ms};
  ASSERT_TRUE(watch.made());
  const auto give_up = std::chrono::steady_clock::now() + hang_guard;
  while (!g_main_context_pending(watch.context()) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(g_main_context_pending(watch.context()));
  std::thread{[held = watch.take()] { ts_watch_unref(held); }}.join();
  expect_released_cleanly(watch, 0);
}

TEST_F(WatchRelease, WithTheServiceHanging) {
  recorded_watch watch{nullptr, short_interval_ms};
  watch_initial_round(watch);
  services_->answer_nothing();
  ASSERT_TRUE(watch.run_until([&](const event_list&) { return services_->calls_in_flight() > 0; }));
  const int callbacks = watch.callbacks();
  watch.release();
  expect_released_cleanly(watch, callbacks);
}

// Two asynchronous calls of the program's, one after the other: the first
// starts on the library's thread after what was handed there before it (a
// watch's start), the second after what that handed over in turn (the
// watch's reads), and is answered after them. True if both were answered.
bool library_thread_caught_up(recorded_watch& watch) {
  for (int call = 0; call < 2; ++call) {
    std::optional<bool> answered;
    ts_get_intensity_async(
        "led0", nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          int value = 0;
          *static_cast<std::optional<bool>*>(data) =
              ts_get_intensity_finish(result, &value, nullptr) == 1;
        },
        &answered);
    if (!watch.run_until([&](const event_list&) { return answered.has_value(); }) || !*answered)
      return false;
  }
  return true;
}

// Watches made and dropped one after another while the service hangs: the
// reads they sent keep the watches' share of the library's places until
// they end, so that the program's own calls still find one at once.
TEST_F(WatchRelease, OneAfterAnotherWithTheServiceHangingLeaveThePlacesOfTheProgramsCalls) {
  constexpr int library_places = 64;
  constexpr std::size_t watch_share = 16;
  services_->on_get_property("/com/nofa/Corvane", common_interface, "Day", no_reply());
  services_->on_get_property("/com/nofa/Corvane", common_interface, "IRCutFilterAvailable",
                             no_reply());
  services_->on_get_property(light_path(0), common_interface, "CardDetected", no_reply());
  services_->on("/com/nofa/Corvane", common_interface, "GetAllLED", no_reply());
  std::size_t most_held = 0;
  // Each watch sends one read at least: as many as the places.
  for (int made = 1; made <= library_places; ++made) {
    recorded_watch watch{nullptr, short_interval_ms};
    ASSERT_TRUE(watch.made());
    ASSERT_TRUE(library_thread_caught_up(watch))
        << "the program's call after watch " << made << ", with the watches' "
        << services_->calls_in_flight() << " calls held";
    most_held = std::max(most_held, services_->calls_in_flight());
  }
  EXPECT_LE(most_held, watch_share);
  int value = 0;
  EXPECT_EQ(ts_get_intensity("led0", &value, nullptr), 1);
}

// Each thread's watch runs in that thread's context, at once with the others.
TEST_F(WatchRelease, WatchesOnSeveralThreadsEachDeliverOnTheirOwn) {
  std::array<std::thread, 4> threads;
  for (std::thread& each : threads)
    each = std::thread{[] {
      recorded_watch watch{nullptr, short_interval_ms};
      ASSERT_TRUE(watch.made());
      EXPECT_TRUE(watch.run_until(has_at_least(initial_events)));
      EXPECT_TRUE(numbered_in_sequence(watch.events()));
      watch.release();
      EXPECT_EQ(watch.destroy_calls(), 1);
      EXPECT_TRUE(context_is_empty(watch.context()));
    }};
  for (std::thread& each : threads) each.join();
}

}  // namespace
}  // namespace tarsel::test
