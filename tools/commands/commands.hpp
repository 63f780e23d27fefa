// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The commands of tarselctl: what each one does once its command line has
// been read (command_line.hpp reads it). Each returns both renderings of its
// outcome, or throws a failure.
#pragma once

#include "common/output.hpp"

#include <tarsel.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarselctl {

// list
result list_lights();

// status
result show_status();

// show LIGHT
result show_light(const std::string& light);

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

}  // namespace tarselctl
