// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "watch/recorded_watch.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tarsel::test {
namespace {

// Turns the callbacks of a TarselWatch into plain values that a test can compare later.
// recorded_watch makes the watch on a main context of its own and record copies each event into
// events_, while run_until and drain iterate that context on the test's thread. has_at_least and
// has_all build the conditions run_until waits for; same_changes and numbered_in_sequence judge
// the list afterwards. Values are held as printed GVariant text, with an empty string for an
// absent one.
std::string printed(GVariant* value) {
  if (value == nullptr) return "";
  // TRUE adds type annotations where the text alone is ambiguous: an int32 prints as 5, a uint32
  // as uint32 5, so expected values must be written that way.
  gchar* text = g_variant_print(value, TRUE);
  std::string copy = text;
  g_free(text);
  return copy;
}

std::string text_or_empty(const char* text) {
  return text != nullptr ? text : "";
}

seen_event seen(const TarselWatchEvent* event) {
  return seen_event{
      .kind = tarsel_watch_event_get_kind(event),
      .light = text_or_empty(tarsel_watch_event_get_light_id(event)),
      .setting = text_or_empty(tarsel_watch_event_get_setting(event)),
      .value = printed(tarsel_watch_event_get_value(event)),
      .previous = printed(tarsel_watch_event_get_previous(event)),
      .sequence = tarsel_watch_event_get_sequence(event),
      .initial = tarsel_watch_event_is_initial(event) != FALSE,
  };
}

seen_event of_kind(TarselWatchEventKind kind, std::string light = {}) {
  seen_event event;
  event.kind = kind;
  event.light = std::move(light);
  return event;
}

// The enum's value is the index, so the names must keep the enum's order; anything past 4 prints
// as unknown kind.
const char* kind_name(TarselWatchEventKind kind) {
  static constexpr std::array<const char*, 5> names = {"changed", "light-added", "light-removed",
                                                       "service-gone", "service-back"};
  const auto index = static_cast<std::size_t>(kind);
  return index < names.size() ? names[index] : "unknown kind";
}

}  // namespace

// Leaves out sequence and initial, so an expected event can be written without knowing either.
bool seen_event::same_change(const seen_event& other) const {
  return kind == other.kind && light == other.light && setting == other.setting &&
         value == other.value && previous == other.previous;
}

void PrintTo(const seen_event& event, std::ostream* out) {
  *out << "#" << event.sequence << " " << kind_name(event.kind);
  if (!event.light.empty()) *out << " " << event.light;
  if (!event.setting.empty())
    *out << " " << event.setting << " " << (event.previous.empty() ? "-" : event.previous) << " -> "
         << event.value;
  if (event.initial) *out << " (initial)";
}

// The new value comes before the old one: changed("led1", "intensity", "5", "1") is a step from 1
// to 5.
seen_event changed(std::string light, std::string setting, std::string value,
                   std::string previous) {
  seen_event event = of_kind(TARSEL_WATCH_EVENT_CHANGED, std::move(light));
  event.setting = std::move(setting);
  event.value = std::move(value);
  event.previous = std::move(previous);
  return event;
}

seen_event light_added(std::string light) {
  return of_kind(TARSEL_WATCH_EVENT_LIGHT_ADDED, std::move(light));
}
seen_event light_removed(std::string light) {
  return of_kind(TARSEL_WATCH_EVENT_LIGHT_REMOVED, std::move(light));
}
seen_event service_gone() {
  return of_kind(TARSEL_WATCH_EVENT_SERVICE_GONE);
}
seen_event service_back() {
  return of_kind(TARSEL_WATCH_EVENT_SERVICE_BACK);
}

recorded_watch::recorded_watch(const char* const* lights, int interval_ms, reaction on_event)
    : context_{g_main_context_new()}, on_event_{std::move(on_event)} {
  // Pushed before the watch is made, because record expects each callback to run with this context
  // as the thread default.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  watch_ = ts_watch_new(lights, interval_ms, record, this, destroyed, &error);
  EXPECT_NE(watch_, nullptr) << (error != nullptr ? error->message : "no error set");
  g_clear_error(&error);
}

recorded_watch::~recorded_watch() {
  // The watch goes first and the context is drained while the members still exist, since record
  // and destroyed reach them through the user data.
  release();
  drain();
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void recorded_watch::release() {
  ts_watch_unref(take());
}

TarselWatch* recorded_watch::take() {
  // The caller now owns the reference; the null left behind keeps the destructor from dropping it
  // a second time.
  return std::exchange(watch_, nullptr);
}

void recorded_watch::record(const TarselWatchEvent* event, gpointer data) {
  auto* self = static_cast<recorded_watch*>(data);
  ++self->callbacks_;
  EXPECT_EQ(self->destroy_calls_, 0) << "a callback after the destroy notify";
  EXPECT_EQ(g_main_context_get_thread_default(), self->context_) << "a callback in another context";
  EXPECT_EQ(std::this_thread::get_id(), self->owner_) << "a callback on another thread";
  self->events_.push_back(seen(event));
  // Runs after the event is stored, so a reaction already finds it in the list.
  if (self->on_event_) self->on_event_(event);
}

void recorded_watch::destroyed(gpointer data) {
  ++static_cast<recorded_watch*>(data)->destroy_calls_;
}

bool recorded_watch::run_until(const std::function<bool(const event_list&)>& done,
                               std::chrono::milliseconds limit) {
  // Wakes the blocking iteration now and then, so that the guard is looked at.
  GSource* tick = g_timeout_source_new(50);
  g_source_set_callback(
      tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context_);
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // Tested before the first iteration, so a condition that already holds returns true without
  // waiting.
  bool held = done(events_);
  while (!held && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(context_, TRUE);
    held = done(events_);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  return held;
}

void recorded_watch::drain() {
  // Runs only what is ready now; a reply still on its way is not waited for.
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

event_list recorded_watch::events_from(std::size_t from) const {
  if (from >= events_.size()) return {};
  return event_list(events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end());
}

std::function<bool(const event_list&)> has_at_least(std::size_t count) {
  return [count](const event_list& events) { return events.size() >= count; };
}

std::function<bool(const event_list&)> has_all(event_list wanted, std::size_t from) {
  return [wanted = std::move(wanted), from](const event_list& events) {
    // Order and extra events do not matter, and one event can satisfy two equal wanted entries;
    // same_changes is the strict comparison.
    return std::all_of(wanted.begin(), wanted.end(), [&](const seen_event& one) {
      return std::any_of(
          events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())), events.end(),
          [&](const seen_event& each) { return each.same_change(one); });
    });
  };
}

::testing::AssertionResult same_changes(const event_list& actual, const event_list& wanted) {
  event_list missing;
  event_list left = actual;
  for (const seen_event& one : wanted) {
    const auto found = std::find_if(left.begin(), left.end(),
                                    [&](const seen_event& each) { return each.same_change(one); });
    if (found == left.end()) {
      missing.push_back(one);
    } else {
      // Each match is used up, so duplicates count: two equal events against one wanted leave one
      // as unexpected.
      left.erase(found);
    }
  }
  if (missing.empty() && left.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing: " << ::testing::PrintToString(missing)
                                       << "\nunexpected: " << ::testing::PrintToString(left)
                                       << "\nall: " << ::testing::PrintToString(actual);
}

::testing::AssertionResult numbered_in_sequence(const event_list& events) {
  // Compares neighbours only, so an empty list or a single event passes whatever its number; #4,
  // #5, #7 fails at index 2.
  for (std::size_t i = 1; i < events.size(); ++i)
    if (events[i].sequence != events[i - 1].sequence + 1)
      return ::testing::AssertionFailure()
             << "event " << i << " is #" << events[i].sequence << " after #"
             << events[i - 1].sequence << ": " << ::testing::PrintToString(events);
  return ::testing::AssertionSuccess();
}

bool context_is_empty(GMainContext* context) {
  while (g_main_context_iteration(context, FALSE)) {
  }
  // Prepare, query and check may be called only by the context's owner.
  if (!g_main_context_acquire(context)) return false;
  gint priority = 0;
  const gboolean ready = g_main_context_prepare(context, &priority);
  std::array<GPollFD, 8> descriptors{};
  gint timeout = 0;
  // The result is the number of descriptors needed, which can exceed the eight that fit, hence the
  // smaller count handed to check.
  const gint polled = g_main_context_query(context, priority, &timeout, descriptors.data(),
                                           static_cast<gint>(descriptors.size()));
  const gint kept = std::min<gint>(polled, static_cast<gint>(descriptors.size()));
  if (g_main_context_check(context, priority, descriptors.data(), kept))
    g_main_context_dispatch(context);
  g_main_context_release(context);
  // Empty means no source ready, no timer pending (-1) and one descriptor, the context's own
  // wakeup. A pending 50 ms timeout would give a timeout of 0 or more and so false.
  return !ready && timeout == -1 && polled == 1;
}

}  // namespace tarsel::test
