// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The commands of tarselctl: what each one does once its command line has
// been read (command_line.hpp reads it). Each returns both renderings of its
// outcome, or throws a failure.
#pragma once

#include "common/fields.hpp"
#include "common/output.hpp"

#include <tarsel.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarselctl {

// list: the fields are the JSON members of each light.
std::vector<std::string> list_field_names();
result list_lights(const field_request& asked);

// status
result show_status();

// show LIGHT, get LIGHT SETTING

using int_getter = int (*)(const char*, int*, GError**);
using range_getter = int (*)(const char*, GList**, GError**);

enum class reading_kind { type, number, flag, range, leds };

// One setting that show lists and get reads: its name on the command line,
// its key in JSON, its label in show's table, and the call that reads it.
struct readable_setting {
  const char* name;
  const char* key;
  const char* label;
  reading_kind kind;
  int_getter get_int;            // number, flag
  range_getter get_range;        // range
  TarselIntensityType led_type;  // leds
};

std::span<const readable_setting> readable_settings();

// How a value of the kind is printed: "N", "yes|no", ...
const char* value_form(reading_kind kind);

// show: the fields are the members of its JSON document.
std::vector<std::string> show_field_names();
result show_light(const std::string& light, const field_request& asked);
result get_setting(const std::string& light, const readable_setting& chosen);

// set LIGHT SETTING VALUE

// Flags travel as gboolean, which is an int, so one setter type serves both.
using int_setter = int (*)(const char*, int, GError**);

enum class value_kind { number, flag };

struct setting {
  const char* name;
  const char* summary;
  value_kind kind;
  int_setter send;
};

// The settings of the controller service, and those of the logic service;
// power-intensity, a decimal number, is the controller's too.
std::span<const setting> controller_settings();
std::span<const setting> logic_settings();

struct setting_request {
  std::string light;
  int number = 0;
  bool flag = false;
  double real = 0;
};

result send_int_setting(const setting_request& asked, const setting& chosen);
result send_power_intensity(const setting_request& asked);

// led LIGHT get|set|set-all

struct led_request {
  std::string light;
  bool automatic = false;
  std::optional<int> index;
  int intensity = 0;
  std::vector<std::string> intensity_lists;
};

// One LED when an index is given, else all.
result get_leds(const led_request& asked);
result set_led(const led_request& asked);
result set_all_leds(const led_request& asked);

// monitor [LIGHT...]

struct monitor_request {
  std::vector<std::string> lights;  // empty: every light
  std::optional<double> interval;   // seconds between rounds; none: the watch's own
  std::optional<int> count;         // events past the initial state, then end
  std::optional<double> timeout;    // seconds without such an event, then end
  bool json = false;
};

// Prints one line per event until SIGINT or SIGTERM, --count or --timeout,
// or until standard output fails; its result has been written already.
result monitor_lights(const monitor_request& asked);

}  // namespace tarselctl
