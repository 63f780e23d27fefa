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
extern "C" int ts_get_number_of_lights(int* count, GError** error) noexcept {
  if (!outputs_given(error, count)) return 0;
  *count = -1;
  return run_call(error, [&] {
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
  });
}
