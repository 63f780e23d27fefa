// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's own connection to the system bus, kept between calls. The
// process's shared connection (the one g_bus_get hands out) belongs to the
// program: the library never initialises, configures or cancels it.
#pragma once

#include "common/glib_handles.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tarsel::internal {

using steady_clock = std::chrono::steady_clock;

// GLib's default timeout of a D-Bus call, which timeout -1 stands for. The
// connection's set-up (connecting, authenticating, Hello) is held to it too.
inline constexpr std::chrono::seconds bus_default_timeout{25};

// The most calls of the library's that wait for a reply on one connection.
// The system bus refuses a connection more than 128 pending replies in its
// default configuration, and counts a call until the service answers, even
// after the caller has given up on it.
inline constexpr int calls_in_flight_limit = 64;

struct connection_generation;

enum class call_end {
  answered,
  // Given up on (time-out, cancel): the bus still counts it as pending.
  unanswered,
  // The bus refused it: the connection has too many replies pending.
  over_limit,
  closed,
};

// A place in the in-flight count of one connection, held for one bus call.
// Whoever waits longest for a place gets it next.
class call_slot {
 public:
  call_slot() = default;
  explicit call_slot(std::shared_ptr<connection_generation> generation);
  ~call_slot();
  call_slot(call_slot&& other) noexcept = default;
  call_slot& operator=(call_slot&& other) noexcept;
  call_slot(const call_slot&) = delete;
  call_slot& operator=(const call_slot&) = delete;

  explicit operator bool() const { return generation_ != nullptr; }
  GDBusConnection* connection() const;

  // Reports how the call ended, so that a connection that the bus would
  // refuse from now on, or that has closed, is replaced.
  void settle(call_end end);

 private:
  void release();
  std::shared_ptr<connection_generation> generation_;
};

// How a call may use the connection.
struct connection_request {
  // The latest moment for setting the connection up (or for waiting for a
  // set-up that another call started).
  steady_clock::time_point setup_deadline;
  // The latest moment for waiting for a place among the calls in flight.
  steady_clock::time_point slot_deadline;
  // A call made from inside a log handler for one of the library's lines
  // uses only a connection that exists: setting one up makes GLib log.
  bool may_set_up = true;
};

struct slot_outcome {
  call_slot slot;
  // Without a slot: why there is no connection, for the diagnostic line; or
  // empty when the wait for a place ran out.
  std::string refusal;
  // Whether the call waited for its place (its time-out is then shorter).
  bool waited = false;
};

// The library's connection with a place for one call, set up first if
// needed; blocks until then.
slot_outcome take_call_slot(const connection_request& request);

// A call on its way to a slot without a thread that waits for it.
struct slot_waiter {
  // Called, with no lock held, on any thread, when asking again is worth it:
  // a place was granted, the connection was replaced, a set-up ended.
  std::function<void()> wake;

  // The rest belongs to the library_bus.
  bool granted = false;
  bool moved = false;
  std::shared_ptr<connection_generation> queued_on;
  bool awaiting_setup = false;
  unsigned awaited_round = 0;
  steady_clock::time_point awaited_deadline;
};

// Asks without blocking: true with a slot or the reason in *outcome, or false
// with `waiter` registered, to be woken (and to ask again) later. The waiter
// stays where it is until it is done or withdrawn.
bool try_take_call_slot(const connection_request& request, slot_waiter& waiter,
                        slot_outcome* outcome);

// Gives up waiting (time-out, cancel); a place granted meanwhile goes on to
// the next call in line.
void withdraw_waiter(slot_waiter& waiter);

// Why a call cannot use the library's connection in this process, or nullptr.
const char* forked_child_refusal();

}  // namespace tarsel::internal
