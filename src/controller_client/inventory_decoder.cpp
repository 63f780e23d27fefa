// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/inventory_decoder.hpp"

#include "common/diagnostic.hpp"
#include "controller_client/tlv.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tarsel::internal {
namespace {

constexpr int inventory_buffer_size = 128;
constexpr int field_buffer_size = 64;

constexpr const char* allocation_failure = "Failed to allocate memory";
constexpr const char* missing_group = "Failed to get info on light group";

// strtol's reading, held to the range of int so that an out-of-range number
// keeps its sign. A plain run of up to nine digits, what the service sends,
// is read directly: strtol gives the same number for it at several times the
// cost.
int decimal(const char* value) {
  int plain = 0;
  int digits = 0;
  for (; digits < 9 && value[digits] >= '0' && value[digits] <= '9'; ++digits)
    plain = plain * 10 + (value[digits] - '0');
  if (digits > 0 && value[digits] == '\0') return plain;
  const int saved_errno = errno;
  const long number = std::strtol(value, nullptr, 10);
  errno = saved_errno;
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

int flag(const char* value) {
  return decimal(value) != 0 ? 1 : 0;
}

// Stores one field's value in its member; false when a text could not be
// allocated.
using field_filler = bool (*)(TarselLightInfo& info, const char* value);

struct group_field {
  const char* tag;
  const char* failure;
  field_filler fill;
};

// In the order they are read: a group that fails keeps what came before.
constexpr std::array<group_field, 8> group_fields = {{
    {"TYP", "Failed to get light type",
     [](TarselLightInfo& info, const char* value) {
       info.type = g_strdup(value);
       return info.type != nullptr;
     }},
    {"LID", "Failed to get light identifier",
     [](TarselLightInfo& info, const char* value) {
       info.light_id = g_strconcat("led", value, nullptr);
       return info.light_id != nullptr;
     }},
    {"NRL", "Failed to get number of LEDs in group",
     [](TarselLightInfo& info, const char* value) {
       info.number_of_leds = decimal(value);
       return true;
     }},
    {"EBL", "Failed to get enable state",
     [](TarselLightInfo& info, const char* value) {
       info.enabled = flag(value);
       return true;
     }},
    {"DNM", "Failed to get sync day-night mode",
     [](TarselLightInfo& info, const char* value) {
       info.sync_day_night = flag(value);
       return true;
     }},
    {"STT", "Failed to get light state",
     [](TarselLightInfo& info, const char* value) {
       info.state = flag(value);
       return true;
     }},
    {"AIN", "Failed to get automatic intensity",
     [](TarselLightInfo& info, const char* value) {
       info.automatic_intensity = flag(value);
       return true;
     }},
    {"AIL", "Failed to get automatic angle of illumination",
     [](TarselLightInfo& info, const char* value) {
       info.automatic_angle_of_illumination = flag(value);
       return true;
     }},
}};

// Fills the record of group `index` as far as its text allows; returns "" or
// the message of the step that failed.
const char* decode_group(const char* text, int index, TarselLightInfo& info) {
  char group_tag[16];  // room for any int, though only 0 to 9 come here
  std::snprintf(group_tag, sizeof group_tag, "L%2.2i", index);
  char group_text[inventory_buffer_size];
  if (tlv_get_value(text, group_tag, group_text, sizeof group_text) != 0) return missing_group;
  for (const group_field& field : group_fields) {
    char value[field_buffer_size];
    if (tlv_get_value(group_text, field.tag, value, sizeof value) != 0) return field.failure;
    if (!field.fill(info, value)) return allocation_failure;
  }
  return "";
}

void decode_groups(const char* text, TarselLightInfo* infos, int count) {
  for (int index = 0; index < count; ++index) {
    TarselLightInfo& info = infos[index];
    info.message = decode_group(text, index, info);
    if (info.message[0] != '\0') {
      info.error = 1;
      TARSEL_DIAGNOSTIC("%s", info.message);
    }
  }
}

int refuse(GError** error) {
  tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
  return 0;
}

}  // namespace

int decode_light_inventory(const char* text, TarselLightInfo** infos, int* count, GError** error) {
  char count_text[inventory_buffer_size];
  if (tlv_get_value(text, "LED", count_text, sizeof count_text) != 0) {
    TARSEL_DIAGNOSTIC("Incomplete/invalid data received");
    return refuse(error);
  }
  *count = decimal(count_text);
  if (*count == 0) {
    *infos = nullptr;
    return 1;
  }
  if (*count < 0 || *count > max_light_groups) {
    TARSEL_DIAGNOSTIC("Unexpected number of light groups (%d)", *count);
    return refuse(error);
  }
  *infos = static_cast<TarselLightInfo*>(
      g_try_malloc0_n(static_cast<gsize>(*count), sizeof(TarselLightInfo)));
  if (*infos == nullptr) {
    TARSEL_DIAGNOSTIC("%s", allocation_failure);
    return refuse(error);
  }
  decode_groups(text, *infos, *count);
  return 1;
}

}  // namespace tarsel::internal

extern "C" void ts_get_light_info_free(TarselLightInfo* infos, int count) noexcept {
  if (infos == nullptr) return;
  for (int index = count - 1; index >= 0; --index) {
    g_free(infos[index].light_id);
    g_free(infos[index].type);
  }
  g_free(infos);
}
