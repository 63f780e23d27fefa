// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

extern "C" int ts_get_ir_cut_filter_available(gboolean* available, GError** error) noexcept {
  return property_getter<boolean_value>(root_object{}, common_interface, "IRCutFilterAvailable",
                                        available, error);
}

extern "C" int ts_get_day(gboolean* day, GError** error) noexcept {
  return property_getter<boolean_value>(root_object{}, common_interface, "Day", day, error);
}

// The count tells the caller how far the call got: -1 before the card state
// is known, 0 once it is, the service's number only on success with a card.
namespace {

// The card state first: 0 lights without a card, whatever the service says.
int get_number_of_lights(int* count, GError** error) {
  *count = -1;
  gboolean card_detected = FALSE;
  if (!controller_call(light{"led0"}, properties_interface, "Get",
                       first_element<property_value<boolean_value>>{&card_detected}, error,
                       common_interface, "CardDetected"))
    return 0;
  *count = 0;
  int number = 0;
  if (!controller_call(root_object{}, common_interface, "GetNbrOfLEDs",
                       first_element<int32_value>{&number}, error))
    return 0;
  if (card_detected) *count = number;
  return 1;
}

}  // namespace

extern "C" int ts_get_number_of_lights(int* count, GError** error) noexcept {
  if (!outputs_given(error, count)) return 0;
  return run_call(error, [&] { return get_number_of_lights(count, error); });
}

// ---- Asynchronous forms

extern "C" void ts_get_ir_cut_filter_available_async(GCancellable* cancellable,
                                                     GAsyncReadyCallback callback,
                                                     gpointer user_data) noexcept {
  property_getter_async<boolean_value>(tag_of<ts_get_ir_cut_filter_available_async>(),
                                       {cancellable, callback, user_data}, root_object{},
                                       common_interface, "IRCutFilterAvailable");
}

extern "C" gboolean ts_get_ir_cut_filter_available_finish(GAsyncResult* result, gboolean* value,
                                                          GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_ir_cut_filter_available_async>(), error, value);
}

extern "C" void ts_get_day_async(GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) noexcept {
  property_getter_async<boolean_value>(tag_of<ts_get_day_async>(),
                                       {cancellable, callback, user_data}, root_object{},
                                       common_interface, "Day");
}

extern "C" gboolean ts_get_day_finish(GAsyncResult* result, gboolean* value,
                                      GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_day_async>(), error, value);
}

extern "C" void ts_get_number_of_lights_async(GCancellable* cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) noexcept {
  start_async<int>(tag_of<ts_get_number_of_lights_async>(), cancellable, callback, user_data,
                   [](GError** error, int* count) { return get_number_of_lights(count, error); });
}

extern "C" gboolean ts_get_number_of_lights_finish(GAsyncResult* result, int* count,
                                                   GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_number_of_lights_async>(), error, count);
}
