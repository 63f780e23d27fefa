// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/feature_getters.hpp"

using namespace tarsel::internal;

TARSEL_DEFINE_CALL(ts_set_intensity, (const char* light_id, int intensity), (), (),
                   light_setter(light_id, common_interface, "SetIntensity", intensity))

TARSEL_DEFINE_CALL(ts_get_intensity, (const char* light_id), (int* intensity), (intensity),
                   describe_get_intensity(light_id))
