// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// list: the light inventory, one row per light group. A group that could not
// be read is listed with the reason instead of its values.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

constexpr const char* unknown = "-";

std::string text_or_unknown(const char* text) {
  return text ? text : unknown;
}

json text_or_null(const char* text) {
  return text ? json(text) : json();
}

// A failed group's numbers are zero-filled, not read: they are left out.
json document_of(const TarselLightInfo& info) {
  json record = {{"light", text_or_null(info.light_id)}, {"type", text_or_null(info.type)}};
  if (info.error) {
    record["problem"] = info.message;
    return record;
  }
  record.update({{"leds", info.number_of_leds},
                 {"enabled", info.enabled != 0},
                 {"on", info.state != 0},
                 {"day_night_sync", info.sync_day_night != 0},
                 {"automatic_intensity", info.automatic_intensity != 0},
                 {"automatic_angle", info.automatic_angle_of_illumination != 0},
                 {"problem", nullptr}});
  return record;
}

row row_of(const TarselLightInfo& info) {
  if (info.error) {
    return {text_or_unknown(info.light_id),
            text_or_unknown(info.type),
            unknown,
            unknown,
            unknown,
            unknown,
            unknown,
            unknown,
            info.message};
  }
  return {info.light_id,
          info.type,
          std::to_string(info.number_of_leds),
          yes_no(info.enabled != 0),
          yes_no(info.state != 0),
          yes_no(info.sync_day_night != 0),
          yes_no(info.automatic_intensity != 0),
          yes_no(info.automatic_angle_of_illumination != 0)};
}

bool any_failed(std::span<const TarselLightInfo> infos) {
  return std::any_of(infos.begin(), infos.end(),
                     [](const TarselLightInfo& info) { return info.error != 0; });
}

// A controller without a light card lists no lights, and the library reports
// that as the empty inventory it is. A light call without a card is refused
// as such: one on the first light tells the reason apart from a device that
// has no lights.
std::string empty_inventory_note() {
  const std::string note = "the controller lists no lights";
  int count = 0;
  GError* raw = nullptr;
  ts_get_number_of_leds("led0", &count, &raw);
  const error_ptr error{raw};
  if (error && g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_NO_CARD)) {
    return note + ": " + error->message;
  }
  return note;
}

}  // namespace

result list_lights() {
  TarselLightInfo* raw = nullptr;
  int count = 0;
  call_library("reading the light inventory",
               [&](GError** error) { return ts_get_light_info(&raw, &count, error); });
  light_info_ptr owner{raw, light_info_deleter{count}};
  const std::span<const TarselLightInfo> infos{owner.get(), static_cast<size_t>(count)};

  std::vector<row> rows = {
      {"LIGHT", "TYPE", "LEDS", "ENABLED", "ON", "DAY/NIGHT SYNC", "AUTO INTENSITY", "AUTO ANGLE"}};
  // The reason column appears only when there is a reason to show.
  if (any_failed(infos)) rows.front().push_back("PROBLEM");
  json lights = json::array();
  for (const TarselLightInfo& info : infos) {
    lights.push_back(document_of(info));
    rows.push_back(row_of(info));
  }
  result outcome{{{"lights", lights}}, format_table(rows)};
  if (infos.empty()) outcome.note = empty_inventory_note();
  return outcome;
}

}  // namespace tarselctl
