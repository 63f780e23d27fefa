// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// ir_lights.cpp on a GMainLoop: the same job and lines in a coroutine (C++20)
// that awaits each call. The coroutine suspends at every co_await; the
// call's callback resumes it in the loop's context.
#include <tarsel.hpp>

#include <coroutine>
#include <exception>
#include <iostream>
#include <vector>

namespace {

// The smallest coroutine type for a job that reports through its
// arguments: it starts at once and frees its frame when it ends.
struct job {
  struct promise_type {
    job get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

job light_up_ir_lights(GMainLoop* loop, int& status) {
  std::vector<tarsel::light_info> lights;
  try {
    lights = co_await tarsel::lights_async();
  } catch (const tarsel::error& e) {
    std::cerr << "reading the lights: " << e.what() << "\n";
    status = 1;
  }
  for (const tarsel::light_info& light : lights) {
    if (light.failed)
      std::cout << "a light group could not be read: " << light.message << "\n";
    else
      std::cout << light.light_id << " " << light.type << ", " << light.number_of_leds << " LEDs\n";
  }
  for (const tarsel::light_info& light : lights) {
    if (light.failed || light.type != "IR") continue;
    const tarsel::light led{light.light_id};
    try {
      const tarsel::range range = co_await led.valid_intensities_async();
      const int middle = range.lower + (range.upper - range.lower) / 2;
      const int tenth = range.lower + (range.upper - range.lower) / 10;
      // Through the logic service: it keeps its own state of the light in step.
      co_await led.activate_async(true);
      co_await led.set_manual_intensity_async(middle);
      co_await led.set_led_intensity_async(0, tenth, tarsel::intensity_type::manual);
      std::cout << led.id() << ": on, intensity " << middle << " of " << range.lower << ".."
                << range.upper << ", LED 0 at " << tenth << "\n";
      const std::vector<int> values =
          co_await led.led_intensities_async(tarsel::intensity_type::manual);
      std::cout << led.id() << " LEDs:";
      for (int value : values) std::cout << " " << value;
      std::cout << "\n";
    } catch (const tarsel::error& e) {
      std::cerr << "lighting up " << led.id() << ": " << e.what() << "\n";
      status = 1;
    }
  }
  g_main_loop_quit(loop);
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 0;
  // Runs to its first co_await; the loop does the rest.
  light_up_ir_lights(loop, status);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return status;
}
