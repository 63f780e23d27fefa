// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The values that list and show read, each under its JSON member name, so
// that --fields can choose them and --terse can print them for scripts.
#pragma once

#include "common/output.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarselctl {

// One value in both renderings, under its JSON member name.
struct field_value {
  std::string key;
  std::optional<json> document;  // none: left out of the JSON
  std::string text;
};

using record = std::vector<field_value>;

// --fields and --terse as given.
struct field_request {
  std::vector<std::string> names;  // none given: the command's own choice
  bool terse = false;
};

// The values of `all` that `names` name, in the order of `names`.
record chosen_values(const record& all, const std::vector<std::string>& names);

json document_of(const record& values);
row texts_of(const record& values);

}  // namespace tarselctl
