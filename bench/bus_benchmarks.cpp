// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_benchmarks.hpp"

#include "baselines.hpp"
#include "common/glib_handles.hpp"
#include "tarsel.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <utility>

namespace tarsel::bench {
namespace {

// Whether the benchmark holds its own reference to the system-bus
// connection. Without one, the connection goes with the last proxy and the
// next call connects anew.
enum class connection_use { held, fresh };

const char* group_name(connection_use use) {
  return use == connection_use::held ? "held" : "fresh";
}

// Average number of cores kept busy: 1.5 s of CPU over 3 s of wall time gives 0.5. An empty
// interval gives 0 instead of a division by zero.
double cores_used(double cpu_before, double cpu_after, double seconds) {
  return seconds > 0 ? (cpu_after - cpu_before) / seconds : 0;
}

// Counters of the whole run, set by the first thread only (Google Benchmark
// adds up the counters of all threads).
void report_where_time_went(benchmark::State& state, const reading& before, const reading& after) {
  const double seconds = std::chrono::duration<double>(after.at - before.at).count();
  // iterations() is the count of one thread, and the threads of a run make the same number each:
  // 1000 iterations on 4 threads are 4000 calls.
  const auto calls = static_cast<double>(state.iterations()) * state.threads();
  state.counters["connects_per_call"] =
      calls > 0 ? static_cast<double>(after.service.newest_connection -
                                      before.service.newest_connection) /
                      calls
                : 0;
  state.counters["daemon_cores"] = cores_used(before.daemon_cpu, after.daemon_cpu, seconds);
  state.counters["dispatch_cores"] =
      cores_used(before.service.dispatch_cpu_seconds, after.service.dispatch_cpu_seconds, seconds);
  state.counters["gdbus_cores"] = cores_used(before.gdbus_cpu, after.gdbus_cpu, seconds);
  // CPU of the callers and of this process's GDBus thread per call: it grows
  // with the threads when they fight over locks.
  state.counters["cpu_us_per_call"] =
      calls > 0 ? (after.own_process_cpu - before.own_process_cpu) / calls * 1e6 : 0;
}

// Runs call (bool(GError**)) once per iteration; a failed call ends the run
// with its message.
template <typename Call>
void measure(benchmark::State& state, const environment& environment, connection_use use,
             Call call) {
  // Each thread takes its own reference before the loop and keeps it until the function returns,
  // so connecting stays outside the timed iterations. With fresh the handle is null and the calls
  // themselves bear that cost.
  internal::connection_ptr held = use == connection_use::held ? hold_system_bus() : nullptr;
  const bool first_thread = state.thread_index() == 0;
  // The other threads keep an empty reading that is not used. Google Benchmark lines the threads
  // up at the start and end of the loop, so the first thread's two readings bracket the calls of
  // all of them.
  const reading before = first_thread ? take_reading(environment) : reading{};
  for (auto _ : state) {
    GError* error = nullptr;
    if (!call(&error)) {
      // May be empty, since a reply of the wrong type fails a call without setting an error.
      internal::error_ptr owned{error};
      state.SkipWithError(owned ? owned->message : "the call failed");
      // SkipWithError does not leave a range-based loop by itself.
      break;
    }
  }
  if (first_thread) report_where_time_went(state, before, take_reading(environment));
  // Set by every thread, unlike the counters above: Google Benchmark sums the items, and each
  // thread adds its own iterations.
  state.SetItemsProcessed(state.iterations());
}

bool library_get_intensity(GError** error) {
  int intensity = 0;
  return ts_get_intensity("led0", &intensity, error) != 0;
}

bool library_get_sync_day_night(GError** error) {
  gboolean sync = FALSE;
  return ts_get_sync_day_night("led0", &sync, error) != 0;
}

bool library_set_intensity(GError** error) {
  return ts_set_intensity("led0", 50, error) != 0;
}

// Releases the records before looking at their number, so neither outcome leaks them. A count
// other than ten becomes an error, which stops the run instead of timing a different reply.
bool library_get_light_info(GError** error) {
  constexpr int groups_served = 10;
  TarselLightInfo* infos = nullptr;
  int count = 0;
  if (!ts_get_light_info(&infos, &count, error)) return false;
  ts_get_light_info_free(infos, count);
  if (count == groups_served) return true;
  tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  return false;
}

bool library_get_number_of_lights(GError** error) {
  int count = 0;
  return ts_get_number_of_lights(&count, error) != 0;
}

// ts_get_service_capability takes no error parameter, so its result is compared with the whole
// mask. Any other value is turned into an error, which ends the run with a message.
bool library_get_service_capability(GError** error) {
  constexpr int every_feature = 0x7F;
  if (ts_get_service_capability() == every_feature) return true;
  tarsel_set_error(error, TARSEL_ERROR_NOT_SUPPORTED);
  return false;
}

bool library_set_manual_intensity(GError** error) {
  return ts_set_manual_intensity("led0", 50, error) != 0;
}

// Like the other adapters, drops the value it fetched, so that the function fits call_function and
// can stand in a table.
bool baseline_plain(GError** error) {
  int intensity = 0;
  return plain_get_intensity(&intensity, error);
}

bool baseline_in_private_context(GError** error) {
  int intensity = 0;
  return plain_get_intensity_in_private_context(&intensity, error);
}

bool baseline_loading_everything(GError** error) {
  int intensity = 0;
  return loading_get_intensity_in_private_context(&intensity, error);
}

using call_function = bool (*)(GError**);

struct bus_case {
  const char* name;
  call_function call;
};

constexpr bus_case library_cases[] = {
    {"ts_get_intensity", library_get_intensity},
    {"ts_get_sync_day_night", library_get_sync_day_night},
    {"ts_set_intensity", library_set_intensity},
    {"ts_get_light_info", library_get_light_info},
    {"ts_get_number_of_lights", library_get_number_of_lights},
    {"ts_get_service_capability", library_get_service_capability},
    {"ts_set_manual_intensity", library_set_manual_intensity},
};

constexpr bus_case baseline_cases[] = {
    {"b_plain", baseline_plain},
    {"b_context", baseline_in_private_context},
    {"b_none", baseline_loading_everything},
};

// The lambda keeps a reference to environment, which must therefore outlive the benchmark run and
// not just the registration. Real time is reported because a caller spends part of each call
// waiting for the reply, which its own CPU time would miss.
benchmark::internal::Benchmark* add(const std::string& name, const environment& environment,
                                    connection_use use, call_function call) {
  return benchmark::RegisterBenchmark(name.c_str(),
                                      [&environment, use, call](benchmark::State& state) {
                                        measure(state, environment, use, call);
                                      })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

// Runs on each benchmark thread, which takes its own handle to the shared connection before the
// timed loop. There is no fresh variant, because the floor needs an open connection to call on.
void measure_floor(benchmark::State& state, const environment& environment) {
  internal::connection_ptr connection = hold_system_bus();
  measure(state, environment, connection_use::held, [&connection](GError** error) {
    int intensity = 0;
    return floor_get_intensity(connection.get(), &intensity, error);
  });
}

benchmark::internal::Benchmark* add_floor(const char* name, const environment& environment) {
  return benchmark::RegisterBenchmark(
             name, [&environment](benchmark::State& state) { measure_floor(state, environment); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

// Up to the library's bound on its calls in flight on its connection.
benchmark::internal::Benchmark* thread_counts(benchmark::internal::Benchmark* benchmark) {
  return benchmark->Threads(1)->Threads(4)->Threads(16)->Threads(64);
}

// Yields names such as threads/fresh/b_plain, each with four thread counts.
void register_threads(const environment& environment) {
  for (connection_use use : {connection_use::held, connection_use::fresh}) {
    const std::string group = std::string{"threads/"} + group_name(use) + "/";
    thread_counts(add(group + "ts_get_intensity", environment, use, library_get_intensity));
    thread_counts(add(group + "b_plain", environment, use, baseline_plain));
  }
  thread_counts(add_floor("threads/held/floor", environment));
}

}  // namespace

reading take_reading(const environment& environment) {
  reading now;
  now.service = environment.service.stats();
  now.daemon_cpu = cpu_seconds_of_process(environment.bus.pid());
  now.gdbus_cpu = cpu_seconds_of_threads_named("gdbus");
  now.own_process_cpu = cpu_seconds_of_process(getpid());
  // Read last in the before and after readings alike, so the time spent gathering a reading falls
  // within the interval just once.
  now.at = std::chrono::steady_clock::now();
  return now;
}

// Only registers; nothing is called on the bus here. Baselines and library functions are added
// once per connection_use, the floor only with a held connection.
void register_bus_benchmarks(const environment& environment) {
  add_floor("held/floor", environment);
  for (connection_use use : {connection_use::held, connection_use::fresh}) {
    const std::string group = std::string{group_name(use)} + "/";
    for (const bus_case& each : baseline_cases) add(group + each.name, environment, use, each.call);
    for (const bus_case& each : library_cases) add(group + each.name, environment, use, each.call);
  }
  register_threads(environment);
}

}  // namespace tarsel::bench
