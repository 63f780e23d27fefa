// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/values.hpp"

#include "common/cli11.hpp"
#include "common/output.hpp"

#include <tarsel.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace tarselctl {
namespace {

bool is_path_element(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // The ASCII test ignores the locale, so the bytes of a letter such as é are refused.
    if (!g_ascii_isalnum(c) && c != '_') return false;
  }
  return true;
}

// from_chars takes no leading '+', which people type for numbers.
std::string_view without_plus(std::string_view text) {
  // A lone "+" is kept, so that from_chars refuses it and the message can quote it.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  return text;
}

// Reads the whole text as an int or a double, without regard to the locale and without skipping
// blanks. On failure the value is not to be used: "12x" has already stored 12 when it is refused.
template <typename Number>
std::errc parse_whole(std::string_view text, Number& value) {
  text = without_plus(text);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars succeeds on a leading number and stops at the first character that does not fit, so
  // the end has to be checked too.
  if (error == std::errc{} && end != text.data() + text.size()) return std::errc::invalid_argument;
  return error;
}

std::string in_quotes(const std::string& text) {
  return "'" + text + "'";
}

// Returns an empty string for a good number, which is how a CLI11 validator reports success. With
// a 32-bit int, "2147483648" is out of range, while "3.5" and "" are no whole numbers.
std::string whole_number_error(const std::string& text) {
  int value = 0;
  const std::errc outcome = parse_whole(text, value);
  if (outcome == std::errc{}) return {};
  if (outcome == std::errc::result_out_of_range) return in_quotes(text) + " is out of range";
  return "expected a whole number, not " + in_quotes(text);
}

// Unlike CLI11's delimiter, keeps empty parts so that "1,,2" is refused.
std::vector<std::string> comma_parts(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(list.substr(start, comma - start));
  }
  // The rest after the last comma is added even when empty, so "1," gives "1" and "", and an empty
  // list gives one empty part. The result therefore holds at least one part.
  parts.push_back(list.substr(start));
  return parts;
}

// Seconds as a decimal number, refused with `expected` unless `accepted`.
template <typename Accepted>
CLI::Validator seconds_value(Accepted accepted, std::string expected) {
  // The lambda owns copies of the test and the wording, because the validator outlives this call.
  auto check = [accepted, expected = std::move(expected)](std::string& text) -> std::string {
    double value = 0;
    if (parse_whole(text, value) == std::errc{} && accepted(value)) return {};
    return "expected " + expected + ", not " + in_quotes(text);
  };
  return CLI::Validator(check, "", "seconds");
}

}  // namespace

CLI::Validator light_id_value() {
  auto check = [](std::string& text) -> std::string {
    const char* number_part = nullptr;
    // The order matters: number_part starts as null, which must not become a string_view, so it is
    // looked at only once the library has accepted the text.
    if (tarsel_validate_light_id(text.c_str(), &number_part) && is_path_element(number_part)) {
      return {};
    }
    return in_quotes(text) + " is not a light identifier (led and a number, such as led0)";
  };
  return CLI::Validator(check, "", "light identifier");
}

CLI::Validator flag_value() {
  auto check = [](std::string& text) -> std::string {
    constexpr std::array<std::pair<std::string_view, bool>, 8> words = {{{"yes", true},
                                                                         {"no", false},
                                                                         {"on", true},
                                                                         {"off", false},
                                                                         {"true", true},
                                                                         {"false", false},
                                                                         {"1", true},
                                                                         {"0", false}}};
    for (auto [word, value] : words) {
      // Case does not matter, so "ON" becomes "true". A text that matches no word stays unchanged
      // and is quoted as typed.
      if (g_ascii_strcasecmp(text.c_str(), std::string(word).c_str()) == 0) {
        text = value ? "true" : "false";
        return {};
      }
    }
    return "expected yes or no, not " + in_quotes(text);
  };
  return CLI::Validator(check, "", "flag");
}

CLI::Validator int_value() {
  auto check = [](std::string& text) { return whole_number_error(text); };
  return CLI::Validator(check, "", "whole number");
}

CLI::Validator int_list_value() {
  auto check = [](std::string& text) -> std::string {
    // Stops at the first bad part and quotes that part alone: "10,x,30" is refused because of 'x'.
    for (const std::string& part : comma_parts(text)) {
      if (std::string error = whole_number_error(part); !error.empty()) return error;
    }
    return {};
  };
  return CLI::Validator(check, "", "whole numbers");
}

// Each string may itself be a list, and the order is kept: {"1,2", "3"} gives 1, 2, 3.
std::vector<int> parse_int_list(const std::vector<std::string>& lists) {
  std::vector<int> values;
  for (const std::string& list : lists) {
    for (const std::string& part : comma_parts(list)) {
      int value = 0;
      // The outcome is dropped, so lists must have passed the validator first; an unchecked "x"
      // would be added as 0.
      parse_whole(part, value);  // checked by int_list_value()
      values.push_back(value);
    }
  }
  return values;
}

namespace {

// Names must match exactly, including case, and the first problem found is the one reported. With
// the names light and type, "light,light" passes the first two tests on its second part and fails
// as given twice.
std::string field_list_error(const std::string& list, const std::vector<std::string>& names) {
  std::vector<std::string> seen;
  for (const std::string& part : comma_parts(list)) {
    // Quotes the whole list, since an empty part would show only as ''.
    if (part.empty()) return "expected field names separated by commas, not " + in_quotes(list);
    if (std::find(names.begin(), names.end(), part) == names.end()) {
      return "unknown field " + in_quotes(part) + "; the fields are " + join_names(names);
    }
    if (std::find(seen.begin(), seen.end(), part) != seen.end()) {
      return "field " + in_quotes(part) + " is given twice";
    }
    seen.push_back(part);
  }
  return {};
}

}  // namespace

CLI::Validator field_list_value(std::vector<std::string> names) {
  // The names are moved into the lambda, as the validator uses them after this function has
  // returned.
  auto check = [names = std::move(names)](std::string& text) {
    return field_list_error(text, names);
  };
  return CLI::Validator(check, "", "field names");
}

std::vector<std::string> parse_field_list(const std::string& list) {
  // Splits exactly as the validator does, so the names are the ones it checked. Nothing is checked
  // here.
  return comma_parts(list);
}

CLI::Validator real_value() {
  auto check = [](std::string& text) -> std::string {
    double value = 0;
    // from_chars also reads "inf" and "nan", hence the test for a finite value. A number too large
    // for a double, such as "1e999", already fails in parse_whole.
    if (parse_whole(text, value) == std::errc{} && std::isfinite(value)) return {};
    return "expected a number, not " + in_quotes(text);
  };
  return CLI::Validator(check, "", "number");
}

CLI::Validator interval_value() {
  // The bounds of a watch's interval, 100 ms to an hour.
  return seconds_value([](double value) { return value >= 0.1 && value <= 3600; },
                       "seconds from 0.1 to 3600");
}

CLI::Validator timeout_value() {
  // Zero is refused, while exactly one day, 86400, is accepted.
  return seconds_value([](double value) { return value > 0 && value <= 86400; },
                       "seconds above 0 and at most 86400");
}

CLI::Validator count_value() {
  auto check = [](std::string& text) -> std::string {
    int value = 0;
    // A number too large for an int gets the same message as "0" or "x", unlike in int_value().
    if (parse_whole(text, value) == std::errc{} && value > 0) return {};
    return "expected a whole number above 0, not " + in_quotes(text);
  };
  return CLI::Validator(check, "", "count");
}

std::string yes_no(bool value) {
  return value ? "yes" : "no";
}

std::string seconds_text(double seconds) {
  std::array<char, 32> text{};
  // Without a format, to_chars writes the shortest text that reads back as the same double, so 5.0
  // becomes "5". That takes at most 24 characters, so 32 are enough and the error code needs no
  // check. No terminating null is written; written.ptr marks the end.
  const auto written = std::to_chars(text.data(), text.data() + text.size(), seconds);
  return std::string(text.data(), written.ptr);
}

}  // namespace tarselctl
