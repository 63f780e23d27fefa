// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/inventory_decoder.hpp"

#include <utility>

namespace tarsel::internal {
namespace {

// The inventory text of GetAllLED on the root object, or nullptr with the
// reason in *error.
text_ptr fetch_inventory_text(GError** error) {
  char* text = nullptr;
  controller_call(root_object{}, common_interface, "GetAllLED", first_element<text_value>{&text},
                  error);
  return text_ptr{text};
}

int get_light_info(TarselLightInfo** infos, int* count, GError** error) {
  // Kept apart from the caller's error, so that the log line below always
  // has a message to show.
  GError* fetch_error = nullptr;
  text_ptr text = fetch_inventory_text(&fetch_error);
  if (!text) {
    error_ptr failure{fetch_error};
    TARSEL_DIAGNOSTIC("Failed to get LED info (%s)", failure->message);
    propagate(error, std::move(failure));
    return 0;
  }
  return decode_light_inventory(text.get(), infos, count, error);
}

// Moves the records of an inventory array into a list of records allocated
// one by one: the texts change hands, the array's block is freed.
GList* into_record_list(TarselLightInfo* infos, int count) {
  GList* list = nullptr;
  for (int index = count - 1; index >= 0; --index)
    list = g_list_prepend(list, g_memdup2(&infos[index], sizeof(TarselLightInfo)));
  g_free(infos);
  return list;
}

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

extern "C" int ts_get_light_info(TarselLightInfo** infos, int* count, GError** error) noexcept {
  if (!outputs_given(error, infos, count)) return 0;
  return run_call(error, [&] { return get_light_info(infos, count, error); });
}

extern "C" int ts_get_light_info_list(GList** infos, GError** error) noexcept {
  if (!outputs_given(error, infos)) return 0;
  return run_call(error, [&] {
    TarselLightInfo* array = nullptr;
    int count = 0;
    if (!get_light_info(&array, &count, error)) return 0;
    *infos = into_record_list(array, count);
    return 1;
  });
}
