// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "memory.hpp"

#include "baselines.hpp"
#include "common/glib_handles.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarsel::bench {

// Takes readings of this process's memory, and runs a call many times over several threads with a
// reading between equal parts of the work. The figures come from /proc and from glibc's mallinfo2,
// and read_memory puts them into one record. measure_rss_growth shares out the calls, stops its
// workers at a barrier for each reading and judges failure once they have all ended. Here statm
// gives pages, so with 4096-byte pages 300 resident pages are 1200 kB.
long resident_kb() {
  std::ifstream statm{"/proc/self/statm"};
  long size_pages = 0;
  long resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
}

long anonymous_resident_kb() {
  std::ifstream status{"/proc/self/status"};
  std::string field;
  // Read word by word, so the number wanted is the word right after its label; the kernel gives it
  // in kB already. Without such a label the result is 0.
  while (status >> field) {
    long value = 0;
    if (field == "RssAnon:" && status >> value) return value;
  }
  return 0;
}

namespace {

constexpr long least_warmup_calls_per_thread = 50;
constexpr long warmup_share = 10;

bool call_repeatedly(memory_call call, long count) {
  for (long i = 0; i < count; ++i)
    if (!call()) return false;
  return true;
}

long kilobytes(size_t bytes) {
  return static_cast<long>(bytes / 1024);
}

// The first total % parts shares get one more, so that the shares add up to total: 10 over 4 gives
// 3, 3, 2, 2.
long part_of(long total, long parts, long index) {
  return total / parts + (index < total % parts ? 1 : 0);
}

}  // namespace

memory_reading read_memory() {
  memory_reading reading;
  reading.rss_kb = resident_kb();
  reading.anonymous_kb = anonymous_resident_kb();
  const struct mallinfo2 totals = mallinfo2();
  // Blocks mapped on their own are in hblkhd and in neither uordblks nor arena, so both sums add
  // it.
  reading.heap_kb = kilobytes(totals.uordblks + totals.hblkhd);
  reading.heap_footprint_kb = kilobytes(totals.arena + totals.hblkhd);
  return reading;
}

rss_change measure_rss_growth(const std::string& subject, memory_call call, long calls, int threads,
                              bool hold) {
  internal::connection_ptr held = hold ? hold_system_bus() : nullptr;
  rss_change change{subject, calls, threads, hold, {}};
  // Twice per reading: once when the workers have stopped, once to let them
  // go on after it.
  std::barrier sync{threads + 1};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  // With 4 threads and 1000 calls this is max(200, 100), so 50 calls for each thread.
  const long warmup = std::max(least_warmup_calls_per_thread * threads, calls / warmup_share);
  for (int index = 0; index < threads; ++index) {
    const long share = part_of(calls, threads, index);
    const long warmup_part = part_of(warmup, threads, index);
    workers.emplace_back([&sync, &failed, call, share, warmup_part] {
      // A failed worker still goes on to every barrier wait; if it left early, the others and the
      // reading thread would wait for ever.
      if (!call_repeatedly(call, warmup_part)) failed = true;
      for (int quarter = 0; quarter < memory_quarters; ++quarter) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        if (!call_repeatedly(call, part_of(share, memory_quarters, quarter))) failed = true;
      }
      sync.arrive_and_wait();
    });
  }
  for (int quarter = 0; quarter < memory_quarters; ++quarter) {
    sync.arrive_and_wait();
    change.readings.push_back(read_memory());
    sync.arrive_and_wait();
  }
  sync.arrive_and_wait();
  change.readings.push_back(read_memory());
  for (std::thread& worker : workers) worker.join();
  if (failed) throw std::runtime_error("a call of " + subject + " failed during the memory run");
  return change;
}

}  // namespace tarsel::bench
