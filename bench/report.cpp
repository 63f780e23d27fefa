// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "report.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numeric>
#include <ostream>
#include <sstream>

namespace tarsel::bench {
namespace {

// Google Benchmark reports a time in the run's own unit; multiplying by this factor gives the
// nanoseconds that the rest of the file works in. A time of 2.5 in kMicrosecond becomes 2.5 × 1e3
// = 2500 ns.
double ns_per_unit(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  // Reached only by a value outside the four enumerators, which then counts as nanoseconds.
  return 1;
}

// Taken by value, so the sort leaves the caller's order alone. An even count averages the two
// middle values: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. No values give 0, which the tables treat as
// no figure.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Sample standard deviation over the mean, as a fraction: {90, 100, 110} has mean 100 and squares
// 200, so sqrt(200 / 2) / 100 = 0.1. Fewer than two values have no spread, and would make the
// divisor size - 1 zero.
double coefficient_of_variation(const std::vector<double>& values) {
  if (values.size() < 2) return 0;
  const double mean =
      std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  double squares = 0;
  for (double value : values) squares += (value - mean) * (value - mean);
  // The test on the mean keeps a zero mean from dividing.
  return mean > 0 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) / mean : 0;
}

// The lookups in table_printer spell these keys out, as in "threads/held/floor@16", so both must
// change together. Repetitions and aggregates of one benchmark get the same key and so gather in
// one entry; benchmarks that differ only in their arguments would too.
std::string key_of(const benchmark::BenchmarkReporter::Run& run) {
  std::string key = run.run_name.function_name;
  if (!run.run_name.threads.empty()) {
    key += '@';
    key += std::to_string(run.threads);
  }
  return key;
}

// A stream of its own for each number, so that precision and format never stick to the report's
// stream.
std::string fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

// ---- The table -----------------------------------------------------------

constexpr int thread_counts[] = {1, 4, 16, 64};

// The name is joined to a group such as "held/" to form the key of a result, so it must match the
// registered benchmark's name.
struct bus_row {
  const char* name;   // benchmark name without the group
  const char* label;  // what the row measures
  int sequences;      // proxy-and-call sequences one call makes
};

// The order here is the order of the printed rows. A row without a result is left out of the
// table, so a filtered run needs no change here.
constexpr bus_row bus_rows[] = {
    {"floor", "(a) g_dbus_connection_call_sync, held connection", 1},
    {"b_plain", "(b-plain) proxy, GetIntensity, unref", 1},
    {"b_context", "(b-ctx) the same in a private main context", 1},
    {"b_none", "(b-none) b-ctx with G_DBUS_PROXY_FLAGS_NONE", 1},
    {"ts_get_intensity", "ts_get_intensity (method getter)", 1},
    {"ts_get_sync_day_night", "ts_get_sync_day_night (property getter)", 1},
    {"ts_set_intensity", "ts_set_intensity (setter)", 1},
    {"ts_get_light_info", "ts_get_light_info (ten groups)", 1},
    {"ts_get_number_of_lights", "ts_get_number_of_lights (two calls)", 2},
    {"ts_get_service_capability", "ts_get_service_capability (seven probes)", 7},
    {"ts_set_manual_intensity", "ts_set_manual_intensity (logic service)", 1},
};

// Works on references: the stream and the results must outlive the printer, and the map must not
// change while it prints. Each table returns early when it has no results to show, and a missing
// reference value turns into "-" in its column.
class table_printer {
 public:
  table_printer(std::ostream& out, const std::map<std::string, result>& results)
      : out_{out}, results_{results} {}

  // A failed benchmark counts as absent here, so its time never serves as a reference or reaches a
  // target. The pointer leads into the map and is null when there is nothing usable.
  const result* find(const std::string& key) const {
    auto found = results_.find(key);
    return found != results_.end() && found->second.error.empty() ? &found->second : nullptr;
  }

  double time_of(const std::string& key) const {
    const result* found = find(key);
    return found != nullptr ? found->ns_per_call : 0;
  }

  // Zero stands for "no figure" on both sides, which also rules out a division by zero. For
  // example, 3000 against 2000 gives "1.50", and 3000 against 0 gives "-".
  std::string ratio(double time, double reference) const {
    return time > 0 && reference > 0 ? fixed(time / reference, 2) : "-";
  }

  std::string counter(const result& row, const char* name, int digits = 2) const {
    auto found = row.counters.find(name);
    return found != row.counters.end() ? fixed(found->second, digits) : "-";
  }

  // Column (a) divides by the held floor in both groups, since opening a connection is part of
  // what the fresh rows are to show. The two baselines come from the row's own group.
  void bus_group(const char* group, const char* title) {
    const std::string prefix = std::string{group} + "/";
    if (!any_with_prefix(prefix)) return;
    const double floor = time_of("held/floor");
    const double plain = time_of(prefix + "b_plain");
    const double context = time_of(prefix + "b_context");
    out_ << "\n"
         << title << "\n\n"
         << "| row | µs/call | ±% | ×(a) | ×(b-plain) | ×(b-ctx) | ×(b-ctx) per sequence | "
            "connects/call | daemon cores |\n"
         << "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const bus_row& row : bus_rows) {
      const std::string key = prefix + row.name;
      // Looks in the map itself and not through find(), which hides failed benchmarks: here a
      // failure gets a row with its message, and only a benchmark that did not run is skipped.
      auto found = results_.find(key);
      if (found == results_.end()) continue;
      if (!found->second.error.empty()) {
        out_ << "| " << row.label << " | failed: " << found->second.error << " |\n";
        continue;
      }
      const result& each = found->second;
      const double time = each.ns_per_call;
      // The spread needs more than one repetition. The per-sequence column first divides the time
      // by the row's sequences: a call of 14 µs with 7 sequences counts as 2 µs, which against a
      // b_context of 2 µs gives 1.00.
      out_ << "| " << row.label << " | " << fixed(time / 1e3, 1) << " | "
           << (each.repetitions > 1 ? fixed(each.cv * 100, 1) : "-") << " | " << ratio(time, floor)
           << " | " << ratio(time, plain) << " | " << ratio(time, context) << " | "
           << ratio(time / row.sequences, context) << " | " << counter(each, "connects_per_call")
           << " | " << counter(each, "daemon_cores") << " |\n";
    }
  }

  // The map is sorted, so the keys with this prefix stand together and the first of them is what
  // lower_bound returns; one comparison settles it. It matches from the start of the key: "held/"
  // does not find "threads/held/floor@1".
  bool any_with_prefix(const std::string& prefix) const {
    auto first = results_.lower_bound(prefix);
    return first != results_.end() && first->first.compare(0, prefix.size(), prefix) == 0;
  }

  // Rows compare rates and not times, so a ratio above 1 means more calls per second, the reverse
  // of the ratios in bus_group().
  void thread_group() {
    if (!any_with_prefix("threads/")) return;
    out_ << "\nThreads: total calls per second of all threads together; ×(a): against the "
            "floor at as many threads\n\n"
         << "| row | threads | calls/s | ×(1 thread) | ×(a) | µs/call | CPU µs/call | daemon cores "
            "| "
            "dispatch cores | gdbus cores |\n"
         << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const char* name :
         {"threads/held/floor", "threads/held/ts_get_intensity", "threads/fresh/ts_get_intensity",
          "threads/held/b_plain", "threads/fresh/b_plain"}) {
      // The same benchmark on one thread is the base for scaling. If it was not run, this is 0 and
      // the scaling column shows "-".
      const double one = calls_per_second(std::string{name} + "@1");
      for (int threads : thread_counts) {
        const std::string at = '@' + std::to_string(threads);
        const result* row = find(std::string{name} + at);
        if (row == nullptr) continue;
        const double rate = calls_per_second(std::string{name} + at);
        // The floor at the same number of threads, held also for the fresh rows.
        const double floor = calls_per_second(std::string{"threads/held/floor"} + at);
        out_ << "| " << name << " | " << threads << " | " << fixed(rate, 0) << " | "
             << ratio(rate, one) << " | " << ratio(rate, floor) << " | "
             << fixed(row->ns_per_call / 1e3, 1) << " | " << counter(*row, "cpu_us_per_call", 0)
             << " | " << counter(*row, "daemon_cores") << " | " << counter(*row, "dispatch_cores")
             << " | " << counter(*row, "gdbus_cores") << " |\n";
      }
    }
  }

  // items_per_second is the counter Google Benchmark fills from SetItemsProcessed. A missing
  // result and a missing counter both give 0, which ratio() and the targets take as no figure.
  double calls_per_second(const std::string& key) const {
    const result* row = find(key);
    if (row == nullptr) return 0;
    auto found = row->counters.find("items_per_second");
    return found != row->counters.end() ? found->second : 0;
  }

  void decoding() {
    const result* row = find("decode/ten_groups");
    if (row == nullptr) return;
    out_ << "\nDecoding a ten-group inventory text, no bus: " << fixed(row->ns_per_call / 1e3, 2)
         << " µs per decode" << (row->repetitions > 1 ? " (±" + fixed(row->cv * 100, 1) + "%)" : "")
         << "\n";
  }

  void memory(const std::vector<rss_change>& changes) {
    if (changes.empty()) return;
    out_ << "\nMemory, in KB: the RSS after a warm-up of a tenth as many calls and after each\n"
            "quarter of the calls; growth of the RSS, over the second half, of its anonymous\n"
            "part, of the allocator's bytes in use and of what the allocator holds\n\n"
         << "| calls of | calls | threads | connection | RSS before → after each quarter | "
            "growth | second half | anonymous | heap in use | heap footprint |\n"
         << "|---|---:|---:|---|---|---:|---:|---:|---:|---:|\n";
    for (const rss_change& change : changes) {
      std::string steps;
      // Joins the readings in the order taken: 5000, 5020 and 5024 become "5000 → 5020 → 5024".
      for (const memory_reading& reading : change.readings)
        steps += (steps.empty() ? "" : " → ") + std::to_string(reading.rss_kb);
      out_ << "| " << change.subject << " | " << change.calls << " | " << change.threads << " | "
           << (change.held ? "held" : "fresh") << " | " << steps << " | " << change.growth_kb()
           << " | " << change.second_half_growth_kb() << " | " << change.anonymous_growth_kb()
           << " | " << change.heap_growth_kb() << " | " << change.footprint_growth_kb() << " |\n";
    }
  }

  void targets(const report_context& context) {
    out_ << "\nTargets (instructions, messages, the daemon's instructions: scripts/bench "
            "--callgrind)\n";
    floor_throughput_target("held");
    floor_throughput_target("fresh");
    wall_time_figure("held");
    wall_time_figure("fresh");
    memory_target(context.memory);
    decoding_target();
    thread_target(context.cores);
  }

 private:
  // A missed target changes only the word printed; nothing is returned or thrown, so the caller
  // does not learn of it.
  void verdict(const std::string& what, bool met, const std::string& figure) {
    out_ << "- " << what << ": " << figure << " — " << (met ? "met" : "MISSED") << "\n";
  }

  // Both groups are held against the same held floor. With 95000 calls/s against 100000 the figure
  // is 0.950 and the target is met; with 89000 it is 0.890 and missed. Without both rates no line
  // is printed.
  void floor_throughput_target(const std::string& group) {
    const double library = calls_per_second("threads/" + group + "/ts_get_intensity@16");
    const double floor = calls_per_second("threads/held/floor@16");
    if (library <= 0 || floor <= 0) return;
    verdict(
        "calls/s of ts_get_intensity from 16 threads ≥ 0.9 × the floor's, " + group + " connection",
        library >= 0.9 * floor,
        fixed(library / floor, 3) + " × (" + fixed(library, 0) + " against " + fixed(floor, 0) +
            ")");
  }

  // No target: the figure beside the floor and the hand-written sequence.
  void wall_time_figure(const std::string& group) {
    const result* library = find(group + "/ts_get_intensity");
    const result* floor = find("held/floor");
    const result* plain = find(group + "/b_plain");
    if (library == nullptr || floor == nullptr || plain == nullptr) return;
    // The relative errors of a quotient's two parts add as squares if they are independent: 3 %
    // and 4 % give 5 %.
    const double noise = std::hypot(library->cv, floor->cv);
    out_ << "- wall time of ts_get_intensity, " << group
         << " connection: " << fixed(library->ns_per_call / floor->ns_per_call, 3)
         << " × (a), noise ±" << fixed(noise * 100, 1) << "%; "
         << fixed(library->ns_per_call / plain->ns_per_call, 3) << " × (b-plain)\n";
  }

  // The baseline's growth in the same setting stands beside the library's;
  // of two runs in one setting, the later one is judged, the first one shown.
  void memory_target(const std::vector<rss_change>& changes) {
    for (bool held : {true, false}) {
      const rss_change* library = find_change(changes, "ts_get_intensity", held, true);
      if (library == nullptr) continue;
      const rss_change* first = find_change(changes, "ts_get_intensity", held, false);
      const rss_change* baseline = find_change(changes, "b-ctx", held, true);
      const std::string what = std::string{"RSS growth over "} + std::to_string(library->calls) +
                               " calls (" + (held ? "held" : "fresh") + ") < 100 KB";
      std::string figure = std::to_string(library->growth_kb()) + " KB (heap in use " +
                           std::to_string(library->heap_growth_kb()) + " KB";
      // Compares addresses, not values: with a single run both searches return the same entry, and
      // there is no first run to mention.
      if (first != library)
        figure += "; in the first run " + std::to_string(first->growth_kb()) + " KB";
      if (baseline != nullptr) figure += "; b-ctx " + std::to_string(baseline->growth_kb()) + " KB";
      figure += ")";
      // Growth over fewer calls says little about a limit set for 100,000, so a shorter run shows
      // its figure without a verdict.
      if (library->calls < 100000)
        out_ << "- " << what << ": " << figure << " (target is for 100,000 calls)\n";
      else
        verdict(what, library->growth_kb() < 100, figure);
    }
  }

  // The last run of that subject and setting, or the first.
  static const rss_change* find_change(const std::vector<rss_change>& changes,
                                       const std::string& subject, bool held, bool last) {
    const rss_change* found = nullptr;
    for (const rss_change& change : changes) {
      if (change.subject != subject || change.held != held) continue;
      // The first match ends the search at once; for the last one, found is overwritten until the
      // list ends. The result points into the caller's vector, or is null without a match.
      if (!last && found == nullptr) return &change;
      found = &change;
    }
    return found;
  }

  void decoding_target() {
    const result* row = find("decode/ten_groups");
    if (row == nullptr) return;
    // The limit is strict and in nanoseconds: 4800 is met and shown as "4.80 µs", exactly 5000 is
    // missed.
    verdict("decoding a ten-group inventory < 5 µs", row->ns_per_call < 5000,
            fixed(row->ns_per_call / 1e3, 2) + " µs");
  }

  void thread_target(unsigned cores) {
    const double one = calls_per_second("threads/held/ts_get_intensity@1");
    const double sixteen = calls_per_second("threads/held/ts_get_intensity@16");
    if (one <= 0 || sixteen <= 0) return;
    const std::string figure =
        fixed(sixteen / one, 2) + " × one thread on " + std::to_string(cores) + " cores";
    // Fewer than four cores cannot run four threads at once, so the speed-up is shown but not
    // judged. On more, 90000 calls/s against 20000 gives 4.50 and is met.
    if (cores < 4)
      out_ << "- 16 threads ≥ 4 × one thread: " << figure << " (needs 4 or more cores)\n";
    else
      verdict("16 threads ≥ 4 × one thread (held connection)", sixteen / one >= 4, figure);
  }

  std::ostream& out_;
  const std::map<std::string, result>& results_;
};

}  // namespace

// Called by Google Benchmark as results come in, possibly more than once for one benchmark, so
// everything here adds to the entry in samples_ and results() draws the figures together at the
// end.
void collecting_reporter::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    samples& each = samples_[key_of(run)];
    // A failed run adds no time. Its message marks the whole benchmark as failed, even if other
    // repetitions succeeded; a later failure replaces an earlier message.
    if (run.error_occurred) {
      each.error = run.error_message;
      continue;
    }
    if (run.run_type == Run::RT_Aggregate) {
      // An aggregate in per cent, such as cv, is a plain fraction here, 0.05 for 5 %. It has no
      // time unit, so scaling it by ns_per_unit would falsify it.
      if (run.aggregate_unit == benchmark::kPercentage)
        each.aggregate_fraction[run.aggregate_name] = run.real_accumulated_time;
      else
        each.aggregate_ns[run.aggregate_name] =
            run.GetAdjustedRealTime() * ns_per_unit(run.time_unit);
      // Every aggregate carries counters under the same names; taking them from the median alone
      // keeps the others from overwriting them.
      if (run.aggregate_name == "median")
        for (const auto& [name, value] : run.counters) each.median_counters[name] = value.value;
      continue;
    }
    each.ns_per_call.push_back(run.GetAdjustedRealTime() * ns_per_unit(run.time_unit));
    for (const auto& [name, value] : run.counters) each.counters[name].push_back(value.value);
  }
}

// Medians of the repetitions where they were reported one by one, else
// Google Benchmark's own aggregates.
std::map<std::string, result> collecting_reporter::results() const {
  std::map<std::string, result> out;
  for (const auto& [key, each] : samples_) {
    result& row = out[key];
    row.error = each.error;
    if (!each.ns_per_call.empty()) {
      row.ns_per_call = median(each.ns_per_call);
      row.cv = coefficient_of_variation(each.ns_per_call);
      row.repetitions = static_cast<int>(each.ns_per_call.size());
      for (const auto& [name, values] : each.counters) row.counters[name] = median(values);
    } else if (each.aggregate_ns.count("median") != 0) {
      row.ns_per_call = each.aggregate_ns.at("median");
      auto cv = each.aggregate_fraction.find("cv");
      row.cv = cv != each.aggregate_fraction.end() ? cv->second : 0;
      // The number of repetitions is not known from the aggregates. Any value above 1 does, as the
      // tables only test for that before they print the spread.
      row.repetitions = 2;
      row.counters = each.median_counters;
    }
  }
  return out;
}

// The results are passed in complete, since each table looks up its references among them. Whether
// the targets are judged is the caller's choice, made in the context.
void print_report(std::ostream& out, const std::map<std::string, result>& results,
                  const report_context& context) {
  table_printer printer{out, results};
  out << "\n## libtarsel benchmark: " << context.cores << " cores online, service in a "
      << context.service_placement << "\n";
  printer.bus_group("held", "Held connection: the program holds g_bus_get_sync for its lifetime");
  printer.bus_group("fresh", "Fresh connection: nothing holds it; GLib connects anew per call");
  printer.thread_group();
  printer.decoding();
  printer.memory(context.memory);
  if (context.judge_targets)
    printer.targets(context);
  else
    out << "\nSmoke run: too few iterations for the figures to mean anything.\n";
}

}  // namespace tarsel::bench
