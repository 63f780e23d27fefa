// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/signal_flood.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tarsel::test {

int flood_signal_count() {
  const char* wanted = std::getenv("TARSEL_FLOOD_SIGNALS");
  // A set value goes through atoi, so text that does not begin with a number gives 0 signals, not
  // the default.
  return wanted != nullptr ? std::atoi(wanted) : 10000;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

long resident_kib() {
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
}
#else
long resident_kib() {
  std::ifstream statm{"/proc/self/statm"};
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  // statm counts pages: with 4096-byte pages, 2560 resident pages times 4 give 10240 KiB.
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
#endif

long growth_kib_during(const std::function<void()>& work) {
  const long before = resident_kib();
  std::atomic<bool> done{false};
  // Starting at `before` keeps the result from going negative: if memory only shrinks, the growth
  // is 0.
  std::atomic<long> peak{before};
  std::thread sampler{[&] {
    while (!done) {
      const long now = resident_kib();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
  }};
  work();
  // Must precede join(), since the sampler loops until it sees this flag.
  done = true;
  sampler.join();
  return peak - before;
}

}  // namespace tarsel::test
