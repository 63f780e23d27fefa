// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// show LIGHT: every setting of one light that can be read. A setting that the
// light does not support is shown as such; any other failure ends the command.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

using int_getter = int (*)(const char*, int*, GError**);
using range_getter = int (*)(const char*, GList**, GError**);

constexpr const char* not_supported = "not supported";

// Collects the settings of one light in both renderings.
class sheet {
 public:
  explicit sheet(std::string light) : light_(std::move(light)) {
    outcome_.document["light"] = light_;
    rows_.push_back({"Light", light_});
  }

  const char* light() const { return light_.c_str(); }

  std::string what(const char* label) const {
    return "reading " + lowercase(label) + " of " + light_;
  }

  void add(const char* key, const char* label, json value, std::string text) {
    outcome_.document[key] = std::move(value);
    rows_.push_back({label, std::move(text)});
  }

  void add_unsupported(const char* key, const char* label) {
    add(key, label, nullptr, not_supported);
  }

  result finish() {
    outcome_.text = format_table(rows_);
    return std::move(outcome_);
  }

 private:
  static std::string lowercase(const char* label) {
    std::string text = label;
    if (!text.empty() && g_ascii_isupper(text[0]) &&
        !(text.size() > 1 && g_ascii_isupper(text[1]))) {
      text[0] = g_ascii_tolower(text[0]);
    }
    return text;
  }

  std::string light_;
  result outcome_;
  std::vector<row> rows_;
};

std::optional<int> read_int(sheet& lines, const char* label, int_getter get) {
  int value = 0;
  if (!call_library_if_supported(
          lines.what(label), [&](GError** error) { return get(lines.light(), &value, error); })) {
    return std::nullopt;
  }
  return value;
}

void add_number(sheet& lines, const char* key, const char* label, int_getter get) {
  if (auto value = read_int(lines, label, get)) {
    lines.add(key, label, *value, std::to_string(*value));
  } else {
    lines.add_unsupported(key, label);
  }
}

void add_flag(sheet& lines, const char* key, const char* label, int_getter get) {
  if (auto value = read_int(lines, label, get)) {
    lines.add(key, label, *value != 0, yes_no(*value != 0));
  } else {
    lines.add_unsupported(key, label);
  }
}

void add_type(sheet& lines) {
  constexpr const char* label = "Type";
  char* raw = nullptr;
  if (!call_library_if_supported(lines.what(label), [&](GError** error) {
        return ts_get_led_type(lines.light(), &raw, error);
      })) {
    lines.add_unsupported("type", label);
    return;
  }
  text_ptr type{raw};
  lines.add("type", label, type.get(), type.get());
}

void add_range(sheet& lines, const char* key, const char* label, range_getter get) {
  GList* raw = nullptr;
  if (!call_library_if_supported(lines.what(label),
                                 [&](GError** error) { return get(lines.light(), &raw, error); })) {
    lines.add_unsupported(key, label);
    return;
  }
  range_list_ptr ranges{raw};
  if (!ranges || !ranges->data) {
    lines.add(key, label, nullptr, "none");
    return;
  }
  const auto* range = static_cast<const TarselRange*>(ranges->data);
  lines.add(key, label, {{"lower", range->lower}, {"upper", range->upper}},
            std::to_string(range->lower) + " to " + std::to_string(range->upper));
}

void add_leds(sheet& lines, const char* key, const char* label, TarselIntensityType type) {
  int* raw = nullptr;
  int count = 0;
  if (!call_library_if_supported(lines.what(label), [&](GError** error) {
        return ts_get_individual_led_intensities(lines.light(), &raw, &count, type, error);
      })) {
    lines.add_unsupported(key, label);
    return;
  }
  int_array_ptr array{raw};
  std::vector<int> values(array.get(), array.get() + count);
  lines.add(key, label, values, join_numbers(values));
}

}  // namespace

result show_light(const std::string& light) {
  sheet lines{light};
  add_type(lines);
  add_number(lines, "leds", "LEDs", ts_get_number_of_leds);
  add_flag(lines, "enabled", "Enabled", ts_get_enabled);
  add_flag(lines, "on", "On", ts_get_light_status);
  add_number(lines, "intensity", "Intensity", ts_get_intensity);
  add_range(lines, "valid_intensity", "Valid intensity", ts_get_valid_intensity);
  add_number(lines, "manual_intensity", "Manual intensity", ts_get_manual_intensity);
  add_flag(lines, "automatic_intensity", "Automatic intensity", ts_get_automatic_intensity);
  add_flag(lines, "day_night_sync", "Day/night sync", ts_get_sync_day_night);
  add_flag(lines, "day_night_sync_enabled", "Day/night sync enabled", ts_get_enable_sync_day_night);
  add_flag(lines, "uses_day_night", "Uses day/night", ts_get_use_day_night);
  add_number(lines, "angle", "Angle", ts_get_current_angle_of_illumination);
  add_range(lines, "valid_angle", "Valid angle", ts_get_valid_angle_of_views);
  add_number(lines, "manual_angle", "Manual angle", ts_get_manual_angle_of_illumination);
  add_flag(lines, "automatic_angle", "Automatic angle", ts_get_automatic_angle_of_illumination);
  add_leds(lines, "manual_led_intensities", "Manual LED intensities", TARSEL_INTENSITY_MANUAL);
  add_leds(lines, "automatic_led_intensities", "Automatic LED intensities",
           TARSEL_INTENSITY_AUTOMATIC);
  return lines.finish();
}

}  // namespace tarselctl
