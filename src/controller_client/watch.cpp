// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The watch as the caller holds it, its events, and their delivery.
#include "controller_client/watch.hpp"

#include "common/bus_connection.hpp"

#include <atomic>
#include <new>
#include <utility>

namespace tarsel::internal {

event_sink::event_sink(TarselWatchCallback callback, gpointer user_data, GDestroyNotify destroy)
    : callback_{callback},
      user_data_{user_data},
      destroy_{destroy},
      context_{g_main_context_ref_thread_default()} {}

event_sink::~event_sink() = default;

// The delivery source's hold on its sink. Set with release before the
// source is attached and read with acquire when it runs: GLib's own
// hand-over orders them too, but in ways that ThreadSanitizer cannot see.
struct delivery_hold {
  std::shared_ptr<event_sink> sink;
  std::atomic<bool> attached{false};
};

void unref_hold(gpointer data) {
  delete static_cast<delivery_hold*>(data);
}

void event_sink::push(std::vector<event_ptr> events) {
  const std::lock_guard lock{queue_mutex_};
  if (released_) return;
  for (event_ptr& event : events) queue_.push_back(std::move(event));
  if (delivery_ != nullptr || queue_.empty()) return;
  // One source for whatever is queued; it holds the sink, and the sink holds
  // the context it is attached to.
  delivery_ = g_idle_source_new();
  auto* hold = new delivery_hold{shared_from_this()};
  hold->attached.store(true, std::memory_order_release);
  g_source_set_callback(delivery_, deliver, hold, unref_hold);
  g_source_attach(delivery_, context_.get());
}

gboolean event_sink::deliver(gpointer data) {
  auto* hold = static_cast<delivery_hold*>(data);
  hold->attached.load(std::memory_order_acquire);
  hold->sink->deliver_queued();
  return G_SOURCE_REMOVE;
}

void event_sink::deliver_queued() {
  std::unique_lock callbacks{callback_mutex_};
  {
    const std::lock_guard lock{queue_mutex_};
    if (delivery_ != nullptr) g_source_unref(std::exchange(delivery_, nullptr));
  }
  // One at a time from the queue: a callback that runs its context again (a
  // nested loop) gets the events that follow there, still in order.
  while (!released_) {
    event_ptr event;
    {
      const std::lock_guard lock{queue_mutex_};
      if (queue_.empty()) break;
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    ++callbacks_running_;
    callback_(public_event(event.get()), user_data_);
    --callbacks_running_;
  }
  if (callbacks_running_ > 0 || !destroy_deferred_) return;
  destroy_deferred_ = false;
  callbacks.unlock();
  destroy_user_data();
}

bool event_sink::release() {
  std::unique_lock callbacks{callback_mutex_};
  GSource* delivery = nullptr;
  std::deque<event_ptr> dropped;
  {
    const std::lock_guard lock{queue_mutex_};
    if (released_) return false;
    released_ = true;
    delivery = std::exchange(delivery_, nullptr);
    dropped.swap(queue_);
  }
  if (delivery != nullptr) {
    g_source_destroy(delivery);
    g_source_unref(delivery);
  }
  // Only this thread can be in the callback while the lock is held: the
  // watch is released from inside its own callback.
  if (callbacks_running_ > 0) {
    destroy_deferred_ = true;
    return true;
  }
  callbacks.unlock();
  destroy_user_data();
  return true;
}

void event_sink::destroy_user_data() {
  if (destroy_ != nullptr) std::exchange(destroy_, nullptr)(user_data_);
}

namespace {

constexpr int shortest_interval_ms = 100;
constexpr int longest_interval_ms = 3600000;

bool valid_interval(int interval_ms) {
  return interval_ms == 0 ||
         (interval_ms >= shortest_interval_ms && interval_ms <= longest_interval_ms);
}

// The lights asked for, copied; false after setting the error of an
// identifier that is not valid.
bool copy_light_ids(const char* const* light_ids, std::optional<std::vector<std::string>>& lights,
                    GError** error) {
  if (light_ids == nullptr) return true;
  lights.emplace();
  for (const char* const* each = light_ids; *each != nullptr; ++each) {
    if (!tarsel_validate_light_id(*each, nullptr) || !g_utf8_validate(*each, -1, nullptr)) {
      tarsel_set_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
      return false;
    }
    lights->emplace_back(*each);
  }
  return true;
}

TarselWatch* new_watch(const char* const* light_ids, int interval_ms, TarselWatchCallback callback,
                       gpointer user_data, GDestroyNotify destroy, GError** error) {
  if (callback == nullptr || !valid_interval(interval_ms)) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  std::optional<std::vector<std::string>> lights;
  if (!copy_light_ids(light_ids, lights, error)) return nullptr;
  // The library's thread, which the watch reads on, is the parent's.
  if (forked_child_refusal() != nullptr) {
    tarsel_set_error(error, TARSEL_ERROR_PROXY);
    return nullptr;
  }
  auto parts = std::make_unique<watch_parts>();
  parts->sink = std::make_shared<event_sink>(callback, user_data, nullptr);
  const int interval = interval_ms == 0 ? TARSEL_WATCH_DEFAULT_INTERVAL_MS : interval_ms;
  if (!start_engine(*parts, std::move(lights), std::chrono::milliseconds{interval})) {
    tarsel_set_error(error, TARSEL_ERROR_PROXY);
    return nullptr;
  }
  // Only now: a watch that could not start has its user data freed by
  // ts_watch_new().
  parts->sink->adopt_destroy(destroy);
  return reinterpret_cast<TarselWatch*>(parts.release());
}

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

extern "C" TarselWatch* ts_watch_new(const char* const* light_ids, int interval_ms,
                                     TarselWatchCallback callback, gpointer user_data,
                                     GDestroyNotify destroy, GError** error) noexcept {
  TarselWatch* watch = nullptr;
  try {
    watch = new_watch(light_ids, interval_ms, callback, user_data, destroy, error);
  } catch (const std::bad_alloc&) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  }
  // A binding lets go of the user data only through the destroy notify.
  if (watch == nullptr && destroy != nullptr) destroy(user_data);
  return watch;
}

extern "C" TarselWatch* ts_watch_ref(TarselWatch* watch) noexcept {
  g_return_val_if_fail(watch != nullptr, nullptr);
  parts_of(watch)->references.fetch_add(1, std::memory_order_relaxed);
  return watch;
}

extern "C" void ts_watch_stop(TarselWatch* watch) noexcept {
  g_return_if_fail(watch != nullptr);
  watch_parts* parts = parts_of(watch);
  if (parts->sink->release()) stop_engine(parts->engine);
}

extern "C" void ts_watch_unref(TarselWatch* watch) noexcept {
  if (watch == nullptr || parts_of(watch)->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  ts_watch_stop(watch);
  delete parts_of(watch);
}

namespace {

gpointer copy_watch(gpointer watch) {
  return ts_watch_ref(static_cast<TarselWatch*>(watch));
}

void free_watch(gpointer watch) {
  ts_watch_unref(static_cast<TarselWatch*>(watch));
}

gpointer copy_event(gpointer event) {
  return tarsel_watch_event_copy(static_cast<const TarselWatchEvent*>(event));
}

void free_event(gpointer event) {
  tarsel_watch_event_free(static_cast<TarselWatchEvent*>(event));
}

}  // namespace

extern "C" GType tarsel_watch_get_type(void) noexcept {
  static const GType type =
      g_boxed_type_register_static(g_intern_static_string("TarselWatch"), copy_watch, free_watch);
  return type;
}

extern "C" GType tarsel_watch_event_get_type(void) noexcept {
  static const GType type = g_boxed_type_register_static(g_intern_static_string("TarselWatchEvent"),
                                                         copy_event, free_event);
  return type;
}

extern "C" TarselWatchEventKind tarsel_watch_event_get_kind(
    const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, TARSEL_WATCH_EVENT_CHANGED);
  return event_of(event)->kind;
}

extern "C" const char* tarsel_watch_event_get_light_id(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, nullptr);
  const watch_event* data = event_of(event);
  return data->light ? data->light->c_str() : nullptr;
}

extern "C" const char* tarsel_watch_event_get_setting(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, nullptr);
  return event_of(event)->setting;
}

extern "C" GVariant* tarsel_watch_event_get_value(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, nullptr);
  return event_of(event)->value.get();
}

extern "C" GVariant* tarsel_watch_event_get_previous(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, nullptr);
  return event_of(event)->previous.get();
}

extern "C" guint64 tarsel_watch_event_get_sequence(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, 0);
  return event_of(event)->sequence;
}

extern "C" gint64 tarsel_watch_event_get_time(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, 0);
  return event_of(event)->time;
}

extern "C" gboolean tarsel_watch_event_is_initial(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, FALSE);
  return event_of(event)->initial ? TRUE : FALSE;
}

// An event is never changed once made: a copy is another reference.
extern "C" TarselWatchEvent* tarsel_watch_event_copy(const TarselWatchEvent* event) noexcept {
  g_return_val_if_fail(event != nullptr, nullptr);
  event_of(event)->references.fetch_add(1, std::memory_order_relaxed);
  return const_cast<TarselWatchEvent*>(event);
}

extern "C" void tarsel_watch_event_free(TarselWatchEvent* event) noexcept {
  if (event == nullptr || event_of(event)->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  delete event_of(event);
}
