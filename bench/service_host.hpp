// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the benchmark's service beside the benchmark, and reads its figures.
#pragma once

#include "common/glib_handles.hpp"
#include "instant_service.hpp"
#include "private_bus.hpp"

#include <string>
#include <thread>

namespace tarsel::bench {

using bus::private_bus;

// In a thread of this process, the service shares this process's one GDBus
// I/O thread with the callers; in a process of its own it has its own, as a
// real service has, and none of its work is counted against the callers.
enum class service_placement { thread, process };

class service_host {
 public:
  // own_executable: this program's path, started again with --mode=serve
  // for service_placement::process.
  service_host(const private_bus& bus, service_placement placement,
               const std::string& own_executable);
  ~service_host();
  service_host(const service_host&) = delete;
  service_host& operator=(const service_host&) = delete;

  // Asked over a connection of its own, never the shared system-bus one.
  service_stats stats() const;

 private:
  void start_thread(const std::string& address);
  void start_process(const std::string& address, const std::string& own_executable);

  std::thread thread_;
  instant_service* thread_service_ = nullptr;
  GPid process_ = 0;
  int ready_pipe_ = -1;
  internal::connection_ptr control_;
};

// The service's side of service_placement::process: serves on the bus at
// address until SIGTERM, after printing "ready" on standard output.
int serve(const std::string& address);

// A connection of its own to the bus at address (never the shared system-bus
// one); throws when it cannot be made.
internal::connection_ptr connect_privately(const std::string& address);

// utime + stime of a process, from /proc.
double cpu_seconds_of_process(GPid pid);
// Sum of utime + stime of this process's threads of that name.
double cpu_seconds_of_threads_named(const char* name);

}  // namespace tarsel::bench
