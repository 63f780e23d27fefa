// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "inventory.hpp"

#include <cassert>
#include <cstdio>

namespace tarsel::sim {

namespace {

// Builds the inventory text from the inside out: tagged_field() frames a value with its tag and
// length, group_text() strings such fields together for one light, and inventory_text() frames
// each group text once more, after a count field.
std::string flag_text(bool value) {
  return value ? "1" : "0";
}

std::string group_tag(std::size_t index) {
  char tag[24];  // room for any size_t, though only 0 to 9 come here
  std::snprintf(tag, sizeof tag, "L%02zu", index);
  return tag;
}

}  // namespace

std::string tagged_field(std::string_view tag, std::string_view value) {
  // The length has exactly three digits, so a longer value would shift all that follows. "LID"
  // with "3" gives "LID0013".
  assert(tag.size() == 3 && value.size() <= 999);
  char length[8];
  std::snprintf(length, sizeof length, "%03zu", value.size());
  std::string field{tag};
  field += length;
  field += value;
  return field;
}

std::string group_text(const group_fields& group) {
  return tagged_field("TYP", group.type) + tagged_field("LID", std::to_string(group.number)) +
         tagged_field("NRL", std::to_string(group.leds)) +
         tagged_field("EBL", flag_text(group.enabled)) +
         tagged_field("DNM", flag_text(group.sync_day_night)) +
         tagged_field("STT", flag_text(group.lit)) +
         tagged_field("AIN", flag_text(group.automatic_intensity)) +
         tagged_field("AIL", flag_text(group.automatic_angle));
}

std::string inventory_text(const std::vector<group_fields>& groups) {
  std::string text = tagged_field("LED", std::to_string(groups.size()));
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // The tag follows the place in the list, not the light's number: light 7 listed first goes
    // under L00.
    text += tagged_field(group_tag(index), group_text(groups[index]));
  }
  return text;
}

}  // namespace tarsel::sim
