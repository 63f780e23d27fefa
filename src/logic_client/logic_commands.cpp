// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/async_call.hpp"
#include "common/call_frame.hpp"
#include "common/dbus_call.hpp"
#include "tarsel.h"

#include <optional>
#include <string>
#include <utility>

using namespace tarsel::internal;

namespace {

// Sends commands for one light to the logic service, blocking or as a start and finish pair. The
// exported functions pick a member name and a value type; the templates do the rest. command runs
// send_command at once inside run_call, while command_async copies the identifier and gives
// send_command to start_async, and command_finish collects the outcome by tag. Both routes meet in
// send_command, so they share the identifier check and the error handling.
constexpr const char* logic_bus_name = "com.nofa.Tarsel";
constexpr const char* logic_object_path = "/com/nofa/Tarsel";
constexpr const char* logic_interface = "com.nofa.Tarsel";

// Sends the whole identifier with one value; the service's or the bus's error
// reaches the caller unchanged. Runs inside an exported call's frame.
template <typename Value>
int send_command(const char* member, const char* light_id, Value value, GError** error) {
  // A D-Bus string must be UTF-8; GLib would otherwise send "[Invalid UTF-8]"
  // in its place, naming a light the caller never named.
  if (!tarsel_validate_light_id(light_id, nullptr) || !g_utf8_validate(light_id, -1, nullptr)) {
    // The light id check comes first, so g_utf8_validate sees only identifiers that passed it.
    // Either failure ends in this one error, before anything is sent.
    tarsel_set_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
    return 0;
  }
  call_outcome outcome = call_bus({logic_bus_name, logic_object_path, logic_interface, member},
                                  make_arguments(light_id, value), error);
  // error was already handed to call_bus, so a refused call has nothing left to propagate here.
  if (outcome.refused) return 0;
  // The content of a reply is not looked at: no refusal and no error counts as success.
  if (!outcome.error) return 1;
  // Moving gives up ownership of the error, so outcome does not keep hold of it as well.
  propagate(error, std::move(outcome.error));
  return 0;
}

// Capturing by reference is fine here because the result of run_call is returned directly, while
// the parameters still exist.
template <typename Value>
int command(const char* member, const char* light_id, Value value, GError** error) noexcept {
  return run_call(error, [&] { return send_command(member, light_id, value, error); });
}

// Async is the exported start function itself. It serves as the key for the tag, which gives each
// command a tag of its own although they share this body.
template <auto Async, typename Value>
void command_async(const char* member, const char* light_id, Value value, GCancellable* cancellable,
                   GAsyncReadyCallback callback, gpointer user_data) noexcept {
  // Copying the identifier can throw, and an exception leaving a noexcept function would end the
  // process.
  try {
    // The caller's string may be gone by the time the work runs, so a copy is kept. The optional
    // keeps NULL distinct from an empty string, and constructing a std::string from NULL is not
    // allowed.
    std::optional<std::string> kept;
    if (light_id != nullptr) kept = light_id;
    // The identifier is checked inside the work, not here, so a bad one is reported through the
    // finish like other failures. The lambda owns its copy and holds value by value.
    start_async<>(tag_of<Async>(), cancellable, callback, user_data,
                  [member, kept = std::move(kept), value](GError** error) {
                    return send_command(member, kept ? kept->c_str() : nullptr, value, error);
                  });
  } catch (...) {
    // Out of memory copying the identifier: nothing was started.
  }
}

// Async must be the same start function that was given to command_async, or the tags differ.
template <auto Async>
gboolean command_finish(GAsyncResult* result, GError** error) noexcept {
  return finish_async(result, tag_of<Async>(), error);
}

}  // namespace

// flag keeps the truth value from being taken for an int, which the intensity and angle commands
// send.
extern "C" int ts_activate_light(const char* light_id, gboolean activate, GError** error) noexcept {
  return command("ActivateLight", light_id, flag{activate}, error);
}

// Sent as a plain int with no range check in this layer.
extern "C" int ts_set_manual_intensity(const char* light_id, int intensity,
                                       GError** error) noexcept {
  return command("SetManualIntensity", light_id, intensity, error);
}

// The remote member ends in Mode, which the exported name leaves out.
extern "C" int ts_set_automatic_angle_of_illumination(const char* light_id, gboolean automatic,
                                                      GError** error) noexcept {
  return command("SetAutomaticAngleOfIlluminationMode", light_id, flag{automatic}, error);
}

// Sends the angle as given; it does not switch the automatic mode off itself, since each call
// sends one command.
extern "C" int ts_set_manual_angle_of_illumination(const char* light_id, int angle,
                                                   GError** error) noexcept {
  return command("SetManualAngleOfIllumination", light_id, angle, error);
}

// The remote name differs most from the exported one here, so search for the string when tracing
// this command.
extern "C" int ts_set_sync_day_night(const char* light_id, gboolean sync, GError** error) noexcept {
  return command("SetLightSynchronizeDayNightMode", light_id, flag{sync}, error);
}

// ---- Asynchronous forms

extern "C" void ts_activate_light_async(const char* light_id, gboolean activate,
                                        GCancellable* cancellable, GAsyncReadyCallback callback,
                                        gpointer user_data) noexcept {
  // The template argument names the enclosing function, and ts_activate_light_finish has to name
  // the same one.
  command_async<ts_activate_light_async>("ActivateLight", light_id, flag{activate}, cancellable,
                                         callback, user_data);
}

extern "C" gboolean ts_activate_light_finish(GAsyncResult* result, GError** error) noexcept {
  return command_finish<ts_activate_light_async>(result, error);
}

// An invalid identifier does not show here, as the function returns nothing;
// ts_set_manual_intensity_finish reports it.
extern "C" void ts_set_manual_intensity_async(const char* light_id, int intensity,
                                              GCancellable* cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) noexcept {
  command_async<ts_set_manual_intensity_async>("SetManualIntensity", light_id, intensity,
                                               cancellable, callback, user_data);
}

extern "C" gboolean ts_set_manual_intensity_finish(GAsyncResult* result, GError** error) noexcept {
  return command_finish<ts_set_manual_intensity_async>(result, error);
}

extern "C" void ts_set_automatic_angle_of_illumination_async(const char* light_id,
                                                             gboolean automatic,
                                                             GCancellable* cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) noexcept {
  // The member string repeats the one in the blocking form; the two have to be changed together.
  command_async<ts_set_automatic_angle_of_illumination_async>("SetAutomaticAngleOfIlluminationMode",
                                                              light_id, flag{automatic},
                                                              cancellable, callback, user_data);
}

extern "C" gboolean ts_set_automatic_angle_of_illumination_finish(GAsyncResult* result,
                                                                  GError** error) noexcept {
  return command_finish<ts_set_automatic_angle_of_illumination_async>(result, error);
}

// angle is copied into the work, so the caller's variable is free for reuse after the start.
extern "C" void ts_set_manual_angle_of_illumination_async(const char* light_id, int angle,
                                                          GCancellable* cancellable,
                                                          GAsyncReadyCallback callback,
                                                          gpointer user_data) noexcept {
  command_async<ts_set_manual_angle_of_illumination_async>("SetManualAngleOfIllumination", light_id,
                                                           angle, cancellable, callback, user_data);
}

extern "C" gboolean ts_set_manual_angle_of_illumination_finish(GAsyncResult* result,
                                                               GError** error) noexcept {
  return command_finish<ts_set_manual_angle_of_illumination_async>(result, error);
}

// The finish for this start yields success or failure alone, because commands carry no value back.
extern "C" void ts_set_sync_day_night_async(const char* light_id, gboolean sync,
                                            GCancellable* cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data) noexcept {
  command_async<ts_set_sync_day_night_async>("SetLightSynchronizeDayNightMode", light_id,
                                             flag{sync}, cancellable, callback, user_data);
}

extern "C" gboolean ts_set_sync_day_night_finish(GAsyncResult* result, GError** error) noexcept {
  return command_finish<ts_set_sync_day_night_async>(result, error);
}
