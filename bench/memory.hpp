// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Memory of the process before and after many calls.
#pragma once

#include <string>
#include <vector>

namespace tarsel::bench {

struct memory_reading {
  long rss_kb = 0;
  // The anonymous part of the RSS: without the pages of mapped files, which
  // grow as code runs for the first time.
  long anonymous_kb = 0;
  // Bytes the allocator has handed out and not got back, over all arenas:
  // unlike the RSS, blind to fragmentation and to pages kept for reuse.
  long heap_kb = 0;
  // What the allocator holds from the system, used or free.
  long heap_footprint_kb = 0;
};

inline constexpr int memory_quarters = 4;

struct rss_change {
  std::string subject;
  long calls = 0;
  int threads = 0;
  bool held = false;
  // Before the first call, then after each quarter of the calls.
  std::vector<memory_reading> readings;

  long growth_kb() const { return readings.back().rss_kb - readings.front().rss_kb; }
  long anonymous_growth_kb() const {
    return readings.back().anonymous_kb - readings.front().anonymous_kb;
  }
  long heap_growth_kb() const { return readings.back().heap_kb - readings.front().heap_kb; }
  long footprint_growth_kb() const {
    return readings.back().heap_footprint_kb - readings.front().heap_footprint_kb;
  }

  // A leak keeps growing; memory that settles grows in the first half only.
  long second_half_growth_kb() const {
    return readings.back().rss_kb - readings[memory_quarters / 2].rss_kb;
  }
};

// Resident set size of this process, from /proc/self/statm.
long resident_kb();
// Its anonymous part, RssAnon of /proc/self/status.
long anonymous_resident_kb();

// All four figures of this process now.
memory_reading read_memory();

// One call of what is measured: false when it failed.
using memory_call = bool (*)();

// Makes that many calls, shared out over that many threads, holding the
// system-bus connection or not, with a reading before and after each quarter;
// throws if one fails. A tenth as many calls of warm-up come first, so that
// the threads' stacks and the allocator's arenas have settled before the first
// reading: the figure is that of a program that has been running a while.
rss_change measure_rss_growth(const std::string& subject, memory_call call, long calls, int threads,
                              bool hold);

}  // namespace tarsel::bench
