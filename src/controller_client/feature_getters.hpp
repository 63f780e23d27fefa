// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The getters whose refusal tells that a light lacks a feature: the exported
// functions and the capability probe make the same calls.
#pragma once

#include "controller_client/call_shapes.hpp"

namespace tarsel::internal {

inline auto describe_get_automatic_intensity(const char* light_id) {
  return light_property<boolean_value>(light_id, common_interface, "AutomaticIntensity");
}

inline auto describe_get_manual_intensity(const char* light_id) {
  return light_property<int32_value>(light_id, common_interface, "ManualSetIntensity");
}

inline auto describe_get_intensity(const char* light_id) {
  return light_getter<int32_value>(light_id, common_interface, "GetIntensity");
}

inline auto describe_get_individual_led_intensity(const char* light_id, int led_index,
                                                  TarselIntensityType type) {
  return describe_led_call<first_element<int32_value>>(light_id, "GetIndividualLEDIntensity", type,
                                                       led_index);
}

inline auto describe_get_manual_angle_of_illumination(const char* light_id) {
  return light_property<int32_value>(light_id, zoom_interface, "ManualSetAngleOfIllumination");
}

inline auto describe_get_automatic_angle_of_illumination(const char* light_id) {
  return light_property<boolean_value>(light_id, zoom_interface, "AutomaticAngleOfIllumination");
}

inline auto describe_get_sync_day_night(const char* light_id) {
  return light_property<boolean_value>(light_id, common_interface, "SyncDayNight");
}

}  // namespace tarsel::internal
