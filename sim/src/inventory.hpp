// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The tagged inventory text that GetAllLED returns: fields of a three-character
// tag, a three-digit length and the value, with one nested group text per light.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::sim {

// What the library's reader copes with: it reads each group text and the count
// into 128-byte buffers and each group field into a 64-byte one, and knows the
// group tags L00 to L09 only.
inline constexpr std::size_t max_group_text = 127;
inline constexpr std::size_t max_field_value = 63;
inline constexpr std::size_t max_groups = 10;

struct group_fields {
  std::string type;
  int number = 0;
  int leds = 0;
  bool enabled = false;
  bool sync_day_night = false;
  bool lit = false;
  bool automatic_intensity = false;
  bool automatic_angle = false;
};

// One field; the value must hold at most 999 bytes.
std::string tagged_field(std::string_view tag, std::string_view value);

std::string group_text(const group_fields& group);

// The count under "LED", then the groups under L00, L01, ... in the given order.
std::string inventory_text(const std::vector<group_fields>& groups);

}  // namespace tarsel::sim
