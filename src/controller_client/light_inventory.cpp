// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"
#include "controller_client/inventory_decoder.hpp"

#include <utility>

namespace tarsel::internal {
namespace {

// The inventory text of GetAllLED, decoded into an array of records.
int read_light_info(call_result& result, TarselLightInfo** infos, int* count, GError** error) {
  // Kept apart from the caller's error, so that the log line below always
  // has a message to show.
  GError* fetch_error = nullptr;
  char* fetched = nullptr;
  read_controller_result<first_element<text_value>>(result, &fetch_error, &fetched);
  const text_ptr text{fetched};
  if (!text) {
    error_ptr failure{fetch_error};
    TARSEL_DIAGNOSTIC("Failed to get LED info (%s)", failure->message);
    propagate(error, std::move(failure));
    return 0;
  }
  g_clear_error(&fetch_error);
  return decode_light_inventory(text.get(), infos, count, error);
}

// Bindings read the list's texts as UTF-8, which a field length can break
// in the middle of a character: such a sequence becomes U+FFFD, as
// g_utf8_make_valid() makes it. The array keeps the service's bytes for C.
void make_valid_utf8(char*& text) {
  if (text == nullptr || g_utf8_validate(text, -1, nullptr)) return;
  const text_ptr invalid{text};
  text = g_utf8_make_valid(invalid.get(), -1);
}

// Moves the records of an inventory array into a list of records allocated
// one by one: the texts change hands, the array's block is freed.
GList* into_record_list(TarselLightInfo* infos, int count) {
  GList* list = nullptr;
  for (int index = count - 1; index >= 0; --index) {
    make_valid_utf8(infos[index].light_id);
    make_valid_utf8(infos[index].type);
    list = g_list_prepend(list, g_memdup2(&infos[index], sizeof(TarselLightInfo)));
  }
  g_free(infos);
  return list;
}

// The inventory as an array.
struct light_info_array : single_controller_call<first_element<text_value>> {
  using output_types = std::tuple<TarselLightInfo*, int>;

  bool prepare(call_plan& plan, GError** error) const {
    return plan_controller_call(root_object{}, common_interface, "GetAllLED", plan, error);
  }
  int read(call_results& results, GError** error, TarselLightInfo** infos, int* count) const {
    return read_light_info(results.front(), infos, count, error);
  }
  static void discard(TarselLightInfo*& infos, int& count) {
    if (infos != nullptr) ts_get_light_info_free(infos, count);
  }
};

// The inventory as a list of records.
struct light_info_list : single_controller_call<first_element<text_value>> {
  using output_types = std::tuple<GList*>;

  bool prepare(call_plan& plan, GError** error) const {
    return light_info_array{}.prepare(plan, error);
  }
  int read(call_results& results, GError** error, GList** infos) const {
    TarselLightInfo* array = nullptr;
    int count = 0;
    if (!read_light_info(results.front(), &array, &count, error)) return 0;
    *infos = into_record_list(array, count);
    return 1;
  }
  static void discard(GList*& infos) {
    g_list_free_full(infos, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
  }
};

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

TARSEL_DEFINE_CALL(ts_get_light_info, (), (TarselLightInfo * *infos, int* count), (infos, count),
                   light_info_array{})

TARSEL_DEFINE_CALL(ts_get_light_info_list, (), (GList * *infos), (infos), light_info_list{})
