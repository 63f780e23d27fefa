// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The replies of the fake that no call takes as its value, for the tables
// that compare two ways of making a call.
#pragma once

#include "harness/fake_service.hpp"

#include <string>
#include <vector>

namespace tarsel::test {

struct scripted_reply {
  std::string label;
  reply response;
};

// Each controller code, the logic service's domain, another domain, a bus
// error, an empty reply and wrongly typed ones.
inline std::vector<scripted_reply> refusals() {
  std::vector<scripted_reply> all;
  for (int code = 1; code <= 9; ++code)
    all.push_back({"controller code " + std::to_string(code), reply_corvane_error(code)});
  all.push_back({"logic domain", reply_gerror("tarsel-logic-error-quark", 3, "no such light")});
  all.push_back({"another domain", reply_gerror("some-other-quark", 2, "other")});
  all.push_back(
      {"bus error", reply_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "not for you")});
  all.push_back({"empty reply", reply_empty()});
  all.push_back({"wrongly typed", reply_value(g_variant_new_parsed("(2.5,)"))});
  all.push_back({"two values", reply_value(g_variant_new_parsed("('a', 1)"))});
  return all;
}

}  // namespace tarsel::test
