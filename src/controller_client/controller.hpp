// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The controller service's names, the objects of its calls and the
// conversion of its errors into the library's domain.
#pragma once

#include "common/dbus_call.hpp"

namespace tarsel::internal {

inline constexpr const char* controller_bus_name = "com.nofa.Corvane";
inline constexpr const char* controller_root_path = "/com/nofa/Corvane";
inline constexpr const char* light_path_prefix = "/com/nofa/Corvane/led/";
inline constexpr const char* common_interface = "com.nofa.Corvane.Common";
inline constexpr const char* zoom_interface = "com.nofa.Corvane.Zoom";
inline constexpr const char* power_interface = "com.nofa.Corvane.Power";

// Which object of the controller service a call goes to.
struct light {
  const char* id;
};
struct root_object {};

// The light's object path; false after setting TARSEL_ERROR_INVALID_LIGHT_ID,
// TARSEL_ERROR_INTERNAL, or TARSEL_ERROR_PROXY with its diagnostic line.
bool resolve_object(light target, text_ptr* path, GError** error);

// Maps an error of the controller service to the library's code and frees it.
void convert_controller_error(GError** error, error_ptr bus_error);

}  // namespace tarsel::internal
