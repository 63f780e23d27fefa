// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/feature_getters.hpp"

using namespace tarsel::internal;

// Defines the exported calls that set and read a light's angle of illumination and set its power
// intensity. Each definition pairs a C signature with an expression describing the bus call.
// light_setter and light_getter copy light_id into that description, so it can outlive the
// caller's string. For light_getter<int32_value>, a reply whose first element is not an int32 ends
// in TARSEL_ERROR_INTERNAL.
TARSEL_DEFINE_CALL(ts_change_angle_of_illumination, (const char* light_id, int angle), (), (),
                   light_setter(light_id, zoom_interface, "ChangeAngleOfIllumination", angle))

TARSEL_DEFINE_CALL(ts_get_current_angle_of_illumination, (const char* light_id), (int* angle),
                   (angle),
                   light_getter<int32_value>(light_id, zoom_interface,
                                             "GetCurrentAngleOfIllumination"))

TARSEL_DEFINE_CALL(ts_get_manual_angle_of_illumination, (const char* light_id), (int* angle),
                   (angle), describe_get_manual_angle_of_illumination(light_id))

TARSEL_DEFINE_CALL(ts_get_automatic_angle_of_illumination, (const char* light_id),
                   (gboolean * automatic), (automatic),
                   describe_get_automatic_angle_of_illumination(light_id))

TARSEL_DEFINE_CALL(ts_set_power_intensity, (const char* light_id, gdouble intensity), (), (),
                   light_setter(light_id, power_interface, "SetIntensity", intensity))
