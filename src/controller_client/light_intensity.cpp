// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

// Sets and reads one light's intensity through a pair of controller methods, each as a blocking
// call and as an asynchronous start and finish. The number goes out as the caller gave it, with no
// range check at this level. Each finish passes the tag of its own start function, so it has to be
// given the result that this start produced.
extern "C" int ts_set_intensity(const char* light_id, int intensity, GError** error) noexcept {
  return method_setter(light{light_id}, common_interface, "SetIntensity", error, intensity);
}

extern "C" int ts_get_intensity(const char* light_id, int* intensity, GError** error) noexcept {
  return method_getter<int32_value>(light{light_id}, common_interface, "GetIntensity", intensity,
                                    error);
}

// ---- Asynchronous forms

extern "C" void ts_set_intensity_async(const char* light_id, int intensity,
                                       GCancellable* cancellable, GAsyncReadyCallback callback,
                                       gpointer user_data) noexcept {
  method_setter_async(tag_of<ts_set_intensity_async>(), {cancellable, callback, user_data},
                      light{light_id}, common_interface, "SetIntensity", intensity);
}

extern "C" gboolean ts_set_intensity_finish(GAsyncResult* result, GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_intensity_async>(), error);
}

// Takes no output pointer: int32_value fixes here how the reply is read, and the caller names the
// place for the number later, in ts_get_intensity_finish.
extern "C" void ts_get_intensity_async(const char* light_id, GCancellable* cancellable,
                                       GAsyncReadyCallback callback, gpointer user_data) noexcept {
  method_getter_async<int32_value>(tag_of<ts_get_intensity_async>(),
                                   {cancellable, callback, user_data}, light{light_id},
                                   common_interface, "GetIntensity");
}

extern "C" gboolean ts_get_intensity_finish(GAsyncResult* result, int* value,
                                            GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_intensity_async>(), error, value);
}
