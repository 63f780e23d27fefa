// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// monitor [LIGHT...]: the lights' changes as they happen, one line per event
// of the library's watch. The watch reads on the library's thread and never
// blocks the main loop here, so SIGINT and SIGTERM end the command at once,
// also while a read waits on a stalled bus.
#include "commands/commands.hpp"
#include "common/standard_streams.hpp"
#include "common/terminal_text.hpp"
#include "common/values.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

// The version of the JSON lines' schema: a key's meaning changes only with it.
constexpr int json_version = 1;

// ISO 8601 to the millisecond, with the local offset.
std::string time_stamp(gint64 microseconds) {
  const date_time_ptr whole{g_date_time_new_from_unix_local(microseconds / G_USEC_PER_SEC)};
  const text_ptr seconds{g_date_time_format(whole.get(), "%Y-%m-%dT%H:%M:%S")};
  const text_ptr offset{g_date_time_format(whole.get(), "%:z")};
  const text_ptr milliseconds{
      g_strdup_printf("%03d", static_cast<int>(microseconds % G_USEC_PER_SEC / 1000))};
  return std::string(seconds.get()) + "." + milliseconds.get() + offset.get();
}

const char* kind_name(TarselWatchEventKind kind) {
  switch (kind) {
    case TARSEL_WATCH_EVENT_CHANGED:
      return "changed";
    case TARSEL_WATCH_EVENT_LIGHT_ADDED:
      return "light-added";
    case TARSEL_WATCH_EVENT_LIGHT_REMOVED:
      return "light-removed";
    case TARSEL_WATCH_EVENT_SERVICE_GONE:
      return "service-gone";
    case TARSEL_WATCH_EVENT_SERVICE_BACK:
      return "service-back";
  }
  return "unknown";
}

// i a number, b true or false, s a string; ai and (ii) their numbers in order.
json value_json(GVariant* value) {
  if (!value) return nullptr;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    return g_variant_get_boolean(value) != FALSE;
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    return g_variant_get_string(value, nullptr);
  }
  if (!g_variant_is_container(value)) return text_ptr{g_variant_print(value, FALSE)}.get();
  json items = json::array();
  for (gsize index = 0; index < g_variant_n_children(value); ++index) {
    const variant_ptr item{g_variant_get_child_value(value, index)};
    items.push_back(value_json(item.get()));
  }
  return items;
}

// As get prints them: yes or no, N, LOWER to UPPER, the LEDs' N N ...
std::string value_text(GVariant* value) {
  const json document = value_json(value);
  if (document.is_boolean()) return yes_no(document.get<bool>());
  if (document.is_string()) return printable(document.get<std::string>());
  if (!document.is_array()) return document.dump();
  const char* separator = g_variant_is_of_type(value, G_VARIANT_TYPE_TUPLE) ? " to " : " ";
  std::string text;
  for (const json& item : document) {
    if (!text.empty()) text += separator;
    text += item.dump();
  }
  return text;
}

const char* nullable(const char* text) {
  return text ? text : "";
}

// Every key in every line, null where the event has nothing for it.
json event_document(const TarselWatchEvent& event) {
  const char* light = tarsel_watch_event_get_light_id(&event);
  const char* setting = tarsel_watch_event_get_setting(&event);
  return {{"version", json_version},
          {"sequence", tarsel_watch_event_get_sequence(&event)},
          {"time", time_stamp(tarsel_watch_event_get_time(&event))},
          {"kind", kind_name(tarsel_watch_event_get_kind(&event))},
          {"initial", tarsel_watch_event_is_initial(&event) != FALSE},
          {"light", light ? json(light) : json()},
          {"setting", setting ? json(setting) : json()},
          {"value", value_json(tarsel_watch_event_get_value(&event))},
          {"previous", value_json(tarsel_watch_event_get_previous(&event))}};
}

// "led0 intensity=42 (was 100)", "day=no (was yes)", "led1 added", "service gone".
std::string event_text(const TarselWatchEvent& event) {
  const char* light = tarsel_watch_event_get_light_id(&event);
  const std::string subject = light ? printable(light) : "";
  switch (tarsel_watch_event_get_kind(&event)) {
    case TARSEL_WATCH_EVENT_CHANGED: {
      std::string text = (light ? subject + " " : "") +
                         printable(nullable(tarsel_watch_event_get_setting(&event))) + "=" +
                         value_text(tarsel_watch_event_get_value(&event));
      GVariant* previous = tarsel_watch_event_get_previous(&event);
      return previous ? text + " (was " + value_text(previous) + ")" : text;
    }
    case TARSEL_WATCH_EVENT_LIGHT_ADDED:
      return subject + " added";
    case TARSEL_WATCH_EVENT_LIGHT_REMOVED:
      return subject + " removed";
    case TARSEL_WATCH_EVENT_SERVICE_GONE:
      return "service gone";
    case TARSEL_WATCH_EVENT_SERVICE_BACK:
      return "service back";
  }
  return "unknown event";
}

// A source of the default main context, removed with its owner.
class source_id {
 public:
  source_id() = default;
  ~source_id() { reset(); }
  source_id(const source_id&) = delete;
  source_id& operator=(const source_id&) = delete;

  void reset(guint id = 0) {
    if (id_ != 0) g_source_remove(id_);
    id_ = id;
  }
  // For a source whose callback returned G_SOURCE_REMOVE.
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

guint milliseconds_of(double seconds) {
  return static_cast<guint>(std::lround(seconds * 1000));
}

class monitor_run {
 public:
  explicit monitor_run(const monitor_request& asked) : asked_(asked) {}

  exit_status run() {
    interrupt_.reset(g_unix_signal_add(SIGINT, on_stop_signal, this));
    terminate_.reset(g_unix_signal_add(SIGTERM, on_stop_signal, this));
    reader_gone_.reset(g_unix_fd_add(STDOUT_FILENO, G_IO_ERR, on_output_error, this));
    const watch_ptr watch = start_watch();
    restart_timeout();
    g_main_loop_run(loop_.get());
    return *ended_;
  }

 private:
  watch_ptr start_watch() {
    std::vector<const char*> lights;
    for (const std::string& light : asked_.lights) lights.push_back(light.c_str());
    lights.push_back(nullptr);
    const int interval_ms =
        asked_.interval ? static_cast<int>(milliseconds_of(*asked_.interval)) : 0;
    GError* raw = nullptr;
    TarselWatch* watch = ts_watch_new(asked_.lights.empty() ? nullptr : lights.data(), interval_ms,
                                      on_event, this, nullptr, &raw);
    if (!watch) throw failure::from_library("watching the lights", error_ptr{raw});
    return watch_ptr{watch};
  }

  static void on_event(const TarselWatchEvent* event, gpointer self) {
    static_cast<monitor_run*>(self)->show(*event);
  }

  void show(const TarselWatchEvent& event) {
    // Events the watch delivered before the loop stopped.
    if (ended_) return;
    write_standard_output(asked_.json ? json_line(event_document(event))
                                      : time_stamp(tarsel_watch_event_get_time(&event)) + " " +
                                            event_text(event) + "\n");
    std::string why;
    if (!standard_output_written(why)) return end(exit_status::success);
    if (tarsel_watch_event_is_initial(&event)) return;
    ++counted_;
    if (asked_.count && counted_ >= *asked_.count) return end(exit_status::success);
    restart_timeout();
  }

  void restart_timeout() {
    if (!asked_.timeout) return;
    timeout_.reset(g_timeout_add(milliseconds_of(*asked_.timeout), on_timeout, this));
  }

  // main() turns a failed output into status 4.
  void end(exit_status status) {
    if (ended_) return;
    ended_ = status;
    g_main_loop_quit(loop_.get());
  }

  static gboolean on_stop_signal(gpointer self) {
    static_cast<monitor_run*>(self)->end(exit_status::success);
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<monitor_run*>(data);
    self->timeout_.forget();
    self->end(exit_status::no_change);
    return G_SOURCE_REMOVE;
  }

  // An error without events asked for: for a pipe, that its reader has gone,
  // which a monitor with nothing to write would not learn otherwise.
  static gboolean on_output_error(int, GIOCondition, gpointer data) {
    auto* self = static_cast<monitor_run*>(data);
    if (standard_output_abandoned()) {
      self->end(exit_status::success);
      return G_SOURCE_CONTINUE;
    }
    // A hang-up of a terminal, say: the next line's write tells.
    self->reader_gone_.forget();
    return G_SOURCE_REMOVE;
  }

  const monitor_request& asked_;
  main_loop_ptr loop_{g_main_loop_new(nullptr, FALSE)};
  std::optional<exit_status> ended_;
  int counted_ = 0;
  source_id interrupt_;
  source_id terminate_;
  source_id reader_gone_;
  source_id timeout_;
};

}  // namespace

result monitor_lights(const monitor_request& asked) {
  monitor_run monitoring{asked};
  result outcome;
  outcome.written = true;
  outcome.status = monitoring.run();
  if (outcome.status == exit_status::no_change) {
    outcome.note = "nothing changed within " + seconds_text(*asked.timeout) + " s";
  }
  return outcome;
}

}  // namespace tarselctl
