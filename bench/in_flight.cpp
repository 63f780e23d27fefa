// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "in_flight.hpp"

#include "common/glib_handles.hpp"
#include "memory.hpp"
#include "tarsel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarsel::bench {

// Measures the time and memory that a number of ts_get_intensity calls take when made
// asynchronously, from several threads or one after another. measure_in_flight resets the peak
// RSS, notes the current RSS, runs the chosen kind and then reads the clock and the memory again.
// The asynchronous path keeps its progress in one async_run, which start_one and on_intensity pass
// between them while a main loop runs. A name that matches no kind is rejected with
// std::invalid_argument.
in_flight_kind parse_in_flight_kind(std::string_view name) {
  if (name == "async") return in_flight_kind::async;
  if (name == "threads") return in_flight_kind::threads;
  if (name == "sequential") return in_flight_kind::sequential;
  throw std::invalid_argument("--in-flight=async|threads|sequential");
}

const char* name_of(in_flight_kind kind) {
  switch (kind) {
    case in_flight_kind::async:
      return "async";
    case in_flight_kind::threads:
      return "threads";
    case in_flight_kind::sequential:
      return "sequential";
  }
  return "?";
}

namespace {

struct async_run {
  long to_start = 0;
  long outstanding = 0;
  long failed = 0;
  GMainLoop* loop = nullptr;
};

void start_one(async_run& run);

// Each finished call starts the next, which keeps the number in flight steady until none are left
// to start. With 5 calls and a window of 2, the first three completions start calls 3 to 5, the
// fourth leaves one outstanding and the fifth quits the loop.
void on_intensity(GObject*, GAsyncResult* result, gpointer data) {
  auto& run = *static_cast<async_run*>(data);
  int intensity = 0;
  GError* error = nullptr;
  if (!ts_get_intensity_finish(result, &intensity, &error)) ++run.failed;
  g_clear_error(&error);
  --run.outstanding;
  if (run.to_start > 0)
    start_one(run);
  else if (run.outstanding == 0)
    g_main_loop_quit(run.loop);
}

void start_one(async_run& run) {
  --run.to_start;
  ++run.outstanding;
  ts_get_intensity_async("led0", nullptr, on_intensity, &run);
}

bool blocking_call() {
  int intensity = 0;
  GError* error = nullptr;
  const bool done = ts_get_intensity("led0", &intensity, &error) != 0;
  g_clear_error(&error);
  return done;
}

long blocking_calls(long count) {
  long failed = 0;
  for (long i = 0; i < count; ++i)
    if (!blocking_call()) ++failed;
  return failed;
}

long threaded_calls(long count, long threads) {
  std::atomic<long> failed{0};
  std::vector<std::thread> callers;
  callers.reserve(static_cast<std::size_t>(threads));
  for (long t = 0; t < threads; ++t) {
    // The first threads take the remainder: 10 calls on 4 threads are split 3, 3, 2 and 2. threads
    // must not be 0.
    const long share = count / threads + (t < count % threads ? 1 : 0);
    callers.emplace_back([share, &failed] { failed += blocking_calls(share); });
  }
  // The lambdas refer to the local failed, so the threads must end before it is read and goes out
  // of scope.
  for (std::thread& caller : callers) caller.join();
  return failed;
}

// The name must include the colon, as in "VmHWM:", since whole words are compared.
long status_field_kb(const char* name) {
  std::ifstream status{"/proc/self/status"};
  std::string field;
  while (status >> field) {
    long value = 0;
    if (field == name && status >> value) return value;
  }
  throw std::runtime_error(std::string{"no "} + name + " in /proc/self/status");
}

// Sets this process's peak RSS back to its current RSS, so that the peak
// read afterwards is that of the calls alone.
void reset_peak_rss() {
  std::ofstream clear{"/proc/self/clear_refs"};
  clear << "5\n";
  // Forces the buffered write out, so that a refusal shows in the check below.
  clear.flush();
  if (!clear) throw std::runtime_error("cannot reset the peak RSS through /proc/self/clear_refs");
}

}  // namespace

long async_calls(long count, long window) {
  const internal::main_context_ptr context{g_main_context_new()};
  // Pushed before the first call, so that the calls report back on the context that the loop runs.
  g_main_context_push_thread_default(context.get());
  const internal::main_loop_ptr loop{g_main_loop_new(context.get(), FALSE)};
  async_run run{count, 0, 0, loop.get()};
  for (long i = 0; i < std::min(count, window); ++i) start_one(run);
  // With no call started nothing would quit the loop, so it is not entered. For the same reason
  // window must be at least 1 when there are calls to make.
  if (count > 0) g_main_loop_run(loop.get());
  g_main_context_pop_thread_default(context.get());
  return run.failed;
}

in_flight_result measure_in_flight(in_flight_kind kind, long count) {
  in_flight_result result;
  result.calls = count;
  // The lower bound of 1 keeps a count of 0 from causing a division by zero in threaded_calls.
  result.threads = kind == in_flight_kind::threads ? std::clamp(count, 1L, max_caller_threads) : 1;
  reset_peak_rss();
  const long before_kb = resident_kb();
  const auto start = std::chrono::steady_clock::now();
  switch (kind) {
    case in_flight_kind::async:
      result.failed = async_calls(count, count);
      break;
    case in_flight_kind::threads:
      result.failed = threaded_calls(count, result.threads);
      break;
    case in_flight_kind::sequential:
      result.failed = blocking_calls(count);
      break;
  }
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Read after the wall time has been taken, so that parsing /proc is not timed. This is the
  // highest point of the run above the starting RSS, and kept_kb is what remains afterwards.
  result.peak_added_kb = status_field_kb("VmHWM:") - before_kb;
  result.kept_kb = resident_kb() - before_kb;
  return result;
}

}  // namespace tarsel::bench
