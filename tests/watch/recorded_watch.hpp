// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A watch whose events are written down as they come, in a main context of
// its own that the test runs:
//
//   recorded_watch watch{nullptr, 200};        // every light, 200 ms
//   ASSERT_TRUE(watch.run_until(initial_round_done));
//   ... change something ...
//   ASSERT_TRUE(watch.run_until(has(changed("led0", "intensity", "7", "5"))));
//
// Every callback is held to the watch's rules as it comes: in the context and
// on the thread that made the watch, one sequence number after the last,
// never after the destroy notify.
#pragma once

#include "tarsel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarsel::test {

// An event as the test compares it: the values printed by g_variant_print
// with their types ("7", "true", "[1, 2]", "(0, 100)", "'IR'"), so that a
// value of the wrong type does not compare equal; "" where there is none.
struct seen_event {
  TarselWatchEventKind kind = TARSEL_WATCH_EVENT_CHANGED;
  std::string light;
  std::string setting;
  std::string value;
  std::string previous;
  guint64 sequence = 0;
  bool initial = false;

  // Equal in what happened, whatever the sequence number and round.
  bool same_change(const seen_event& other) const;
};

void PrintTo(const seen_event& event, std::ostream* out);

// What a test expects, without sequence numbers.
seen_event changed(std::string light, std::string setting, std::string value, std::string previous);
seen_event light_added(std::string light);
seen_event light_removed(std::string light);
seen_event service_gone();
seen_event service_back();

using event_list = std::vector<seen_event>;

// How long a wait may hang before the test gives up on it: no time limit of
// the watch's, only a guard for a test that would otherwise never end.
inline constexpr std::chrono::seconds hang_guard{60};

class recorded_watch {
 public:
  // Called from inside the callback, after the event is written down.
  using reaction = std::function<void(const TarselWatchEvent*)>;

  // Pushes a new main context as this thread's default (popped by the
  // destructor) and makes the watch in it; a watch that cannot be made fails
  // the test (made() is false then).
  recorded_watch(const char* const* lights, int interval_ms, reaction on_event = {});
  ~recorded_watch();
  recorded_watch(const recorded_watch&) = delete;
  recorded_watch& operator=(const recorded_watch&) = delete;

  bool made() const { return watch_ != nullptr; }
  TarselWatch* watch() const { return watch_; }
  GMainContext* context() const { return context_; }

  // The last reference of the test, from this thread; nothing if released.
  void release();
  // Hands the test's reference over, e.g. to another thread's unref.
  TarselWatch* take();

  // Runs the context until `done` holds for the events so far, at most
  // `limit`; true if it holds.
  bool run_until(const std::function<bool(const event_list&)>& done,
                 std::chrono::milliseconds limit = hang_guard);
  // Dispatches what is ready on the context, without waiting.
  void drain();

  const event_list& events() const { return events_; }
  // The events from index `from` on.
  event_list events_from(std::size_t from) const;
  int destroy_calls() const { return destroy_calls_; }
  int callbacks() const { return callbacks_; }

 private:
  static void record(const TarselWatchEvent* event, gpointer data);
  static void destroyed(gpointer data);

  GMainContext* context_ = nullptr;
  TarselWatch* watch_ = nullptr;
  reaction on_event_;
  std::thread::id owner_ = std::this_thread::get_id();
  event_list events_;
  int callbacks_ = 0;
  std::atomic<int> destroy_calls_{0};
};

// Predicates for run_until.
std::function<bool(const event_list&)> has_at_least(std::size_t count);
// The events from index `from` on hold every one of `wanted` (see
// seen_event::same_change).
std::function<bool(const event_list&)> has_all(event_list wanted, std::size_t from = 0);

// `actual` is `wanted` in some order, as the changes of one round may come:
// each wanted change exactly once and nothing else.
::testing::AssertionResult same_changes(const event_list& actual, const event_list& wanted);

// Each event's number is one more than the one before.
::testing::AssertionResult numbered_in_sequence(const event_list& events);

// True when nothing is attached to `context` any more: no source ready, no
// time-out pending and no descriptor polled but the context's own wake-up.
bool context_is_empty(GMainContext* context);

}  // namespace tarsel::test
