// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A main context of its own, the calling thread's default while it lives,
// run until a condition holds or for a while.
#pragma once

#include "common/glib_handles.hpp"

#include <chrono>
#include <functional>

namespace tarsel::bench {

class event_loop {
 public:
  event_loop() { g_main_context_push_thread_default(context_.get()); }
  ~event_loop() {
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }
  event_loop(const event_loop&) = delete;
  event_loop& operator=(const event_loop&) = delete;

  // False when done() was still false at the end of limit.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Wakes the loop to look at the clock; what it waits for wakes it itself.
    const internal::handle<GSource, g_source_unref> tick{g_timeout_source_new(10)};
    g_source_set_callback(
        tick.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick.get(), context_.get());
    bool met = done();
    while (!met && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(context_.get(), TRUE);
      met = done();
    }
    g_source_destroy(tick.get());
    return met;
  }

  void run_for(std::chrono::milliseconds time) {
    run_until([] { return false; }, time);
  }

 private:
  internal::main_context_ptr context_{g_main_context_new()};
};

}  // namespace tarsel::bench
