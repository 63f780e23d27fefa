// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Checks of the values given on the command line. Each validator turns a bad
// value into a usage error before anything is sent.
#pragma once

#include <string>
#include <vector>

// Declared only: the files that check values include CLI11 themselves.
namespace CLI {
class Validator;
}

namespace tarselctl {

// A light identifier that the controller can address: "led" and a number
// part of letters, digits or underscores, such as led0.
CLI::Validator light_id_value();

// yes/no (also on/off, true/false, 1/0); rewrites the text to true or false
// for CLI11's bool conversion.
CLI::Validator flag_value();

// A decimal integer that fits an int.
CLI::Validator int_value();

// Whole numbers separated by commas ("10,20,30"); no part may be empty.
CLI::Validator int_list_value();
std::vector<int> parse_int_list(const std::vector<std::string>& lists);

// Field names separated by commas ("light,type"), each one of `names` and
// given once.
CLI::Validator field_list_value(std::vector<std::string> names);
std::vector<std::string> parse_field_list(const std::string& list);

// A finite decimal number.
CLI::Validator real_value();

// Seconds between two rounds of a watch's reads: 0.1 to 3600, its bounds.
CLI::Validator interval_value();

// Seconds to wait: a decimal number above 0, at most a day.
CLI::Validator timeout_value();

// How many of something: a whole number above 0.
CLI::Validator count_value();

std::string yes_no(bool value);

// Seconds as people write them: 5, 0.5.
std::string seconds_text(double seconds);

}  // namespace tarselctl
