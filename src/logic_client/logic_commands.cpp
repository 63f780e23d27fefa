// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/async_call.hpp"
#include "common/dbus_call.hpp"
#include "tarsel.h"

#include <optional>
#include <string>
#include <utility>

using namespace tarsel::internal;

namespace {

// Sends the commands that change a light, each as a single D-Bus method call carrying the light's
// identifier and one value. Every exported function defined below builds a logic_command; prepare
// checks the identifier and queues the request, and read turns the reply into success or an error.
constexpr const char* logic_bus_name = "com.nofa.Tarsel";
constexpr const char* logic_object_path = "/com/nofa/Tarsel";
constexpr const char* logic_interface = "com.nofa.Tarsel";

// One command: the whole identifier with one value; the service's or the
// bus's error reaches the caller unchanged.
template <typename Value>
struct logic_command {
  using output_types = std::tuple<>;
  const char* member;
  // An owned copy, so the command does not depend on the caller's string; nullopt keeps a null
  // identifier apart from an empty one.
  std::optional<std::string> light_id;
  Value value;

  bool prepare(call_plan& plan, GError** error) const {
    const char* id = light_id ? light_id->c_str() : nullptr;
    // A D-Bus string must be UTF-8; GLib would otherwise send "[Invalid UTF-8]"
    // in its place, naming a light the caller never named.
    if (!tarsel_validate_light_id(id, nullptr) || !g_utf8_validate(id, -1, nullptr)) {
      // Nothing has been queued at this point, so an invalid identifier leaves the plan as it was.
      tarsel_set_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
      return false;
    }
    plan.push_back(make_request(logic_bus_name, text_ptr{g_strdup(logic_object_path)},
                                logic_interface, member, make_arguments(id, value)));
    return true;
  }
  // One reply completes a command, so no further requests are added.
  bool next(const call_results&, call_plan&) const { return false; }
  int read(call_results& results, GError** error) const {
    // Relies on prepare having queued exactly one request.
    call_result& result = results.front();
    // A refusal is reported first; only then is a remaining error moved to the caller. Returns 1
    // on success, 0 on failure.
    if (report_refusal(result, error)) return 0;
    if (!result.error) return 1;
    propagate(error, std::move(result.error));
    return 0;
  }
};

template <typename Value>
logic_command<Value> command(const char* member, const char* light_id, Value value) {
  return {member, light_id != nullptr ? std::optional<std::string>{light_id} : std::nullopt, value};
}

}  // namespace

// gboolean is an int in GLib, so flag gives switches a type distinct from numbers such as the
// intensity.
TARSEL_DEFINE_CALL(ts_activate_light, (const char* light_id, gboolean activate), (), (),
                   command("ActivateLight", light_id, flag{activate}))

TARSEL_DEFINE_CALL(ts_set_manual_intensity, (const char* light_id, int intensity), (), (),
                   command("SetManualIntensity", light_id, intensity))

TARSEL_DEFINE_CALL(ts_set_automatic_angle_of_illumination,
                   (const char* light_id, gboolean automatic), (), (),
                   command("SetAutomaticAngleOfIlluminationMode", light_id, flag{automatic}))

TARSEL_DEFINE_CALL(ts_set_manual_angle_of_illumination, (const char* light_id, int angle), (), (),
                   command("SetManualAngleOfIllumination", light_id, angle))

TARSEL_DEFINE_CALL(ts_set_sync_day_night, (const char* light_id, gboolean sync), (), (),
                   command("SetLightSynchronizeDayNightMode", light_id, flag{sync}))
