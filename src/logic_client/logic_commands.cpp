// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/call_frame.hpp"
#include "common/dbus_call.hpp"
#include "tarsel.h"

#include <utility>

using namespace tarsel::internal;

namespace {

constexpr const char* logic_bus_name = "com.nofa.Tarsel";
constexpr const char* logic_object_path = "/com/nofa/Tarsel";
constexpr const char* logic_interface = "com.nofa.Tarsel";

// Sends the whole identifier with one value; the service's or the bus's error
// reaches the caller unchanged.
template <typename Value>
int send_command(const char* member, const char* light_id, Value value, GError** error) noexcept {
  // A D-Bus string must be UTF-8; GLib would otherwise send "[Invalid UTF-8]"
  // in its place, naming a light the caller never named.
  if (!tarsel_validate_light_id(light_id, nullptr) || !g_utf8_validate(light_id, -1, nullptr)) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
    return 0;
  }
  return run_call(error, [&] {
    call_outcome outcome = call_bus({logic_bus_name, logic_object_path, logic_interface, member},
                                    make_arguments(light_id, value), error);
    if (outcome.refused) return 0;
    if (!outcome.error) return 1;
    propagate(error, std::move(outcome.error));
    return 0;
  });
}

}  // namespace

extern "C" int ts_activate_light(const char* light_id, gboolean activate, GError** error) noexcept {
  return send_command("ActivateLight", light_id, flag{activate}, error);
}

extern "C" int ts_set_manual_intensity(const char* light_id, int intensity,
                                       GError** error) noexcept {
  return send_command("SetManualIntensity", light_id, intensity, error);
}

extern "C" int ts_set_automatic_angle_of_illumination(const char* light_id, gboolean automatic,
                                                      GError** error) noexcept {
  return send_command("SetAutomaticAngleOfIlluminationMode", light_id, flag{automatic}, error);
}

extern "C" int ts_set_manual_angle_of_illumination(const char* light_id, int angle,
                                                   GError** error) noexcept {
  return send_command("SetManualAngleOfIllumination", light_id, angle, error);
}

extern "C" int ts_set_sync_day_night(const char* light_id, gboolean sync, GError** error) noexcept {
  return send_command("SetLightSynchronizeDayNightMode", light_id, flag{sync}, error);
}
