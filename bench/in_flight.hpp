// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Many calls of ts_get_intensity in flight at once: asynchronous from one
// main loop, blocking on as many threads, or blocking one after another;
// their wall time and the memory they add at their peak.
#pragma once

#include <string_view>

namespace tarsel::bench {

enum class in_flight_kind { async, threads, sequential };

// Blocking calls get one thread each up to this many; past it the calls are
// shared out over this many threads (10,000 threads cost far more than the
// calls they make, and hit the limits of most machines).
inline constexpr long max_caller_threads = 1000;

// "async", "threads" or "sequential"; throws std::invalid_argument otherwise.
in_flight_kind parse_in_flight_kind(std::string_view name);
const char* name_of(in_flight_kind kind);

struct in_flight_result {
  long calls = 0;
  long threads = 0;
  long failed = 0;
  double wall_seconds = 0;
  // The process's peak RSS during the calls less its RSS before them.
  long peak_added_kb = 0;
  // Its RSS after them less before.
  long kept_kb = 0;
};

// Makes count calls of that kind from the calling thread and measures them.
// The library's connection should exist already (a warm-up), as in a program
// that has been running a while.
in_flight_result measure_in_flight(in_flight_kind kind, long count);

// Makes count ts_get_intensity_async calls from a main loop of the calling
// thread, keeping at most window of them in flight (a new one from each
// callback); returns how many failed.
long async_calls(long count, long window);

}  // namespace tarsel::bench
