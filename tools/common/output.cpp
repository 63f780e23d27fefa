// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/output.hpp"

#include "common/standard_streams.hpp"
#include "common/terminal_text.hpp"

#include <algorithm>
#include <iostream>

namespace tarselctl {
namespace {

// Text from a service need not be valid UTF-8; it must not break the document.
std::string dump(const json& document, int indent = 2) {
  // The dump leaves non-ASCII text unescaped, so DEL and the C1 controls come out raw and need the
  // second pass. The replace handler puts U+FFFD where bytes are not valid UTF-8; the default
  // handler would throw.
  return escape_remaining_controls(
      document.dump(indent, ' ', false, json::error_handler_t::replace));
}

// Rows may differ in length: the result has as many columns as the longest row, and a short row
// leaves the later widths alone.
std::vector<size_t> column_widths(const std::vector<row>& rows) {
  std::vector<size_t> widths;
  for (const row& cells : rows) {
    widths.resize(std::max(widths.size(), cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) {
      widths[i] = std::max(widths[i], display_width(cells[i]));
    }
  }
  return widths;
}

// The widths must come from the same rows. A cell wider than its column would make the unsigned
// subtraction wrap round to a huge padding.
std::string format_row(const row& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    // With a width of 6, "led0" gets 6 - 4 + 2 = 4 blanks.
    if (i + 1 < cells.size()) line.append(widths[i] - display_width(cells[i]) + 2, ' ');
  }
  // An empty last cell leaves the padding before it at the end. If the line is all blanks, npos +
  // 1 is 0 and the whole line goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + '\n';
}

}  // namespace

std::string format_table(const std::vector<row>& rows) {
  std::vector<row> shown;
  shown.reserve(rows.size());
  for (const row& cells : rows) {
    row& printable_cells = shown.emplace_back();
    for (const std::string& cell : cells) printable_cells.push_back(printable(cell));
  }
  // Measured after escaping, since that changes the width: a tab in a cell takes the four
  // characters \x09.
  const std::vector<size_t> widths = column_widths(shown);
  std::string text;
  for (const row& cells : shown) text += format_row(cells, widths);
  return text;
}

std::string format_terse(const std::vector<row>& rows) {
  std::string text;
  for (const row& cells : rows) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += '\t';
      text += printable(cells[i]);
    }
    text += '\n';
  }
  return text;
}

std::string join_numbers(const std::vector<int>& values) {
  std::string text;
  for (int value : values) {
    // Two appends: GCC 12 optimising reports a false -Wrestrict for a literal
    // + a temporary string.
    if (!text.empty()) text += ' ';
    text += std::to_string(value);
  }
  return text;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

void print_result(const result& outcome, bool as_json) {
  // The text goes out as it is, so whoever builds it has to escape what a service sent. The note
  // below is still shown when the command did its own printing.
  if (!outcome.written) {
    write_standard_output(as_json ? dump(outcome.document) + '\n' : outcome.text);
  }
  if (!as_json && !outcome.note.empty()) {
    std::cerr << "tarselctl: " << printable(outcome.note) << '\n';
  }
}

std::string json_line(const json& document) {
  // An indent of -1 selects the compact form; line ends inside strings are escaped, so the only
  // real one is added here.
  return dump(document, -1) + '\n';
}

json error_document(const failure& error) {
  return {{"error",
           {{"domain", error.domain()}, {"code", error.code()}, {"message", error.message()}}}};
}

void print_failure(const failure& error, bool as_json) {
  if (as_json) {
    write_standard_output(dump(error_document(error)) + '\n');
  } else {
    std::cerr << "tarselctl: " << printable(error.what_failed()) << ": "
              << printable(error.message()) << '\n';
  }
}

}  // namespace tarselctl
