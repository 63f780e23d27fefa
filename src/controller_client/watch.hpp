// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The parts of a watch: its events, the sink that hands them to the caller's
// context, and the engine that reads on the library's thread.
#pragma once

#include "common/glib_handles.hpp"
#include "tarsel.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::internal {

// What a TarselWatchEvent points to. The public types stay incomplete where
// the exported functions are, so that the library's ABI record holds none of
// the C++ inside them.
struct watch_event {
  std::atomic<int> references{1};
  TarselWatchEventKind kind = TARSEL_WATCH_EVENT_CHANGED;
  std::optional<std::string> light;
  const char* setting = nullptr;  // static text
  tarsel::internal::variant_ptr value;
  tarsel::internal::variant_ptr previous;
  guint64 sequence = 0;
  gint64 time = 0;
  bool initial = false;
};

inline watch_event* event_of(const TarselWatchEvent* event) {
  return reinterpret_cast<watch_event*>(const_cast<TarselWatchEvent*>(event));
}
inline TarselWatchEvent* public_event(watch_event* event) {
  return reinterpret_cast<TarselWatchEvent*>(event);
}

struct event_unref {
  void operator()(watch_event* event) const noexcept {
    tarsel_watch_event_free(public_event(event));
  }
};
using event_ptr = std::unique_ptr<watch_event, event_unref>;

// Hands events, made on the library's thread, to the callback in the
// context of the thread that made the watch.
class event_sink : public std::enable_shared_from_this<event_sink> {
 public:
  event_sink(TarselWatchCallback callback, gpointer user_data, GDestroyNotify destroy);
  ~event_sink();
  event_sink(const event_sink&) = delete;
  event_sink& operator=(const event_sink&) = delete;

  // Set once the watch has started: a watch that failed to start leaves its
  // user data to the caller.
  void adopt_destroy(GDestroyNotify destroy) { destroy_ = destroy; }
  // Any thread: queued for the caller's context; dropped after release().
  void push(std::vector<event_ptr> events);
  // Any thread: no callback starts after it returns; the destroy notify runs
  // now, or after the callback under way on this thread returns. False when
  // it was released before.
  bool release();

 private:
  static gboolean deliver(gpointer data);
  void deliver_queued();
  void destroy_user_data();

  TarselWatchCallback callback_;
  gpointer user_data_;
  GDestroyNotify destroy_;
  main_context_ptr context_;
  // Held while a callback runs and by release(): recursive, so that the
  // callback may release its own watch.
  std::recursive_mutex callback_mutex_;
  int callbacks_running_ = 0;      // under callback_mutex_: more in nested loops
  bool destroy_deferred_ = false;  // under callback_mutex_
  std::mutex queue_mutex_;
  std::deque<event_ptr> queue_;  // under queue_mutex_
  GSource* delivery_ = nullptr;  // under queue_mutex_: the one idle attached
  bool released_ = false;        // under both
};

// The reading part; lives on the library's thread.
class watch_engine;

// What a TarselWatch points to.
struct watch_parts {
  std::atomic<int> references{1};
  std::shared_ptr<event_sink> sink;
  std::shared_ptr<watch_engine> engine;
};

inline watch_parts* parts_of(TarselWatch* watch) {
  return reinterpret_cast<watch_parts*>(watch);
}

// On the caller's thread; false when the library has no thread to read on.
bool start_engine(watch_parts& parts, std::optional<std::vector<std::string>> lights,
                  std::chrono::milliseconds interval);
void stop_engine(const std::shared_ptr<watch_engine>& engine);

}  // namespace tarsel::internal
