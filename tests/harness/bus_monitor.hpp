// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A monitor of the test run's bus (org.freedesktop.DBus.Monitoring): from its
// own connection it sees a copy of every message the bus routes, the bus's
// own included, in the order the bus handles them.
//
//   bus_monitor monitor;                     // sees everything from here on
//   ... make calls ...
//   monitor.wait_until([](const auto& seen) { return ...; }, 10s);
//   for (const monitored_message& each : monitor.messages()) ...
#pragma once

#include "common/glib_handles.hpp"
#include "harness/fake_service.hpp"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarsel::test {

struct monitored_message {
  GDBusMessageType type;
  std::string sender;       // empty when the message names none
  std::string destination;  // empty for a broadcast signal
  std::string path;
  std::string interface;
  std::string member;
  std::string error_name;
  guint32 serial = 0;
  guint32 reply_serial = 0;
  shared_variant body;  // never null: "()" for a message without one
};

class bus_monitor {
 public:
  // Returns once the bus has made the connection a monitor; throws
  // std::runtime_error if the private bus is not running or refuses.
  bus_monitor();
  ~bus_monitor();
  bus_monitor(const bus_monitor&) = delete;
  bus_monitor& operator=(const bus_monitor&) = delete;

  // What the bus routed since the constructor returned.
  std::vector<monitored_message> messages() const;

  // Waits until `done` holds for what was seen, or `limit` has passed; true
  // if it holds.
  bool wait_until(const std::function<bool(const std::vector<monitored_message>&)>& done,
                  std::chrono::milliseconds limit) const;

  struct state;

 private:
  internal::connection_ptr connection_;
  // Owned by GDBus's filter, which may still run while it is removed: it
  // goes with the filter.
  state* state_ = nullptr;
  guint filter_id_ = 0;
};

// The bus's broadcast that `name` has gone (NameOwnerChanged with no new
// owner): the bus sends it once it has handled everything the connection
// that held the name sent.
bool is_name_gone(const monitored_message& message, const std::string& name);

}  // namespace tarsel::test
