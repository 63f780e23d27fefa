// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The inventory text the benchmark's service answers GetAllLED with: ten
// light groups, each read completely by the decoder.
#pragma once

#include <string>

namespace tarsel::bench {

inline std::string ten_group_inventory() {
  std::string text = "LED00210";
  for (char index = '0'; index <= '9'; ++index) {
    text += std::string{"L0"} + index + "058";
    text += std::string{"TYP003abcLID001"} + index;
    text += "NRL0018EBL0011DNM0010STT0011AIN0011AIL0010";
  }
  return text;
}

}  // namespace tarsel::bench
