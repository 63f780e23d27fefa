// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A shared object built with hidden visibility that throws the library's
// errors and hands out its view of the categories.
#include "dso_probe.hpp"

void dso_throw_invalid_light_id() {
  (void)tarsel::light{"ledx"}.intensity();
}

void dso_throw_other_domain() {
  const GError failure{g_quark_from_static_string("dso-test-quark"), 7, const_cast<char*>("other")};
  throw tarsel::error{failure};
}

const std::error_category* dso_thrower_library_category() {
  return &tarsel::library_category();
}
