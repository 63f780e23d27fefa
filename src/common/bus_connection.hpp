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
using milliseconds = std::chrono::milliseconds;

// GLib's default timeout of a D-Bus call, which timeout -1 stands for, and
// the longest time-out a program may choose.
inline constexpr milliseconds bus_default_timeout{25000};

// The time-out of each bus call and of the connection's set-up, as the
// program chose it (the bus's default until it does).
milliseconds call_timeout();
// false, changing nothing, for a value outside 1 ms to bus_default_timeout.
bool set_call_timeout(milliseconds timeout);
// "25 s", "2500 ms": for the diagnostic lines.
std::string describe_timeout(milliseconds timeout);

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
  // The latest moment for the call's answer, its wait for a place included.
  steady_clock::time_point slot_deadline;
  // The time-out in force when the exported call began: a set-up that the
  // call starts is held to it, and its line names it.
  milliseconds timeout = bus_default_timeout;
  // A call made from inside a log handler for one of the library's lines
  // uses only a connection that exists: setting one up makes GLib log.
  bool may_set_up = true;
};

struct slot_outcome {
  call_slot slot;
  // Without a slot: why there is no connection, for the diagnostic line; or
  // empty when the wait for a place ran out.
  std::string refusal;
};

// One call in the line of calls that wait for the connection's set-up or
// for a place, served in the order they came. A waiter stays put (its
// address is in the line) until it is served and taken, or withdrawn.
struct slot_waiter {
  connection_request request;
  // The call of a waiter that no thread waits for, nullptr for one whose
  // thread does. Served, such a waiter joins the ready ones, which the
  // library's thread takes in the order they were served.
  void* owner = nullptr;

  // The rest belongs to the connection module.
  bool in_line = false;
  bool served = false;
  bool in_ready = false;
  bool taken = false;
  unsigned joined_round = 0;
  slot_outcome outcome;
};

// Blocks until the library's connection has a place for the call, set up
// first if needed, or the request's deadlines pass.
slot_outcome take_call_slot(const connection_request& request);

// Joins the line without blocking: true when served at once (the outcome is
// then taken with take_served), false when it will be among the ready ones.
bool try_take_call_slot(slot_waiter& waiter);

// Called, with no lock held, on any thread, when ready waiters are there to
// be taken; again only once take_ready has found none.
void set_ready_notifier(void (*notify)());

// The waiter served longest ago and not yet taken, with its outcome; false
// when there is none.
bool take_ready(slot_waiter** waiter, slot_outcome* outcome);

// The outcome of a waiter served to its caller (not among the ready ones),
// once; false when it is not, or was taken already.
bool take_served(slot_waiter& waiter, slot_outcome* outcome);

// At the waiter's deadline: true when it is served (now, with the outcome of
// its time running out, or before); false with the deadline of what it waits
// for now, which may have changed (the set-up ended, the wait for a place
// began).
bool expire_waiter(slot_waiter& waiter, steady_clock::time_point* next_deadline);

// Leaves the line (cancel); a place served meanwhile goes on to the next.
void withdraw_waiter(slot_waiter& waiter);

// The library's connection as it is now, if it is set up and open; never
// starts a set-up. For subscriptions that follow the connection.
connection_ptr current_library_connection();

// Why a call cannot use the library's connection in this process, or nullptr.
const char* forked_child_refusal();

// Registers the fork handler; called before the library starts any thread.
void watch_for_forks();

// Whether a blocking call made on this thread would wait for something that
// only this thread can do: GDBus's worker (which reads every reply of the
// process's connections) and the library's own threads.
bool on_thread_that_cannot_wait();
// Marks the calling thread as one of the library's own.
void mark_library_thread();

}  // namespace tarsel::internal
