// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What a command hands back, and how it reaches the terminal or a script.
#pragma once

#include "common/failure.hpp"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace tarselctl {

// Members stay in the order they were added.
using json = nlohmann::ordered_json;

// Both renderings of a command's outcome; main prints one of them.
struct result {
  json document;
  std::string text;
  // Why the text says less than the reader expects, for standard error; a
  // document speaks for itself.
  std::string note = {};
  bool written = false;  // the command printed its output itself (monitor)
  // An outcome that is no failure but that a script tells apart (monitor
  // --timeout).
  exit_status status = exit_status::success;
};

using row = std::vector<std::string>;

// Aligns every column but the last one, two spaces apart; no trailing blanks.
// Each cell is shown printable(): one value stays one cell on one line.
std::string format_table(const std::vector<row>& rows);

// One line per row, its cells printable() and separated by tabs: printable()
// leaves no tab or line end in a cell, so every tab separates and every line
// end ends a row.
std::string format_terse(const std::vector<row>& rows);

// "10 20 30": how lists of intensities read, and how set-all takes them.
std::string join_numbers(const std::vector<int>& values);

// "light, type, leds": names in a message or a help text.
std::string join_names(const std::vector<std::string>& names);

// The text, with its note on standard error as "tarselctl: <note>", or the
// document.
void print_result(const result& outcome, bool as_json);

// Human form: "tarselctl: <what failed>: <message>" on standard error, both
// printable(). JSON form: the error object on standard output, nothing else.
void print_failure(const failure& error, bool as_json);

json error_document(const failure& error);

// The document on one line, as monitor prints its events.
std::string json_line(const json& document);

}  // namespace tarselctl
