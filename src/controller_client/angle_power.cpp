// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

extern "C" int ts_change_angle_of_illumination(const char* light_id, int angle,
                                               GError** error) noexcept {
  return method_setter(light{light_id}, zoom_interface, "ChangeAngleOfIllumination", error, angle);
}

extern "C" int ts_get_current_angle_of_illumination(const char* light_id, int* angle,
                                                    GError** error) noexcept {
  return method_getter<int32_value>(light{light_id}, zoom_interface,
                                    "GetCurrentAngleOfIllumination", angle, error);
}

extern "C" int ts_get_manual_angle_of_illumination(const char* light_id, int* angle,
                                                   GError** error) noexcept {
  return property_getter<int32_value>(light{light_id}, zoom_interface,
                                      "ManualSetAngleOfIllumination", angle, error);
}

extern "C" int ts_get_automatic_angle_of_illumination(const char* light_id, gboolean* automatic,
                                                      GError** error) noexcept {
  return property_getter<boolean_value>(light{light_id}, zoom_interface,
                                        "AutomaticAngleOfIllumination", automatic, error);
}

extern "C" int ts_set_power_intensity(const char* light_id, gdouble intensity,
                                      GError** error) noexcept {
  return method_setter(light{light_id}, power_interface, "SetIntensity", error, intensity);
}
