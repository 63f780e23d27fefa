// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A second shared object built with hidden visibility that only compares.
#include "dso_probe.hpp"

bool dso_is_invalid_light_id(const std::error_code& code) {
  return code == tarsel::errc::invalid_light_id;
}

bool dso_is_other_domain(const std::error_code& code) {
  return code.category() == tarsel::other_domain_category();
}
