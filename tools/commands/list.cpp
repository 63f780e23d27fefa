// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// list: the light inventory, one row per light group. A group that could not
// be read is listed with the reason instead of its values.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarselctl {
namespace {

constexpr const char* unknown = "-";
constexpr const char* problem_key = "problem";

struct column {
  const char* key;
  const char* label;
};

// In the order of the table and of each light's JSON object.
constexpr std::array<column, 9> columns = {{
    {"light", "LIGHT"},
    {"type", "TYPE"},
    {"leds", "LEDS"},
    {"enabled", "ENABLED"},
    {"on", "ON"},
    {"day_night_sync", "DAY/NIGHT SYNC"},
    {"automatic_intensity", "AUTO INTENSITY"},
    {"automatic_angle", "AUTO ANGLE"},
    {problem_key, "PROBLEM"},
}};

row labels_of(const std::vector<std::string>& keys) {
  row labels;
  for (const std::string& key : keys) {
    for (const column& each : columns) {
      if (key == each.key) labels.emplace_back(each.label);
    }
  }
  return labels;
}

field_value text_field(const char* key, const char* text) {
  return {key, text ? json(text) : json(), text ? text : unknown};
}

field_value flag_field(const char* key, int flag) {
  return {key, flag != 0, yes_no(flag != 0)};
}

record record_of(const TarselLightInfo& info) {
  record values = {text_field("light", info.light_id),
                   text_field("type", info.type),
                   {"leds", info.number_of_leds, std::to_string(info.number_of_leds)},
                   flag_field("enabled", info.enabled),
                   flag_field("on", info.state),
                   flag_field("day_night_sync", info.sync_day_night),
                   flag_field("automatic_intensity", info.automatic_intensity),
                   flag_field("automatic_angle", info.automatic_angle_of_illumination),
                   {problem_key, nullptr, ""}};
  if (!info.error) return values;
  // A failed group's numbers are zero-filled, not read: they are left out.
  for (field_value& value : values) {
    if (value.key == problem_key) {
      value = {problem_key, info.message, info.message};
    } else if (value.key != "light" && value.key != "type") {
      value = {value.key, std::nullopt, unknown};
    }
  }
  return values;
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

std::vector<std::string> list_field_names() {
  std::vector<std::string> names;
  for (const column& each : columns) names.emplace_back(each.key);
  return names;
}

result list_lights(const field_request& asked) {
  TarselLightInfo* raw = nullptr;
  int count = 0;
  call_library("reading the light inventory",
               [&](GError** error) { return ts_get_light_info(&raw, &count, error); });
  light_info_ptr owner{raw, light_info_deleter{count}};
  const std::span<const TarselLightInfo> infos{owner.get(), static_cast<size_t>(count)};

  const bool named = !asked.names.empty();
  const std::vector<std::string> members = named ? asked.names : list_field_names();
  std::vector<std::string> shown = members;
  // Unless asked for, the reason column appears only when there is a reason
  // to show.
  if (!named && !any_failed(infos)) std::erase(shown, problem_key);

  std::vector<row> rows;
  if (!asked.terse) rows.push_back(labels_of(shown));
  json lights = json::array();
  for (const TarselLightInfo& info : infos) {
    const record values = record_of(info);
    lights.push_back(document_of(chosen_values(values, members)));
    rows.push_back(texts_of(chosen_values(values, shown)));
  }
  result outcome{{{"lights", lights}}, asked.terse ? format_terse(rows) : format_table(rows)};
  if (infos.empty()) outcome.note = empty_inventory_note();
  return outcome;
}

}  // namespace tarselctl
