// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What the simulated device is made of: its lights and its device-wide facts,
// from a key file or built in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::sim {

struct value_range {
  int lower = 0;
  int upper = 0;
  bool contains(int value) const { return value >= lower && value <= upper; }
};

struct light_spec {
  int number = 0;  // the N of led<N> and of the object path .../led/<N>
  std::string type;
  int leds = 1;
  value_range intensity;
  std::optional<value_range> angle;  // none: the light has no angle control
};

struct device_spec {
  bool ir_cut_filter = true;
  bool day = true;
  bool card_fitted = true;
  bool power_sufficient = true;
  std::vector<light_spec> lights;  // ascending by number
};

inline constexpr int max_leds_per_light = 256;
inline constexpr int max_light_number = 999999;
// Ten light groups take well under 2 KiB; anything much larger is no device.
inline constexpr std::size_t max_device_file_size = 64 * 1024;

// An IR light with angle control and a white light without.
device_spec default_device();

struct parsed_device {
  std::optional<device_spec> device;  // set only when the whole text is valid
  std::string error;                  // "ORIGIN:LINE: ..." otherwise
};

parsed_device parse_device_text(std::string_view text, std::string_view origin);
// Only a regular file of at most max_device_file_size bytes is read.
parsed_device load_device_file(const std::string& path);

}  // namespace tarsel::sim
