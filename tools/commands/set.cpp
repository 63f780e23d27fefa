// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// set LIGHT SETTING VALUE: changes one setting of a light. Most settings go to
// the controller service; the policy settings go to the logic service.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <array>
#include <sstream>
#include <string>

namespace tarselctl {
namespace {

// Each row ties a setting's name and help text to the library call that sends it. All the calls
// take an int, so send_int_setting can serve flags and numbers alike. The array size has to follow
// the rows: too small does not compile, too large leaves empty rows at the end.
constexpr std::array<setting, 6> controller_setting_table = {{
    {"intensity", "Intensity of the whole light", value_kind::number, ts_set_intensity},
    {"enabled", "Enable or disable the light", value_kind::flag, ts_set_enabled},
    {"manual-on", "Switch the light on or off by hand", value_kind::flag, ts_set_manual_on},
    {"automatic-intensity", "Let the device choose the intensity", value_kind::flag,
     ts_set_automatic_intensity},
    {"day-night-sync-enabled", "Allow the light to follow day and night", value_kind::flag,
     ts_set_enable_sync_day_night},
    {"angle", "Angle of illumination", value_kind::number, ts_change_angle_of_illumination},
}};

// day-night-sync here and day-night-sync-enabled in the table above are two settings with
// different calls, not two names for one.
constexpr std::array<setting, 5> logic_setting_table = {{
    {"active", "Activate or deactivate the light", value_kind::flag, ts_activate_light},
    {"manual-intensity", "Intensity used while the intensity is not automatic", value_kind::number,
     ts_set_manual_intensity},
    {"automatic-angle", "Let the device choose the angle of illumination", value_kind::flag,
     ts_set_automatic_angle_of_illumination},
    {"manual-angle", "Angle used while the angle is not automatic", value_kind::number,
     ts_set_manual_angle_of_illumination},
    {"day-night-sync", "Tie the light to day and night", value_kind::flag, ts_set_sync_day_night},
}};

// Reports the value that was asked for; nothing is read back from the device. For led0, intensity
// and 40 the text is "led0: intensity set to 40".
result confirm(const setting_request& asked, const char* name, const json& value,
               const std::string& text) {
  result outcome;
  outcome.document = {{"light", asked.light}, {"setting", name}, {"value", value}};
  outcome.text = asked.light + ": " + name + " set to " + text + "\n";
  return outcome;
}

// Completes the failure message of both senders, as in "setting angle of led0".
std::string failing(const setting_request& asked, const char* name) {
  return "setting " + std::string(name) + " of " + asked.light;
}

}  // namespace

result send_int_setting(const setting_request& asked, const setting& chosen) {
  const bool is_flag = chosen.kind == value_kind::flag;
  // A flag travels as 1 for true and 0 for false.
  const int value = is_flag ? asked.flag : asked.number;
  // A failed call throws, so the confirmation below is reached only after the library has accepted
  // the value.
  call_library(failing(asked, chosen.name),
               [&](GError** error) { return chosen.send(asked.light.c_str(), value, error); });
  // Confirmed from the bool, not from the int that was sent, so the JSON holds true or false
  // instead of 1 or 0.
  if (is_flag) return confirm(asked, chosen.name, asked.flag, yes_no(asked.flag));
  return confirm(asked, chosen.name, asked.number, std::to_string(asked.number));
}

// Stands apart from the tables because its library call takes a real number, which the int path
// would cut off.
result send_power_intensity(const setting_request& asked) {
  constexpr const char* name = "power-intensity";
  call_library(failing(asked, name), [&](GError** error) {
    return ts_set_power_intensity(asked.light.c_str(), asked.real, error);
  });
  // A stream drops trailing zeros: 12.5 prints as 12.5, where std::to_string would give 12.500000.
  // The JSON value is not rounded by this.
  std::ostringstream text;
  text << asked.real;
  return confirm(asked, name, asked.real, text.str());
}

std::span<const setting> controller_settings() {
  return controller_setting_table;
}

std::span<const setting> logic_settings() {
  return logic_setting_table;
}

}  // namespace tarselctl
