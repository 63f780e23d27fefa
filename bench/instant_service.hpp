// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A stand-in for both services that answers every member the benchmarks use
// at once with fixed values, so that its own cost is small and known.
#pragma once

#include "common/glib_handles.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tarsel::bench {

// What the service has seen, read over its control object.
struct service_stats {
  std::uint64_t requests = 0;
  // N of the newest sender ":1.N" seen: the daemon numbers connections in
  // order, so its growth counts the connections the callers made.
  std::uint64_t newest_connection = 0;
  // CPU time of the one thread that dispatches every request.
  double dispatch_cpu_seconds = 0;
};

inline constexpr const char* control_bus_name = "org.tarselbench.Control";
inline constexpr const char* control_path = "/org/tarselbench/Control";
inline constexpr const char* control_interface = "org.tarselbench.Control";

// Connects to the bus at address on the calling thread, registers its
// objects on that thread's default context and owns the controller's and
// the logic service's names. GDBus runs every handler on that one thread:
// the service answers one request at a time.
class instant_service {
 public:
  explicit instant_service(const std::string& address);
  ~instant_service();
  instant_service(const instant_service&) = delete;
  instant_service& operator=(const instant_service&) = delete;

  // Serves on the calling thread's default context until quit().
  void run();
  // May be called from any thread.
  void quit();

  // Used by the request handlers, on the service's thread.
  void count_request(const char* sender);
  service_stats stats() const;
  const std::string& inventory() const { return inventory_; }

 private:
  void register_objects();
  void own_name(const char* name);

  internal::main_loop_ptr loop_;
  internal::connection_ptr connection_;
  internal::node_info_ptr light_node_;
  internal::node_info_ptr root_node_;
  internal::node_info_ptr logic_node_;
  internal::node_info_ptr control_node_;
  std::string inventory_;
  std::uint64_t requests_ = 0;
  std::uint64_t newest_connection_ = 0;
  std::vector<unsigned> registrations_;
};

}  // namespace tarsel::bench
