// Resident memory of the process before and after many library calls.
#pragma once

namespace tarsel::bench {

struct rss_change {
  long calls = 0;
  bool held = false;
  long before_kb = 0;
  long after_kb = 0;
  long growth_kb() const { return after_kb - before_kb; }
};

// Resident set size of this process, from /proc/self/statm.
long resident_kb();

// Makes that many ts_get_intensity calls, holding the system-bus connection
// or not; throws if one fails.
rss_change measure_rss_growth(long calls, bool hold);

}  // namespace tarsel::bench
