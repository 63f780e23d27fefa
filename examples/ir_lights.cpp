// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// ir_lights.c in C++: lists the lights, then for every IR light switches it
// on, sets its intensity to the middle of its valid range and LED 0 to 10 %
// of it, and reads its LEDs back, printing the same lines.
#include <tarsel.hpp>

#include <iostream>
#include <vector>

namespace {

void light_up(const tarsel::light& led) {
  const tarsel::range range = led.valid_intensities();
  const int middle = range.lower + (range.upper - range.lower) / 2;
  const int tenth = range.lower + (range.upper - range.lower) / 10;
  // Through the logic service: it keeps its own state of the light in step.
  led.activate(true);
  led.set_manual_intensity(middle);
  led.set_led_intensity(0, tenth, tarsel::intensity_type::manual);
  std::cout << led.id() << ": on, intensity " << middle << " of " << range.lower << ".."
            << range.upper << ", LED 0 at " << tenth << "\n";
  std::cout << led.id() << " LEDs:";
  for (int value : led.led_intensities(tarsel::intensity_type::manual)) std::cout << " " << value;
  std::cout << "\n";
}

}  // namespace

int main() {
  std::vector<tarsel::light_info> lights;
  try {
    lights = tarsel::lights();
  } catch (const tarsel::error& e) {
    std::cerr << "reading the lights: " << e.what() << "\n";
    return 1;
  }
  for (const tarsel::light_info& light : lights) {
    if (light.failed)
      std::cout << "a light group could not be read: " << light.message << "\n";
    else
      std::cout << light.light_id << " " << light.type << ", " << light.number_of_leds << " LEDs\n";
  }
  int status = 0;
  for (const tarsel::light_info& light : lights) {
    if (light.failed || light.type != "IR") continue;
    try {
      light_up(tarsel::light{light.light_id});
    } catch (const tarsel::error& e) {
      std::cerr << "lighting up " << light.light_id << ": " << e.what() << "\n";
      status = 1;
    }
  }
  return status;
}
