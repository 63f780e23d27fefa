// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/feature_getters.hpp"

using namespace tarsel::internal;

TARSEL_DEFINE_CALL(ts_set_manual_on, (const char* light_id, gboolean on), (), (),
                   light_setter(light_id, common_interface, "SetManualOn", flag{on}))

TARSEL_DEFINE_CALL(ts_set_enabled, (const char* light_id, gboolean enabled), (), (),
                   light_setter(light_id, common_interface, "SetEnabled", flag{enabled}))

TARSEL_DEFINE_CALL(ts_get_enabled, (const char* light_id), (gboolean * enabled), (enabled),
                   light_getter<boolean_value>(light_id, common_interface, "GetEnabled"))

TARSEL_DEFINE_CALL(ts_get_sync_day_night, (const char* light_id), (gboolean * sync), (sync),
                   describe_get_sync_day_night(light_id))

TARSEL_DEFINE_CALL(ts_get_manual_intensity, (const char* light_id), (int* intensity), (intensity),
                   describe_get_manual_intensity(light_id))

TARSEL_DEFINE_CALL(ts_get_number_of_leds, (const char* light_id), (int* count), (count),
                   light_getter<int32_value>(light_id, common_interface, "GetNumberOfLEDs"))

TARSEL_DEFINE_CALL(ts_set_automatic_intensity, (const char* light_id, gboolean automatic), (), (),
                   light_property_setter(light_id, common_interface, "AutomaticIntensity",
                                         flag{automatic}))

TARSEL_DEFINE_CALL(ts_get_automatic_intensity, (const char* light_id), (gboolean * automatic),
                   (automatic), describe_get_automatic_intensity(light_id))

TARSEL_DEFINE_CALL(ts_get_use_day_night, (const char* light_id), (gboolean * use_day_night),
                   (use_day_night),
                   light_property<boolean_value>(light_id, common_interface, "UseDayNight"))

TARSEL_DEFINE_CALL(ts_set_enable_sync_day_night, (const char* light_id, gboolean enable), (), (),
                   light_setter(light_id, common_interface, "SetEnableSyncDayNight", flag{enable}))

TARSEL_DEFINE_CALL(ts_get_enable_sync_day_night, (const char* light_id), (gboolean * enable),
                   (enable),
                   light_getter<boolean_value>(light_id, common_interface, "GetEnableSyncDayNight"))

TARSEL_DEFINE_CALL(ts_get_led_type, (const char* light_id), (char** type), (type),
                   light_getter<text_value>(light_id, common_interface, "GetLEDType"))

TARSEL_DEFINE_CALL(ts_get_light_status, (const char* light_id), (gboolean * status), (status),
                   light_getter<boolean_value>(light_id, common_interface, "GetLightStatus"))
