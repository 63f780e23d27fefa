// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs one exported call so that it leaves nothing behind in the caller's
// process, waits for the bus only so long, and lets no exception escape.
#pragma once

#include "common/glib_handles.hpp"
#include "common/setup_deadline.hpp"
#include "tarsel.h"

#include <chrono>
#include <optional>
#include <utility>

namespace tarsel::internal {

// GLib's default timeout of a D-Bus call, which timeout -1 stands for. The
// connecting and proxy creation of one call are held to it as well.
inline constexpr std::chrono::seconds bus_default_timeout{25};

// A proxy subscribes to a signal and schedules idle callbacks on the thread's
// default main context. A caller that never iterates its own context would
// collect them call after call, so a call's proxies are made and released
// with a private context as the thread default, which is drained before the
// thread is handed back.
class private_main_context {
 public:
  private_main_context() = default;
  ~private_main_context();
  private_main_context(const private_main_context&) = delete;
  private_main_context& operator=(const private_main_context&) = delete;

  // Makes the private context the thread default, creating it the first time.
  void enter();
  // Gives the thread its previous default back; what is queued stays queued.
  void leave();

 private:
  main_context_ptr context_;
  bool entered_ = false;
};

// The frame of the exported call running on a thread: the system-bus
// connection its proxies share, the private context they run in, and the time
// left for connecting and creating proxies. An exported function that calls
// others (the capability probe) runs them in its own frame, so that one bound
// holds for all of them.
class call_scope {
 public:
  call_scope();
  ~call_scope();
  call_scope(const call_scope&) = delete;
  call_scope& operator=(const call_scope&) = delete;

  // The frame of the call on this thread, or nullptr outside any.
  static call_scope* current();

  // The connection for this call's proxies, obtained on first use (and again
  // once it has closed); enters the private context. Waits for the bus until
  // `cancellable` is cancelled. nullptr with *error set on failure.
  GDBusConnection* system_bus(GCancellable* cancellable, GError** error);

  // Whether any of the time for connecting and creating proxies is left.
  bool setup_time_left() const;

  // Starts a step of the set-up (connecting, creating a proxy), held to the
  // time left: the returned cancellable is cancelled when that runs out.
  // Throws std::system_error when no thread can be started to watch it.
  GCancellable* begin_setup_step();
  // Ends the step and charges its time; true if the time ran out during it.
  bool end_setup_step();

 private:
  // Destroyed in reverse order: the step's watcher is joined, the connection
  // goes while the private context is still in force, and anything it queued
  // there is drained.
  private_main_context context_;
  connection_ptr bus_;
  std::optional<setup_deadline> step_;
  std::chrono::steady_clock::time_point step_began_;
  std::chrono::steady_clock::duration setup_time_left_{bus_default_timeout};
  call_scope* outer_;
};

template <typename Body>
auto run_call(GError** error, Body&& body) noexcept -> decltype(body()) {
  try {
    if (call_scope::current() != nullptr) return std::forward<Body>(body)();
    call_scope scope;
    return std::forward<Body>(body)();
  } catch (...) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return {};
  }
}

}  // namespace tarsel::internal
