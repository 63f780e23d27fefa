#include "memory.hpp"

#include "handles.hpp"
#include "tarsel.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace tarsel::bench {

long resident_kb() {
  std::ifstream statm{"/proc/self/statm"};
  long size_pages = 0;
  long resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
}

rss_change measure_rss_growth(long calls, bool hold) {
  connection_ptr held = hold ? hold_system_bus() : nullptr;
  rss_change change;
  change.calls = calls;
  change.held = hold;
  change.before_kb = resident_kb();
  for (long i = 0; i < calls; ++i) {
    int intensity = 0;
    GError* error = nullptr;
    if (!ts_get_intensity("led0", &intensity, &error)) {
      error_ptr owned{error};
      throw std::runtime_error(std::string{"ts_get_intensity failed: "} + owned->message);
    }
  }
  change.after_kb = resident_kb();
  return change;
}

}  // namespace tarsel::bench
