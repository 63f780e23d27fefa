// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// monitor [LIGHT...]: the lights' changes as they happen. The services send
// no change signals, so the tool polls them. The polls run on a thread of
// their own: SIGINT and SIGTERM then end the command at once, even while a
// call waits on a stalled bus, which the library lets last up to 50 s.
#include "commands/commands.hpp"
#include "common/standard_streams.hpp"
#include "common/terminal_text.hpp"
#include "common/values.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tarselctl {
namespace {

// After SIGINT or SIGTERM, how long a poll under way may take to finish
// before the tool leaves without it.
constexpr auto grace = std::chrono::milliseconds(500);
// How often the waiting thread looks whether the polls have ended by
// themselves (standard output failed).
constexpr timespec signal_wait_step = {0, 200'000'000};

// ISO 8601 to the millisecond, with the local offset.
std::string time_stamp() {
  const date_time_ptr now{g_date_time_new_now_local()};
  const text_ptr seconds{g_date_time_format(now.get(), "%Y-%m-%dT%H:%M:%S")};
  const text_ptr offset{g_date_time_format(now.get(), "%:z")};
  const text_ptr milliseconds{
      g_strdup_printf("%03d", g_date_time_get_microsecond(now.get()) / 1000)};
  return std::string(seconds.get()) + "." + milliseconds.get() + offset.get();
}

// What one poll saw. A light's state has the keys of list's records, and
// its intensity.
struct snapshot {
  json day;                      // true, false, or null where not supported
  json lights = json::object();  // light -> state, in the inventory's order
};

bool watched(const monitor_request& asked, const std::string& light) {
  return asked.lights.empty() ||
         std::find(asked.lights.begin(), asked.lights.end(), light) != asked.lights.end();
}

json state_of(const TarselLightInfo& info) {
  json state = {{"type", info.type ? json(info.type) : json()}};
  if (info.error) {
    state["problem"] = info.message;
    return state;
  }
  state.update({{"leds", info.number_of_leds},
                {"enabled", info.enabled != 0},
                {"on", info.state != 0},
                {"day_night_sync", info.sync_day_night != 0},
                {"automatic_intensity", info.automatic_intensity != 0},
                {"automatic_angle", info.automatic_angle_of_illumination != 0}});
  return state;
}

json intensity_of(const std::string& light) {
  int value = 0;
  if (!call_library_if_supported("reading intensity of " + light, [&](GError** error) {
        return ts_get_intensity(light.c_str(), &value, error);
      })) {
    return nullptr;
  }
  return value;
}

json day_or_night() {
  gboolean day = FALSE;
  if (!call_library_if_supported("reading whether it is day",
                                 [&](GError** error) { return ts_get_day(&day, error); })) {
    return nullptr;
  }
  return day != FALSE;
}

// 2 + L library calls for L watched lights; throws the first failure.
snapshot read_snapshot(const monitor_request& asked) {
  TarselLightInfo* raw = nullptr;
  int count = 0;
  call_library("reading the light inventory",
               [&](GError** error) { return ts_get_light_info(&raw, &count, error); });
  const light_info_ptr owner{raw, light_info_deleter{count}};
  snapshot now;
  now.day = day_or_night();
  for (const TarselLightInfo& info : std::span(owner.get(), static_cast<size_t>(count))) {
    if (!info.light_id || !watched(asked, info.light_id)) continue;
    json state = state_of(info);
    if (!info.error) state["intensity"] = intensity_of(info.light_id);
    now.lights[info.light_id] = std::move(state);
  }
  return now;
}

std::string text_of(const json& value) {
  if (value.is_null()) return "-";
  if (value.is_boolean()) return yes_no(value.get<bool>());
  if (value.is_string()) return printable(value.get<std::string>());
  return value.dump();
}

std::string day_text(const json& day) {
  return day.is_null() ? "day or night unknown" : day.get<bool>() ? "day" : "night";
}

// Both renderings of the events of one poll, in the order they are printed.
class event_lines {
 public:
  event_lines(bool as_json, std::string stamp) : as_json_(as_json), stamp_(std::move(stamp)) {}

  void service(bool available, const failure* error = nullptr) {
    json document = {{"event", available ? "available" : "unavailable"}};
    std::string text = available ? "available" : "unavailable";
    if (error) {
      document["error"] = error_document(*error)["error"];
      text += ": " + printable(error->what_failed()) + ": " + printable(error->message());
    }
    add(std::move(document), text);
  }

  void day(const json& now, const json& was) {
    std::string text = day_text(now);
    if (!was.is_null()) text += " (was " + day_text(was) + ")";
    add({{"event", "changed"},
         {"light", nullptr},
         {"setting", "day"},
         {"value", now},
         {"was", was}},
        text);
  }

  void added(const std::string& light, const json& state) {
    std::string text = printable(light) + " added:";
    for (const auto& [key, value] : state.items()) text += " " + key + "=" + text_of(value);
    add({{"event", "added"}, {"light", light}, {"state", state}}, text);
  }

  void removed(const std::string& light) {
    add({{"event", "removed"}, {"light", light}}, printable(light) + " removed");
  }

  void changed(const std::string& light, const std::string& key, const json& now, const json& was) {
    add({{"event", "changed"}, {"light", light}, {"setting", key}, {"value", now}, {"was", was}},
        printable(light) + " " + key + "=" + text_of(now) + " (was " + text_of(was) + ")");
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void add(json document, const std::string& text) {
    json line = {{"time", stamp_}};
    line.update(document);
    lines_.push_back(as_json_ ? json_line(line) : stamp_ + " " + text + "\n");
  }

  bool as_json_;
  std::string stamp_;
  std::vector<std::string> lines_;
};

json member_or_null(const json& object, const std::string& key) {
  const auto found = object.find(key);
  return found == object.end() ? json() : *found;
}

void light_changes(const json& before, const json& now, event_lines& events) {
  for (const auto& [light, state] : now.items()) {
    const auto known = before.find(light);
    if (known == before.end()) {
      events.added(light, state);
      continue;
    }
    json keys = state;
    keys.update(*known);  // keys that only one of the two has change too
    for (const auto& [key, unused] : keys.items()) {
      const json value = member_or_null(state, key);
      const json was = member_or_null(*known, key);
      if (value != was) events.changed(light, key, value, was);
    }
  }
  for (const auto& [light, unused] : before.items()) {
    if (!now.contains(light)) events.removed(light);
  }
}

// What the waiting thread and the polling thread share.
struct shared_state {
  std::mutex mutex;
  std::condition_variable wake;      // the poller: stop waiting for the next poll
  std::condition_variable finished;  // the waiting thread: the poller is done
  bool stopping = false;             // no line is written once it is set
  std::atomic<bool> done = false;
};

class poller {
 public:
  poller(const monitor_request& asked, shared_state& shared) : asked_(asked), shared_(shared) {}

  void run() {
    while (poll_and_print()) {
    }
    const std::lock_guard lock(shared_.mutex);
    shared_.done = true;
    shared_.finished.notify_all();
  }

 private:
  // False once the monitor stops, or standard output has failed.
  bool poll_and_print() {
    const std::vector<std::string> lines = poll_once();
    std::unique_lock lock(shared_.mutex);
    if (shared_.stopping) return false;
    for (const std::string& line : lines) write_standard_output(line);
    std::string why;
    if (!standard_output_written(why) || standard_output_abandoned()) return false;
    const auto interval = std::chrono::duration<double>(asked_.interval);
    return !shared_.wake.wait_for(lock, interval, [this] { return shared_.stopping; });
  }

  std::vector<std::string> poll_once() {
    try {
      snapshot now = read_snapshot(asked_);
      event_lines events{asked_.json, time_stamp()};
      if (available_ == false) events.service(true);
      if (!last_ || last_->day != now.day) events.day(now.day, last_ ? last_->day : json());
      light_changes(last_ ? last_->lights : json::object(), now.lights, events);
      last_ = std::move(now);
      available_ = true;
      return events.lines();
    } catch (const failure& error) {
      event_lines events{asked_.json, time_stamp()};
      if (available_ != false) events.service(false, &error);
      available_ = false;
      return events.lines();
    }
  }

  const monitor_request& asked_;
  shared_state& shared_;
  std::optional<snapshot> last_;  // the last state seen, kept through an outage
  std::optional<bool> available_;
};

// Returns once SIGINT or SIGTERM has come, or the poller has ended.
void wait_for_stop(const sigset_t& signals, const shared_state& shared) {
  while (!shared.done) {
    if (sigtimedwait(&signals, nullptr, &signal_wait_step) > 0) return;
  }
}

}  // namespace

result monitor_lights(const monitor_request& asked) {
  // Blocked here, before any thread starts, so that every thread the library
  // and GLib start has them blocked too and only sigtimedwait takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  shared_state shared;
  poller polls{asked, shared};
  std::thread polling([&polls] { polls.run(); });
  wait_for_stop(stop_signals, shared);
  std::unique_lock lock(shared.mutex);
  shared.stopping = true;
  shared.wake.notify_all();
  if (!shared.finished.wait_for(lock, grace, [&shared] { return shared.done.load(); })) {
    // A call is waiting for an answer and cannot be interrupted. Every line
    // has been written whole (the lock keeps the poller from writing more):
    // leave without it.
    std::fflush(stdout);
    _exit(static_cast<int>(exit_status::success));
  }
  lock.unlock();
  polling.join();
  result outcome;
  outcome.written = true;
  return outcome;
}

}  // namespace tarselctl
