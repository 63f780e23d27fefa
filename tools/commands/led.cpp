// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// led LIGHT get|set|set-all: the intensities of single LEDs of a light, manual
// ones unless --automatic is given.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

TarselIntensityType type_of(const led_request& asked) {
  return asked.automatic ? TARSEL_INTENSITY_AUTOMATIC : TARSEL_INTENSITY_MANUAL;
}

const char* type_name_of(const led_request& asked) {
  return asked.automatic ? "automatic" : "manual";
}

json document_of(const led_request& asked) {
  return {{"light", asked.light}, {"type", type_name_of(asked)}};
}

result table_of(const led_request& asked, int first_index, const std::vector<int>& values) {
  std::vector<row> rows = {{"LED", asked.automatic ? "AUTOMATIC INTENSITY" : "MANUAL INTENSITY"}};
  for (size_t i = 0; i < values.size(); ++i) {
    rows.push_back({std::to_string(first_index + static_cast<int>(i)), std::to_string(values[i])});
  }
  return {document_of(asked), format_table(rows)};
}

std::string leds_text(int count) {
  return std::to_string(count) + (count == 1 ? " LED" : " LEDs");
}

// The light's number of LEDs, when it is known. A count that cannot be read,
// or of none, proves nothing about the LEDs asked for: their own call then
// decides.
std::optional<int> known_led_count(const std::string& light) {
  int count = 0;
  GError* raw = nullptr;
  const bool counted = ts_get_number_of_leds(light.c_str(), &count, &raw);
  const error_ptr ignored{raw};
  if (!counted || count <= 0) return std::nullopt;
  return count;
}

// The controller refuses an LED it does not have as an unknown light; the
// index is checked against the light's count first, so the user learns which
// LEDs there are and nothing is sent for a wrong one.
void check_index(const led_request& asked, int index, const std::string& what_failed) {
  const std::optional<int> count = known_led_count(asked.light);
  if (!count || (index >= 0 && index < *count)) return;
  throw failure::bad_usage(what_failed, asked.light + " has no LED " + std::to_string(index) +
                                            "; its " + leds_text(*count) + " are numbered 0 to " +
                                            std::to_string(*count - 1));
}

// The controller refuses a list of another length as an invalid intensity,
// which sends the user looking at the values: the length is checked first.
void check_count(const led_request& asked, std::size_t given, const std::string& what_failed) {
  const std::optional<int> count = known_led_count(asked.light);
  if (!count || given == static_cast<std::size_t>(*count)) return;
  throw failure::bad_usage(what_failed, asked.light + " has " + leds_text(*count) +
                                            "; give one intensity for each, not " +
                                            std::to_string(given));
}

result get_one(const led_request& asked, int index) {
  const std::string what_failed = "reading LED " + std::to_string(index) + " of " + asked.light;
  check_index(asked, index, what_failed);
  int value = 0;
  call_library(what_failed, [&](GError** error) {
    return ts_get_individual_led_intensity(asked.light.c_str(), index, &value, type_of(asked),
                                           error);
  });
  result outcome = table_of(asked, index, {value});
  outcome.document["index"] = index;
  outcome.document["intensity"] = value;
  return outcome;
}

result get_all(const led_request& asked) {
  int* raw = nullptr;
  int count = 0;
  call_library("reading the LEDs of " + asked.light, [&](GError** error) {
    return ts_get_individual_led_intensities(asked.light.c_str(), &raw, &count, type_of(asked),
                                             error);
  });
  int_array_ptr array{raw};
  std::vector<int> values(array.get(), array.get() + count);
  result outcome = table_of(asked, 0, values);
  outcome.document["intensities"] = values;
  return outcome;
}

}  // namespace

result get_leds(const led_request& asked) {
  return asked.index ? get_one(asked, *asked.index) : get_all(asked);
}

result set_led(const led_request& asked) {
  const int index = asked.index.value_or(0);
  const std::string what_failed = "setting LED " + std::to_string(index) + " of " + asked.light;
  check_index(asked, index, what_failed);
  call_library(what_failed, [&](GError** error) {
    return ts_set_individual_led_intensity(asked.light.c_str(), index, asked.intensity,
                                           type_of(asked), error);
  });
  json document = document_of(asked);
  document["index"] = index;
  document["intensity"] = asked.intensity;
  return {document, asked.light + ": LED " + std::to_string(index) + " " + type_name_of(asked) +
                        " intensity set to " + std::to_string(asked.intensity) + "\n"};
}

result set_all_leds(const led_request& asked) {
  const std::vector<int> values = parse_int_list(asked.intensity_lists);
  const std::string what_failed = "setting the LEDs of " + asked.light;
  check_count(asked, values.size(), what_failed);
  call_library(what_failed, [&](GError** error) {
    return ts_set_individual_led_intensities(
        asked.light.c_str(), values.data(), static_cast<int>(values.size()), type_of(asked), error);
  });
  json document = document_of(asked);
  document["intensities"] = values;
  return {document, asked.light + ": " + type_name_of(asked) + " intensities of " +
                        leds_text(static_cast<int>(values.size())) + " set to " +
                        join_numbers(values) + "\n"};
}

}  // namespace tarselctl
