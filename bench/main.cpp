// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// One binary for every figure of the benchmark: Google Benchmark's run with
// the report table (the default), fixed numbers of calls for callgrind
// (--mode=library-calls N and its baselines), and the service's own side
// (--mode=serve), which the other modes start as a child process.
#include "baselines.hpp"
#include "bus_benchmarks.hpp"
#include "bus_monitor.hpp"
#include "call_modes.hpp"
#include "decode_benchmark.hpp"
#include "environment.hpp"
#include "in_flight.hpp"
#include "memory.hpp"
#include "report.hpp"
#include "tarsel.h"
#include "watch_benchmarks.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::bench {
namespace {

enum class run_mode { benchmarks, serve, calls, in_flight, watch };

struct options {
  run_mode mode = run_mode::benchmarks;
  call_kind calls = call_kind::library;
  in_flight_kind in_flight = in_flight_kind::async;
  long count = 0;
  long warmup = 20;
  bool hold = false;
  service_placement placement = service_placement::process;
  long memory_calls = 100000;
  long memory_threads = 4;
  bool baseline_first = false;
  bool smoke = false;
  bool count_messages = false;
  std::string bus_address;
  watch_options watch;
};

constexpr std::string_view usage =
    "usage: tarsel_bench [--benchmark_* options] [--service=process|thread]\n"
    "                    [--memory-calls=N] [--memory-threads=N] [--memory-baseline-first]\n"
    "                    [--smoke]\n"
    "       tarsel_bench --mode=library-calls|library-cpp-calls|floor-calls|baseline-calls\n"
    "                    |baseline-context-calls\n"
    "                    |baseline-none-calls|decode-calls|library-async-calls\n"
    "                    |library-cpp-async-calls\n"
    "                    |library-async-batch-calls N\n"
    "                    [--connection=fresh|held] [--warmup=N] [--count-messages]\n"
    "       tarsel_bench --mode=in-flight --in-flight=async|threads|sequential N [--warmup=N]\n"
    "       tarsel_bench --mode=watch --watch=rest [--lights=1..10] "
    "[--signals=none|together|spread]\n"
    "                    [--interval=MS] [--seconds=N]\n"
    "       tarsel_bench --mode=watch --watch=latency [--path=fast|slow] [--lights=N] "
    "[--changes=N]\n"
    "                    [--interval=MS]\n"
    "       tarsel_bench --mode=watch --watch=memory [--watches=N] [--lights=N] [--interval=MS]\n";

long parse_count(std::string_view text) {
  const std::string copy{text};
  char* end = nullptr;
  const long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || value < 0) throw std::invalid_argument("bad number: " + copy);
  return value;
}

std::optional<std::string_view> value_of(std::string_view argument, std::string_view option) {
  if (argument.substr(0, option.size()) != option) return std::nullopt;
  return argument.substr(option.size());
}

void set_mode(options& parsed, std::string_view mode) {
  if (mode == "benchmarks") {
    parsed.mode = run_mode::benchmarks;
    return;
  }
  if (mode == "serve") {
    parsed.mode = run_mode::serve;
    return;
  }
  if (mode == "in-flight") {
    parsed.mode = run_mode::in_flight;
    return;
  }
  if (mode == "watch") {
    parsed.mode = run_mode::watch;
    return;
  }
  parsed.mode = run_mode::calls;
  if (mode == "library-calls")
    parsed.calls = call_kind::library;
  else if (mode == "library-cpp-calls")
    parsed.calls = call_kind::library_cpp;
  else if (mode == "floor-calls")
    parsed.calls = call_kind::floor;
  else if (mode == "decode-calls")
    parsed.calls = call_kind::decode;
  else if (mode == "baseline-calls")
    parsed.calls = call_kind::baseline_plain;
  else if (mode == "baseline-context-calls")
    parsed.calls = call_kind::baseline_context;
  else if (mode == "baseline-none-calls")
    parsed.calls = call_kind::baseline_none;
  else if (mode == "library-async-calls")
    parsed.calls = call_kind::library_async;
  else if (mode == "library-cpp-async-calls")
    parsed.calls = call_kind::library_cpp_async;
  else if (mode == "library-async-batch-calls")
    parsed.calls = call_kind::library_async_batch;
  else
    throw std::invalid_argument("unknown mode: " + std::string{mode});
}

void parse_one(options& parsed, std::string_view argument) {
  if (auto mode = value_of(argument, "--mode=")) {
    set_mode(parsed, *mode);
  } else if (auto use = value_of(argument, "--connection=")) {
    if (*use != "held" && *use != "fresh") throw std::invalid_argument("--connection=held|fresh");
    parsed.hold = *use == "held";
  } else if (auto kind = value_of(argument, "--in-flight=")) {
    parsed.in_flight = parse_in_flight_kind(*kind);
  } else if (auto warmup = value_of(argument, "--warmup=")) {
    parsed.warmup = parse_count(*warmup);
  } else if (auto placement = value_of(argument, "--service=")) {
    if (*placement != "thread" && *placement != "process")
      throw std::invalid_argument("--service=process|thread");
    parsed.placement =
        *placement == "thread" ? service_placement::thread : service_placement::process;
  } else if (auto calls = value_of(argument, "--memory-calls=")) {
    parsed.memory_calls = parse_count(*calls);
  } else if (argument == "--memory-baseline-first") {
    parsed.baseline_first = true;
  } else if (auto threads = value_of(argument, "--memory-threads=")) {
    parsed.memory_threads = std::max(1L, parse_count(*threads));
  } else if (argument == "--smoke") {
    parsed.smoke = true;
  } else if (argument == "--count-messages") {
    parsed.count_messages = true;
  } else if (auto address = value_of(argument, "--bus-address=")) {
    parsed.bus_address = *address;
  } else if (parse_watch_option(parsed.watch, argument)) {
  } else if (!argument.empty() && argument[0] != '-') {
    parsed.count = parse_count(argument);
  } else {
    throw std::invalid_argument("unknown option: " + std::string{argument});
  }
}

options parse(int argc, char** argv) {
  options parsed;
  for (int i = 1; i < argc; ++i) parse_one(parsed, argv[i]);
  return parsed;
}

bool library_call() {
  int intensity = 0;
  GError* error = nullptr;
  const bool done = ts_get_intensity("led0", &intensity, &error) != 0;
  g_clear_error(&error);
  return done;
}

bool baseline_call() {
  int intensity = 0;
  GError* error = nullptr;
  const bool done = plain_get_intensity_in_private_context(&intensity, &error);
  g_clear_error(&error);
  return done;
}

struct memory_subject {
  const char* name;
  memory_call call;
};

constexpr memory_subject library_subject{"ts_get_intensity", library_call};
constexpr memory_subject baseline_subject{"b-ctx", baseline_call};

struct memory_run {
  memory_subject subject;
  bool hold;
};

// The baseline beside the library tells growth of GLib's own from the
// library's. Whatever runs first finds the process's memory still settling
// and grows the most, so the first run is made once more at the end.
std::vector<memory_run> memory_runs(bool baseline_first) {
  const memory_subject first = baseline_first ? baseline_subject : library_subject;
  const memory_subject second = baseline_first ? library_subject : baseline_subject;
  return {{first, true}, {second, true}, {first, false}, {second, false}, {first, true}};
}

void measure_memory(const options& parsed, report_context& context) {
  const int threads = static_cast<int>(parsed.memory_threads);
  for (const memory_run& run : memory_runs(parsed.baseline_first))
    context.memory.push_back(measure_rss_growth(run.subject.name, run.subject.call,
                                                parsed.memory_calls, threads, run.hold));
}

std::string own_executable() {
  char* path = g_file_read_link("/proc/self/exe", nullptr);
  if (path == nullptr) throw std::runtime_error("cannot find this program's path");
  std::string copy{path};
  g_free(path);
  return copy;
}

// The benchmark's own bus, so that nothing ever reaches the host's buses:
// this process's system and session bus addresses point at it. Start it
// before anything in the process looks up a bus, and before other threads
// start (it changes the environment).
std::unique_ptr<private_bus> start_private_bus() {
  GError* raw = nullptr;
  auto bus = private_bus::create("tarsel-bench", &raw);
  if (!bus || !bus->start(&raw)) {
    const internal::error_ptr error{raw};
    throw std::runtime_error(std::string{"cannot start dbus-daemon: "} + error->message);
  }
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().c_str(), TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), TRUE);
  return bus;
}

int run_benchmarks(const options& parsed) {
  const auto bus = start_private_bus();
  service_host service{*bus, parsed.placement, own_executable()};
  const environment shared{*bus, service};
  register_bus_benchmarks(shared);
  register_decode_benchmark();

  collecting_reporter reporter{benchmark::ConsoleReporter::OO_Tabular};
  benchmark::RunSpecifiedBenchmarks(&reporter);

  report_context context;
  context.judge_targets = !parsed.smoke;
  context.cores = static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
  context.service_placement =
      parsed.placement == service_placement::thread ? "thread of this process" : "child process";
  if (parsed.memory_calls > 0) measure_memory(parsed, context);
  print_report(std::cout, reporter.results(), context);
  return 0;
}

// The service runs in a child process, which callgrind does not follow, so
// that only the caller's instructions are counted. The two readings of the
// service's figures cost the same in a run of N calls as in one of 0; with
// --count-messages a bus monitor counts what the bus routes for the N calls.
int run_fixed_calls(const options& parsed) {
  if (parsed.calls == call_kind::decode)
    return make_calls(parsed.calls, parsed.warmup) && make_calls(parsed.calls, parsed.count) ? 0
                                                                                             : 1;
  const auto bus = start_private_bus();
  service_host service{*bus, service_placement::process, own_executable()};
  const auto monitor =
      parsed.count_messages ? std::make_unique<bus_monitor>(bus->address()) : nullptr;
  internal::connection_ptr held = parsed.hold ? hold_system_bus() : nullptr;
  if (!make_calls(parsed.calls, parsed.warmup)) return 1;
  const service_stats before = service.stats();
  if (monitor) monitor->start_window();
  if (!make_calls(parsed.calls, parsed.count)) return 1;
  if (monitor)
    std::cerr << "messages per call: " << describe_per_call(monitor->end_window(), parsed.count)
              << "\n";
  const service_stats after = service.stats();
  if (parsed.count > 0)
    std::cerr << "connections made per call: "
              << static_cast<double>(after.newest_connection - before.newest_connection) /
                     static_cast<double>(parsed.count)
              << "\n";
  return 0;
}

// One line on standard output for scripts/bench; fails if a call failed.
// The warm-up makes the library's connection and starts its thread, with
// blocking and asynchronous calls both, whatever is measured.
int run_in_flight(const options& parsed) {
  const auto bus = start_private_bus();
  service_host service{*bus, service_placement::process, own_executable()};
  if (!make_calls(call_kind::library, parsed.warmup) ||
      !make_calls(call_kind::library_async, parsed.warmup))
    return 1;
  const in_flight_result result = measure_in_flight(parsed.in_flight, parsed.count);
  std::cout << "in-flight: " << name_of(parsed.in_flight) << " calls " << result.calls
            << " threads " << result.threads << " failed " << result.failed << " seconds "
            << result.wall_seconds << " peak-added-kb " << result.peak_added_kb << " kept-kb "
            << result.kept_kb << "\n";
  return result.failed == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const options parsed = parse(argc, argv);
  switch (parsed.mode) {
    case run_mode::serve:
      return serve(parsed.bus_address);
    case run_mode::calls:
      return run_fixed_calls(parsed);
    case run_mode::in_flight:
      return run_in_flight(parsed);
    case run_mode::watch:
      return run_watch(parsed.watch, *start_private_bus());
    case run_mode::benchmarks:
      break;
  }
  const int status = run_benchmarks(parsed);
  benchmark::Shutdown();
  return status;
}

}  // namespace
}  // namespace tarsel::bench

int main(int argc, char** argv) {
  try {
    return tarsel::bench::run(argc, argv);
  } catch (const std::invalid_argument& problem) {
    std::cerr << "tarsel_bench: " << problem.what() << "\n" << tarsel::bench::usage;
    return 2;
  } catch (const std::exception& problem) {
    std::cerr << "tarsel_bench: " << problem.what() << "\n";
    return 1;
  }
}
