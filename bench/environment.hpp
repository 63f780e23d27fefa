// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What every benchmark of the binary shares: the private bus and the service.
#pragma once

#include "private_bus.hpp"
#include "service_host.hpp"

#include <chrono>

namespace tarsel::bench {

struct environment {
  const private_bus& bus;
  const service_host& service;
};

// A snapshot of the counters that tell where the time of a run went.
struct reading {
  std::chrono::steady_clock::time_point at;
  service_stats service;
  double daemon_cpu = 0;
  double gdbus_cpu = 0;
  double own_process_cpu = 0;
};

reading take_reading(const environment& environment);

}  // namespace tarsel::bench
