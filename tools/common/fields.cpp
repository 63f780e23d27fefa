// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/fields.hpp"

#include <algorithm>

namespace tarselctl {

// A name without a match is skipped, and a repeated name repeats its value.
record chosen_values(const record& all, const std::vector<std::string>& names) {
  record chosen;
  for (const std::string& name : names) {
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const field_value& value) { return value.key == name; });
    if (found != all.end()) chosen.push_back(*found);
  }
  return chosen;
}

// Leaves out a value without a document but keeps one that is JSON null. With equal keys the last
// wins.
json document_of(const record& values) {
  json document = json::object();
  for (const field_value& value : values) {
    if (value.document) document[value.key] = *value.document;
  }
  return document;
}

// Includes values that have no document, so cells can outnumber JSON members.
row texts_of(const record& values) {
  row cells;
  for (const field_value& value : values) cells.push_back(value.text);
  return cells;
}

}  // namespace tarselctl
