// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The functions of the two shared objects of the visibility test; all else
// in them is hidden (-fvisibility=hidden -fvisibility-inlines-hidden).
#pragma once

#include "tarsel.hpp"

#define DSO_PROBE_API __attribute__((visibility("default")))

DSO_PROBE_API void dso_throw_invalid_light_id();
DSO_PROBE_API void dso_throw_other_domain();
DSO_PROBE_API const std::error_category* dso_thrower_library_category();
DSO_PROBE_API bool dso_is_invalid_light_id(const std::error_code& code);
DSO_PROBE_API bool dso_is_other_domain(const std::error_code& code);
