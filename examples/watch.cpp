// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Watches every light and the device and prints each event as it comes, one
// line per event; ends after COUNT changes, the initial state not counted.
// watch.c, watch.py, watch.js and watch.vala print the same lines.
// Usage: watch_cpp COUNT
#include <tarsel.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// As GLib prints the GVariant that C gives: 'IR', [100, 100], (0, 100).
struct value_text {
  std::string operator()(int number) const { return std::to_string(number); }
  std::string operator()(bool flag) const { return flag ? "true" : "false"; }
  std::string operator()(const std::string& text) const { return "'" + text + "'"; }
  std::string operator()(const std::vector<int>& numbers) const {
    std::string text;
    for (int number : numbers) text += (text.empty() ? "" : ", ") + std::to_string(number);
    return "[" + text + "]";
  }
  std::string operator()(const tarsel::range& range) const {
    return "(" + std::to_string(range.lower) + ", " + std::to_string(range.upper) + ")";
  }
};

// "led0 intensity 40 (was 100)"; "device day false (was true)".
std::string change_text(const tarsel::watch_event& event) {
  std::string text = event.light_id.value_or("device") + " " + *event.setting + " " +
                     std::visit(value_text{}, *event.value);
  if (event.previous) text += " (was " + std::visit(value_text{}, *event.previous) + ")";
  return text;
}

std::string event_text(const tarsel::watch_event& event) {
  switch (event.kind) {
    case tarsel::watch_event_kind::changed:
      return change_text(event);
    case tarsel::watch_event_kind::light_added:
      return *event.light_id + " added";
    case tarsel::watch_event_kind::light_removed:
      return *event.light_id + " removed";
    case tarsel::watch_event_kind::service_gone:
      return "service gone";
    case tarsel::watch_event_kind::service_back:
      return "service back";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  long changes_left = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || changes_left < 1) {
    std::cerr << "usage: watch_cpp COUNT (the number of changes to wait for, 1 or more)\n";
    return 2;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::optional<tarsel::watch> watch;
  try {
    // Every light, at the default interval; the callback runs in main's context.
    watch.emplace(tarsel::all_lights, [&](const tarsel::watch_event& event) {
      // Flushed: as it happens, also into a pipe or a file.
      std::cout << event.sequence << " " << event_text(event) << (event.initial ? " (initial)" : "")
                << std::endl;
      if (event.initial || --changes_left > 0) return;
      // Destroyed in its own callback: no callback of it comes after this.
      watch.reset();
      g_main_loop_quit(loop);
    });
  } catch (const tarsel::error& e) {
    std::cerr << "watching the lights: " << e.what() << "\n";
    g_main_loop_unref(loop);
    return 1;
  }
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
