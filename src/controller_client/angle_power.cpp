// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

extern "C" int ts_change_angle_of_illumination(const char* light_id, int angle,
                                               GError** error) noexcept {
  // The angle is passed on without a range check. If the service refuses it with controller code
  // 3, the caller gets TARSEL_ERROR_INVALID_ANGLE.
  return method_setter(light{light_id}, zoom_interface, "ChangeAngleOfIllumination", error, angle);
}

extern "C" int ts_get_current_angle_of_illumination(const char* light_id, int* angle,
                                                    GError** error) noexcept {
  // The reply's first element is read as an int32, and a reply without one ends in
  // TARSEL_ERROR_INTERNAL.
  return method_getter<int32_value>(light{light_id}, zoom_interface,
                                    "GetCurrentAngleOfIllumination", angle, error);
}

extern "C" int ts_get_manual_angle_of_illumination(const char* light_id, int* angle,
                                                   GError** error) noexcept {
  // The property's name differs in word order from the function's. The interface called is
  // properties_interface, with member "Get"; zoom_interface and the property name travel as its
  // two arguments.
  return property_getter<int32_value>(light{light_id}, zoom_interface,
                                      "ManualSetAngleOfIllumination", angle, error);
}

extern "C" int ts_get_automatic_angle_of_illumination(const char* light_id, gboolean* automatic,
                                                      GError** error) noexcept {
  // gboolean is an int to the compiler, so int32_value would compile here as well; the reader has
  // to be chosen by the type of the property.
  return property_getter<boolean_value>(light{light_id}, zoom_interface,
                                        "AutomaticAngleOfIllumination", automatic, error);
}

extern "C" int ts_set_power_intensity(const char* light_id, gdouble intensity,
                                      GError** error) noexcept {
  // Power has its own interface, apart from the zoom one that serves the angle. Controller code 2
  // reaches the caller as TARSEL_ERROR_INVALID_INTENSITY.
  return method_setter(light{light_id}, power_interface, "SetIntensity", error, intensity);
}

// ---- Asynchronous forms

extern "C" void ts_change_angle_of_illumination_async(const char* light_id, int angle,
                                                      GCancellable* cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) noexcept {
  // keep() copies light_id before this returns, so the caller may free it at once. The interface
  // and member are kept as bare pointers and so must be static text. The id is checked only when
  // the call runs, which is why a bad one is reported by the _finish form.
  method_setter_async(tag_of<ts_change_angle_of_illumination_async>(),
                      {cancellable, callback, user_data}, light{light_id}, zoom_interface,
                      "ChangeAngleOfIllumination", angle);
}

extern "C" gboolean ts_change_angle_of_illumination_finish(GAsyncResult* result,
                                                           GError** error) noexcept {
  // A setter has no result besides success, so no output follows the error, matching the empty
  // start_async<> that began the call.
  return finish_async(result, tag_of<ts_change_angle_of_illumination_async>(), error);
}

extern "C" void ts_get_current_angle_of_illumination_async(const char* light_id,
                                                           GCancellable* cancellable,
                                                           GAsyncReadyCallback callback,
                                                           gpointer user_data) noexcept {
  // No output pointer is taken here: the reader's output_type sets the type of the result, which
  // the _finish form hands over.
  method_getter_async<int32_value>(tag_of<ts_get_current_angle_of_illumination_async>(),
                                   {cancellable, callback, user_data}, light{light_id},
                                   zoom_interface, "GetCurrentAngleOfIllumination");
}

extern "C" gboolean ts_get_current_angle_of_illumination_finish(GAsyncResult* result, int* value,
                                                                GError** error) noexcept {
  // The type of `value` must agree with the output_type the call was started with, here int.
  return finish_async(result, tag_of<ts_get_current_angle_of_illumination_async>(), error, value);
}

extern "C" void ts_get_manual_angle_of_illumination_async(const char* light_id,
                                                          GCancellable* cancellable,
                                                          GAsyncReadyCallback callback,
                                                          gpointer user_data) noexcept {
  property_getter_async<int32_value>(tag_of<ts_get_manual_angle_of_illumination_async>(),
                                     {cancellable, callback, user_data}, light{light_id},
                                     zoom_interface, "ManualSetAngleOfIllumination");
}

extern "C" gboolean ts_get_manual_angle_of_illumination_finish(GAsyncResult* result, int* value,
                                                               GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_manual_angle_of_illumination_async>(), error, value);
}

extern "C" void ts_get_automatic_angle_of_illumination_async(const char* light_id,
                                                             GCancellable* cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) noexcept {
  // As in the blocking form, boolean_value must be named explicitly, since nothing in the
  // arguments gives the reply's type.
  property_getter_async<boolean_value>(tag_of<ts_get_automatic_angle_of_illumination_async>(),
                                       {cancellable, callback, user_data}, light{light_id},
                                       zoom_interface, "AutomaticAngleOfIllumination");
}

extern "C" gboolean ts_get_automatic_angle_of_illumination_finish(GAsyncResult* result,
                                                                  gboolean* value,
                                                                  GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_automatic_angle_of_illumination_async>(), error, value);
}

extern "C" void ts_set_power_intensity_async(const char* light_id, gdouble intensity,
                                             GCancellable* cancellable,
                                             GAsyncReadyCallback callback,
                                             gpointer user_data) noexcept {
  // The intensity is copied into the pending call, so nothing of the caller's stack is needed once
  // this returns.
  method_setter_async(tag_of<ts_set_power_intensity_async>(), {cancellable, callback, user_data},
                      light{light_id}, power_interface, "SetIntensity", intensity);
}

extern "C" gboolean ts_set_power_intensity_finish(GAsyncResult* result, GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_power_intensity_async>(), error);
}
