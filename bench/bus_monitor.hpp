// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Counts the messages the bus daemon routes, by kind, from a connection of its
// own that has become a monitor (BecomeMonitor). It costs the daemon a copy of
// every message, so it runs only where instructions are not counted.
#pragma once

#include "common/glib_handles.hpp"

#include <map>
#include <set>
#include <string>

namespace tarsel::bench {

// "call GetIntensity", "return", "error org.freedesktop.DBus.Error.…",
// "signal NameOwnerChanged": how many of each.
using message_counts = std::map<std::string, long>;

class bus_monitor {
 public:
  // Throws when the bus does not let it monitor.
  explicit bus_monitor(const std::string& address);
  ~bus_monitor();
  bus_monitor(const bus_monitor&) = delete;
  bus_monitor& operator=(const bus_monitor&) = delete;

  // Waits until the bus has been quiet for a while (what earlier calls set
  // off, a closing connection's signals, has arrived), then counts from zero.
  void start_window();
  // Waits for quiet again and returns what was counted since start_window().
  message_counts end_window();
  // What was counted since the last start_window() or take(), at once, and
  // counts from zero: for a bus that is never quiet (a watch at work).
  message_counts take();
  // The messages that name (a unique name) sends or is sent are not counted
  // from now on: the benchmark's own calls beside those it measures.
  void ignore(const std::string& name);

  struct state;

 private:
  internal::connection_ptr connection_;
  state* state_ = nullptr;  // freed by GDBus once its filter can run no more
  unsigned filter_ = 0;
};

// "2.000 (call GetIntensity 1.000, return 1.000)": per call, most frequent first.
std::string describe_per_call(const message_counts& counts, long calls);

}  // namespace tarsel::bench
