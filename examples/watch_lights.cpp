// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A watch of led0 on a GMainLoop: prints the state as the watch first reads
// it, then sets the manual intensity to 50 through the logic service, prints
// the changes the watch sees and ends with the manual intensity's.
#include <tarsel.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Runs one watch and one asynchronous set on a single main loop. Each event goes to print(), which
// turns its values into text through this visitor, one overload per value type. The watch callback
// then decides whether to quit, to send the set, or just to wait for more. Both callbacks share
// loop, changing and status with main by reference, so those must outlive the watch.
struct value_text {
  std::string operator()(int number) const { return std::to_string(number); }
  std::string operator()(bool flag) const { return flag ? "true" : "false"; }
  std::string operator()(const std::string& text) const { return text; }
  std::string operator()(const std::vector<int>& numbers) const {
    std::string text;
    // The separator is skipped while text is empty: 10, 20 gives "10 20", and no numbers give "".
    for (int number : numbers) text += (text.empty() ? "" : " ") + std::to_string(number);
    return text;
  }
  std::string operator()(const tarsel::range& range) const {
    return std::to_string(range.lower) + ".." + std::to_string(range.upper);
  }
};

// Device and service events carry no light, so their lines have no prefix. A first reading has no
// previous value: "led0 manual-intensity: 100 (initial)", later "led0 manual-intensity: 100 ->
// 50".
void print(const tarsel::watch_event& event) {
  const std::string light = event.light_id ? *event.light_id + " " : "";
  switch (event.kind) {
    case tarsel::watch_event_kind::changed:
      std::cout << light << *event.setting << ": ";
      if (event.previous) std::cout << std::visit(value_text{}, *event.previous) << " -> ";
      std::cout << std::visit(value_text{}, *event.value);
      break;
    case tarsel::watch_event_kind::light_added:
      std::cout << light << "added";
      break;
    case tarsel::watch_event_kind::light_removed:
      std::cout << light << "removed";
      break;
    case tarsel::watch_event_kind::service_gone:
      std::cout << "service gone";
      break;
    case tarsel::watch_event_kind::service_back:
      std::cout << "service back";
      break;
  }
  std::cout << (event.initial ? " (initial)" : "") << "\n";
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const tarsel::light led{"led0"};
  // Set at the first event that does not quit, so the set is sent once however many events follow.
  bool changing = false;
  int status = 0;
  try {
    // Scoped to the try block, so the watch is gone before the loop is unreferenced below.
    const tarsel::watch watch{{led.id()}, [&](const tarsel::watch_event& event) {
                                print(event);
                                if (event.kind == tarsel::watch_event_kind::service_gone) {
                                  status = 1;
                                  g_main_loop_quit(loop);
                                } else if (!event.initial && event.setting == "manual-intensity") {
                                  g_main_loop_quit(loop);
                                } else if (!changing) {
                                  // The first round's reads are done once its events come.
                                  changing = true;
                                  (void)led.set_manual_intensity_async(50, [&](auto done) {
                                    // Success does not quit: the loop runs on until the watch
                                    // itself reports the change.
                                    if (done) return;
                                    std::cerr << "setting: " << done.error().what() << "\n";
                                    status = 1;
                                    g_main_loop_quit(loop);
                                  });
                                }
                              }};
    g_main_loop_run(loop);
  } catch (const tarsel::error& e) {
    std::cerr << "watching: " << e.what() << "\n";
    status = 1;
  }
  g_main_loop_unref(loop);
  return status;
}
