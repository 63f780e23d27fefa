// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Every exported function that takes a light identifier, callable alike: the
// other arguments are fixed valid values, and whatever a successful call hands
// out is released at once. Shared by the tests that feed identifiers to all of
// them and by the loops that call them in bulk.
#pragma once

#include "common/glib_handles.hpp"
#include "tarsel.h"

#include <span>
#include <string>

namespace tarsel::reliability {

enum class service { controller, logic };

struct light_call {
  const char* name;
  service target;
  int (*invoke)(const char* light_id, GError** error);
};

std::span<const light_call> every_light_call();

// The device-wide functions that can fail (all but the capability probe),
// callable the same way; they ignore the identifier.
std::span<const light_call> every_device_call();

// The asynchronous forms of both, in the same order with the same arguments,
// each run to its end on a main context of its own (harness/async_wait.hpp).
std::span<const light_call> every_async_light_call();
std::span<const light_call> every_async_device_call();

// The object path a controller call for a valid identifier goes to.
std::string light_object_path(const char* light_id);

using internal::error_ptr;
using internal::text_ptr;
using internal::variant_ptr;

// "domain code: message" of an error, or "no error".
std::string describe(const GError* error);

// Every light and device call with led3 succeeds (a GoogleTest expectation
// for each), `situation` naming the moment in the failure messages.
void expect_every_call_succeeds(const char* situation);

}  // namespace tarsel::reliability
