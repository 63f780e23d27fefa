// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "watch_benchmarks.hpp"

#include "bus_monitor.hpp"
#include "common/glib_handles.hpp"
#include "event_loop.hpp"
#include "memory.hpp"
#include "sim_host.hpp"
#include "tarsel.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarsel::bench {
namespace {

using std::chrono::milliseconds;
using watch_ptr = internal::handle<TarselWatch, ts_watch_unref>;

// The first round of a watch, the simulator's start included, comes well
// within this on any machine the benchmark runs on.
constexpr milliseconds first_events_limit{30000};
// Signals of a rest run: one per light in this time.
constexpr milliseconds signal_period{1000};
// Fast changes follow each other after up to this long, so that they fall
// at every moment of the watch's rounds.
constexpr milliseconds fast_change_spacing{1000};
// The two values differ, so that going from one to the other is always a real change. Both lie
// inside the device's range of 0 to 100, and neither is the 100 it starts with.
constexpr int low_value = 40;
constexpr int high_value = 60;
constexpr const char* changed_light = "led0";
// The inventory text has tags for ten light groups, so has the simulator.
constexpr int most_lights = 10;

// An interval of 0 stands for the library's default. This gives the real length for waits and
// printed lines, while ts_watch_new is handed the option as it is.
milliseconds interval_of(const watch_options& options) {
  return milliseconds{options.interval_ms > 0 ? options.interval_ms
                                              : TARSEL_WATCH_DEFAULT_INTERVAL_MS};
}

// Its address is the watch's user data, so it must outlive the watch and stay where it is. Callers
// declare it before the watch, which is therefore released first. on_event may be empty: then
// events are only counted.
struct watch_record {
  long events = 0;
  std::function<void(const TarselWatchEvent*)> on_event;
};

// A watch of every light, its events counted in record.
watch_ptr make_watch(int interval_ms, watch_record& record) {
  // Captures nothing, so that it converts to a plain C callback; the record arrives through data.
  auto counted = [](const TarselWatchEvent* event, gpointer data) {
    auto& counted_in = *static_cast<watch_record*>(data);
    ++counted_in.events;
    if (counted_in.on_event) counted_in.on_event(event);
  };
  GError* error = nullptr;
  watch_ptr watch{ts_watch_new(nullptr, interval_ms, counted, &record, nullptr, &error)};
  if (!watch) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"ts_watch_new: "} + owned->message);
  }
  return watch;
}

// On the thread's default context (g_timeout_add would take the global one).
GSource* add_timer(milliseconds after, GSourceFunc fire, gpointer data) {
  // The caller owns the reference returned, and the context holds another from the attach.
  // Dropping the caller's leaves the timer running; g_source_destroy stops it.
  GSource* timer = g_timeout_source_new(static_cast<guint>(after.count()));
  g_source_set_callback(timer, fire, data, nullptr);
  g_source_attach(timer, g_main_context_get_thread_default());
  return timer;
}

// Gives the non-zero result of a failed run, so that a measurement can return it directly.
int failed(const char* what) {
  std::cerr << "tarsel_bench: " << what << "\n";
  return 1;
}

// ---- At rest, with and without the service's signals ---------------------

// Changes the manual intensity of the lights through the logic service, so
// that the simulator sends PropertiesChanged for each: every light once per
// signal_period, all at once or one after another.
class signal_source {
 public:
  // With 4 lights, spread changes one light every 250 ms and together changes all four every 1000
  // ms, so both send the same number of signals. The division drops the remainder: 3 lights give
  // 333 ms. Without signals no timer is made.
  signal_source(sim_host& sim, int lights, watch_signals kind)
      : sim_{sim},
        high_(static_cast<std::size_t>(lights)),
        together_{kind == watch_signals::together} {
    if (kind == watch_signals::none || lights == 0) return;
    const auto period = together_ ? signal_period : signal_period / lights;
    timer_.reset(add_timer(period, tick, this));
  }
  ~signal_source() {
    // Releasing the reference alone would leave the timer attached to the context, and it would
    // fire with a pointer to an object that is gone.
    if (timer_) g_source_destroy(timer_.get());
  }
  signal_source(const signal_source&) = delete;
  signal_source& operator=(const signal_source&) = delete;

 private:
  static gboolean tick(gpointer data) {
    auto& source = *static_cast<signal_source*>(data);
    const std::size_t count = source.together_ ? source.high_.size() : 1;
    for (std::size_t i = 0; i < count; ++i) source.change_next();
    return G_SOURCE_CONTINUE;
  }
  // Goes round the lights in order: with 3 lights 0, 1, 2 and 0 again. The modulo needs at least
  // one light, which holds because no timer is made for none.
  void change_next() {
    const std::size_t light = next_;
    next_ = (next_ + 1) % high_.size();
    // Flipped at each turn, so that every call sets a new value: a light gets 60 first, then 40,
    // then 60. Setting the same value again would change no property and bring no signal.
    high_[light] = !high_[light];
    sim_.set_manual_intensity("led" + std::to_string(light), high_[light] ? high_value : low_value);
  }

  sim_host& sim_;
  std::vector<bool> high_;
  bool together_;
  std::size_t next_ = 0;
  internal::handle<GSource, g_source_unref> timer_;
};

const char* name_of(watch_signals signals) {
  switch (signals) {
    case watch_signals::none:
      return "none";
    case watch_signals::together:
      return "together";
    case watch_signals::spread:
      return "spread";
  }
  return "?";
}

// Keys are a kind of message and a member, such as "call GetAllLED". The prefix "call " with its
// blank adds up all method calls, a longer one a single member.
long sum_of(const message_counts& counts, const std::string& prefix) {
  long total = 0;
  for (const auto& [kind, count] : counts)
    if (kind.starts_with(prefix)) total += count;
  return total;
}

message_counts calls_only(const message_counts& counts) {
  message_counts calls;
  for (const auto& [kind, count] : counts)
    if (kind.starts_with("call ")) calls[kind] = count;
  return calls;
}

// The window opens half an interval after the first round, so that the
// rounds it holds do not depend on where the window's ends fall.
int measure_rest(const watch_options& options, const bus::private_bus& bus) {
  sim_host sim{bus, options.lights};
  bus_monitor monitor{bus.address()};
  // The calls that change the lights are the benchmark's own and would otherwise count as the
  // watch's.
  monitor.ignore(g_dbus_connection_get_unique_name(sim.control()));
  event_loop loop;
  watch_record record;
  const watch_ptr watch = make_watch(options.interval_ms, record);
  if (!loop.run_until([&record] { return record.events > 0; }, first_events_limit))
    return failed("the watch gave no first events");
  // Started before the window opens, so that the signals are already flowing when counting begins.
  // It is declared after the loop and the simulator, which its timer uses, and so it goes before
  // them.
  const signal_source signals{sim, options.lights, options.signals};
  loop.run_for(interval_of(options) / 2);
  // Ends the start phase: what came until now is printed apart, and the second take serves as the
  // window's counts alone.
  const message_counts start = monitor.take();
  const long events_before = record.events;
  loop.run_for(std::chrono::seconds{options.seconds});
  const message_counts counts = monitor.take();
  const long calls = sum_of(counts, "call ");
  // GetAllLED is taken as the mark of one round, so its count is the number of rounds. The key is
  // looked for first because at() throws on a missing one.
  const long rounds = counts.contains("call GetAllLED") ? counts.at("call GetAllLED") : 0;
  // Also keeps the division by rounds below from dividing by zero.
  if (rounds == 0) return failed("the watch read nothing at rest");
  // 120 calls in a window of 30 seconds are 120 / 0.5, or 240 a minute.
  const double minutes = static_cast<double>(options.seconds) / 60.0;
  std::printf(
      "watch-rest: lights %d signals %s interval %lld seconds %ld calls %ld rounds %ld "
      "calls-per-minute %.1f calls-per-round %.2f signals-seen %ld events %ld\n",
      options.lights, name_of(options.signals),
      static_cast<long long>(interval_of(options).count()), options.seconds, calls, rounds,
      static_cast<double>(calls) / minutes,
      static_cast<double>(calls) / static_cast<double>(rounds),
      sum_of(counts, "signal PropertiesChanged"), record.events - events_before);
  // The start is given as plain counts, hence the divisor 1; the window's calls below are divided
  // by its rounds.
  std::printf("watch-rest-start calls: %s\n", describe_per_call(calls_only(start), 1).c_str());
  std::printf("watch-rest-calls per round: %s\n",
              describe_per_call(calls_only(counts), rounds).c_str());
  return 0;
}

// ---- From a change to its event ---------------------------------------------

double quantile(std::vector<double> values, double q) {
  // Sorts its own copy, so the caller's samples keep the order they were taken in. Needs at least
  // one value, since size() - 1 would wrap on an empty vector.
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  // Interpolates between neighbours: for 10, 20, 30, 40 and q 0.25 the position is 0.75, which
  // gives 10 + 0.75 * 10 = 17.5. For q 1 low and high are both the last index, which gives 40.
  return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

// One change of led0 at a time, made after a random pause once the event of
// the one before has come; the time is the callback's, on the caller's
// context, less the moment the change was sent.
class latency_run {
 public:
  // Works as a cycle: schedule() sets a timer, change() sends a new value and notes the time,
  // seen() takes the matching event and schedules the next. So at most one change is under way,
  // and an event can't be credited to the wrong one.
  latency_run(sim_host& sim, change_path path, long changes, milliseconds longest_pause)
      : sim_{sim}, path_{path}, changes_{changes}, longest_pause_{longest_pause} {}

  void start() { schedule(); }
  bool done() const { return static_cast<long>(samples_ms_.size()) >= changes_; }
  const std::vector<double>& samples_ms() const { return samples_ms_; }

  void seen(const TarselWatchEvent* event) {
    // Lets through only the event of the change now under way: same light, same setting, same
    // value. The order matters, because the value is read as an int32 only once the setting is
    // known to be the one that was changed.
    if (sent_at_ == 0 || tarsel_watch_event_get_kind(event) != TARSEL_WATCH_EVENT_CHANGED ||
        g_strcmp0(tarsel_watch_event_get_light_id(event), changed_light) != 0 ||
        g_strcmp0(tarsel_watch_event_get_setting(event), setting()) != 0 ||
        g_variant_get_int32(tarsel_watch_event_get_value(event)) != value_)
      return;
    // The monotonic clock counts microseconds: a difference of 2500 is kept as 2.5 ms.
    samples_ms_.push_back(static_cast<double>(g_get_monotonic_time() - sent_at_) / 1000.0);
    // Nothing is awaited from here on, so a further event with the same value adds no second
    // sample.
    sent_at_ = 0;
    if (!done()) schedule();
  }

 private:
  // The fast path sets the manual intensity and the slow one the controller's intensity, so each
  // has to wait for an event of a different setting.
  const char* setting() const {
    return path_ == change_path::fast ? "manual-intensity" : "intensity";
  }

  void schedule() {
    // The upper end is excluded, and the range must not be empty. It never is: the longest pause
    // is either the fixed spacing or an interval that interval_of has made positive.
    const auto pause =
        static_cast<guint>(g_random_int_range(0, static_cast<gint32>(longest_pause_.count())));
    // The context keeps the timer until it has fired, so this reference can go at once.
    g_source_unref(add_timer(milliseconds{pause}, change, this));
  }

  static gboolean change(gpointer data) {
    auto& run = *static_cast<latency_run*>(data);
    // Starts from the high value, so the first change sends 40, the next 60, and so on.
    run.value_ = run.value_ == low_value ? high_value : low_value;
    // Taken before the call is sent, so the sample covers the whole way: the sending, the
    // simulator's work, the watch noticing and the callback.
    run.sent_at_ = g_get_monotonic_time();
    if (run.path_ == change_path::fast)
      run.sim_.set_manual_intensity(changed_light, run.value_);
    else
      run.sim_.set_intensity(changed_light, run.value_);
    // Fires once; the next timer is made by seen(), when the event has arrived.
    return G_SOURCE_REMOVE;
  }

  sim_host& sim_;
  change_path path_;
  long changes_;
  milliseconds longest_pause_;
  int value_ = high_value;  // the simulator starts at the range's upper bound, 100
  // When the pending change was sent, in microseconds; 0 while no change is waiting for its event.
  gint64 sent_at_ = 0;
  std::vector<double> samples_ms_;
};

int measure_latency(const watch_options& options, const bus::private_bus& bus) {
  sim_host sim{bus, options.lights};
  event_loop loop;
  const milliseconds interval = interval_of(options);
  // For the slow path the pauses spread over a whole interval, so that changes fall anywhere
  // between two rounds and the samples show the full range of waiting times.
  const milliseconds longest_pause =
      options.path == change_path::fast ? fast_change_spacing : interval;
  latency_run run{sim, options.path, options.changes, longest_pause};
  watch_record record;
  const watch_ptr watch = make_watch(options.interval_ms, record);
  if (!loop.run_until([&record] { return record.events > 0; }, first_events_limit))
    return failed("the watch gave no first events");
  // Set only after the first events, which describe the lights as they were found and belong to no
  // change. The run is declared before the watch, so it is still there for as long as the watch
  // can call.
  record.on_event = [&run](const TarselWatchEvent* event) { run.seen(event); };
  run.start();
  // Allows each change twice its longest pause and interval: 20 fast changes at an interval of
  // 5000 ms get 30000 + 2 * 20 * 6000 = 270000 ms in all.
  const milliseconds limit = first_events_limit + 2 * options.changes * (longest_pause + interval);
  if (!loop.run_until([&run] { return run.done(); }, limit))
    return failed("a change never came as an event");
  const std::vector<double>& samples = run.samples_ms();
  const char* path = options.path == change_path::fast ? "fast" : "slow";
  std::printf(
      "watch-latency: path %s lights %d interval %lld changes %zu min-ms %.2f p25-ms %.2f "
      "median-ms %.2f p75-ms %.2f max-ms %.2f\n",
      path, options.lights, static_cast<long long>(interval.count()), samples.size(),
      quantile(samples, 0), quantile(samples, 0.25), quantile(samples, 0.5),
      quantile(samples, 0.75), quantile(samples, 1));
  std::printf("watch-latency-samples: path %s ms", path);
  for (double sample : samples) std::printf(" %.2f", sample);
  std::printf("\n");
  return 0;
}

// ---- The caller's memory per watch --------------------------------------------

// Makes count watches, waits for the first events of each and then for
// rest, reads the memory and releases them; nullopt when a watch gave none.
std::optional<memory_reading> watches_at_rest(event_loop& loop, const watch_options& options,
                                              long count, milliseconds rest) {
  // Given its full size at once and never resized, because each watch keeps the address of its
  // record. The watches are declared after it and so released before it, on the early return too.
  std::vector<watch_record> records(static_cast<std::size_t>(count));
  std::vector<watch_ptr> watches;
  for (watch_record& record : records) watches.push_back(make_watch(options.interval_ms, record));
  const auto all_started = [&records] {
    // Every watch must have reported, not just the first, or the reading would include some that
    // are still starting.
    return std::all_of(records.begin(), records.end(),
                       [](const watch_record& r) { return r.events > 0; });
  };
  if (!loop.run_until(all_started, first_events_limit)) return std::nullopt;
  loop.run_for(rest);
  // Read while all the watches are still alive; they are released as the function returns.
  return read_memory();
}

// A first watch made and released before the first reading, so that the
// library's connection, its thread and GLib's types are there already. The
// watches are made a second time once released, to tell memory kept for
// reuse from memory lost.
int measure_watch_memory(const watch_options& options, const bus::private_bus& bus) {
  sim_host sim{bus, options.lights};
  event_loop loop;
  const milliseconds settle{500};
  if (!watches_at_rest(loop, options, 1, milliseconds{0}))
    return failed("the watch gave no first events");
  // Gives the loop time to dispatch what the release has left behind, so that it does not fall
  // into the next reading.
  loop.run_for(settle);
  const memory_reading before = read_memory();
  // A round at rest after the first.
  const auto resting =
      watches_at_rest(loop, options, options.watches, interval_of(options) + settle);
  loop.run_for(settle);
  // Taken with the watches released: what the heap has beyond the first reading is what they left
  // behind.
  const memory_reading after = read_memory();
  // The first group is checked here, before resting is used below. The second group is made only
  // for what it leaves on the heap, so its own reading is dropped.
  if (!resting || !watches_at_rest(loop, options, options.watches, milliseconds{0}))
    return failed("a watch gave no first events");
  loop.run_for(settle);
  // If this is close to the reading after the first group, the memory kept was used again; if it
  // has grown by as much once more, each group loses that amount.
  const memory_reading again = read_memory();
  const double count = static_cast<double>(options.watches);
  // 300 kB of heap added by 100 watches print as 300 * 1024 / 100 = 3072 bytes for each. The added
  // figures compare living watches with the first reading, the kept ones compare it with the state
  // after their release.
  std::printf(
      "watch-memory: watches %ld lights %d interval %lld rss-kb-added %ld anon-kb-added %ld "
      "heap-kb-added %ld heap-bytes-per-watch %.0f rss-kb-per-watch %.1f heap-kb-kept %ld "
      "heap-kb-kept-again %ld\n",
      options.watches, options.lights, static_cast<long long>(interval_of(options).count()),
      resting->rss_kb - before.rss_kb, resting->anonymous_kb - before.anonymous_kb,
      resting->heap_kb - before.heap_kb,
      static_cast<double>(resting->heap_kb - before.heap_kb) * 1024.0 / count,
      static_cast<double>(resting->rss_kb - before.rss_kb) / count, after.heap_kb - before.heap_kb,
      again.heap_kb - before.heap_kb);
  return 0;
}

// ---- Options --------------------------------------------------------------------

std::optional<std::string_view> after(std::string_view argument, std::string_view option) {
  // Tells an option that is not there, nullopt, from one with nothing behind its equals sign, an
  // empty view. The view points into the argument and is good only as long as that text.
  if (!argument.starts_with(option)) return std::nullopt;
  return argument.substr(option.size());
}

long number_in(std::string_view text, long least) {
  long value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "", "5x" and "+5" are refused, and so is a value too large
  // for long or below least.
  if (problem != std::errc{} || end != text.data() + text.size() || value < least)
    throw std::invalid_argument("bad number: " + std::string{text});
  return value;
}

// The names must match exactly. Kind is named by the caller because it can't be deduced from
// nested braces; an unknown name throws with the list of choices as its message.
template <typename Kind>
Kind one_of(std::string_view text, std::initializer_list<std::pair<std::string_view, Kind>> kinds,
            const char* usage) {
  for (const auto& [name, kind] : kinds)
    if (name == text) return kind;
  throw std::invalid_argument(usage);
}

}  // namespace

// False means that the argument is none of these options, so the caller may try it elsewhere. A
// known option with a bad value throws std::invalid_argument instead. An option given twice keeps
// its last value.
bool parse_watch_option(watch_options& options, std::string_view argument) {
  if (auto measure = after(argument, "--watch=")) {
    options.measure = one_of<watch_measure>(*measure,
                                            {{"rest", watch_measure::rest},
                                             {"latency", watch_measure::latency},
                                             {"memory", watch_measure::memory}},
                                            "--watch=rest|latency|memory");
  } else if (auto signals = after(argument, "--signals=")) {
    options.signals = one_of<watch_signals>(*signals,
                                            {{"none", watch_signals::none},
                                             {"together", watch_signals::together},
                                             {"spread", watch_signals::spread}},
                                            "--signals=none|together|spread");
  } else if (auto path = after(argument, "--path=")) {
    options.path = one_of<change_path>(
        *path, {{"fast", change_path::fast}, {"slow", change_path::slow}}, "--path=fast|slow");
  } else if (auto lights = after(argument, "--lights=")) {
    options.lights = static_cast<int>(number_in(*lights, 1));
    if (options.lights > most_lights)
      throw std::invalid_argument(
          "--lights=1..10: the inventory text describes ten lights at most");
  } else if (auto interval = after(argument, "--interval=")) {
    // 0 is allowed here, unlike for the other numbers, because it selects the library's default
    // interval.
    options.interval_ms = static_cast<int>(number_in(*interval, 0));
  } else if (auto seconds = after(argument, "--seconds=")) {
    options.seconds = number_in(*seconds, 1);
  } else if (auto changes = after(argument, "--changes=")) {
    options.changes = number_in(*changes, 1);
  } else if (auto watches = after(argument, "--watches=")) {
    options.watches = number_in(*watches, 1);
  } else {
    return false;
  }
  return true;
}

int run_watch(const watch_options& options, const bus::private_bus& bus) {
  switch (options.measure) {
    case watch_measure::rest:
      return measure_rest(options, bus);
    case watch_measure::latency:
      return measure_latency(options, bus);
    case watch_measure::memory:
      return measure_watch_memory(options, bus);
  }
  // Reached only with a value outside the enumeration; the result is that of a failed run.
  return 1;
}

}  // namespace tarsel::bench
