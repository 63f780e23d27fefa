// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

namespace {

using card_reader = first_element<property_value<boolean_value>>;
using number_reader = first_element<int32_value>;

// Two calls in sequence: the card state first (0 lights without a card,
// whatever the service says), then the number, only once the card state is
// known. The count tells the caller how far the call got: -1 before the card
// state is known, 0 once it is, the service's number only on success with a
// card.
struct light_count {
  using output_types = std::tuple<int>;

  bool prepare(call_plan& plan, GError** error) const {
    return plan_controller_call(keep("led0"), properties_interface, "Get", plan, error,
                                common_interface, "CardDetected");
  }

  // Decides the second call from the first's result; its lines and error
  // come from read().
  bool next(const call_results& results, call_plan& plan) const {
    if (results.size() != 1) return false;
    const call_result& card = results.front();
    gboolean detected = FALSE;
    if (card.refused || card.error ||
        !card_reader::read(card.reply ? variant_ptr{g_variant_ref(card.reply.get())} : nullptr,
                           nullptr, &detected))
      return false;
    return plan_controller_call(root_object{}, common_interface, "GetNbrOfLEDs", plan, nullptr);
  }

  int read(call_results& results, GError** error, int* count) const {
    *count = -1;
    gboolean detected = FALSE;
    if (!read_controller_result<card_reader>(results.at(0), error, &detected)) return 0;
    *count = 0;
    int number = 0;
    if (!read_controller_result<number_reader>(results.at(1), error, &number)) return 0;
    if (detected) *count = number;
    return 1;
  }
};

}  // namespace

TARSEL_DEFINE_CALL(ts_get_ir_cut_filter_available, (), (gboolean * available), (available),
                   root_property<boolean_value>(common_interface, "IRCutFilterAvailable"))

TARSEL_DEFINE_CALL(ts_get_day, (), (gboolean * day), (day),
                   root_property<boolean_value>(common_interface, "Day"))

TARSEL_DEFINE_CALL(ts_get_number_of_lights, (), (int* count), (count), light_count{})
