// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

extern "C" int ts_set_intensity(const char* light_id, int intensity, GError** error) noexcept {
  return method_setter(light{light_id}, common_interface, "SetIntensity", error, intensity);
}

extern "C" int ts_get_intensity(const char* light_id, int* intensity, GError** error) noexcept {
  return method_getter<int32_value>(light{light_id}, common_interface, "GetIntensity", intensity,
                                    error);
}
