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

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

extern "C" int ts_get_light_info(TarselLightInfo** infos, int* count, GError** error) noexcept {
  if (!outputs_given(error, infos, count)) return 0;
  return run_call(error, [&] { return get_light_info(infos, count, error); });
}

namespace {

int get_light_info_list(GList** infos, GError** error) {
  TarselLightInfo* array = nullptr;
  int count = 0;
  if (!get_light_info(&array, &count, error)) return 0;
  *infos = into_record_list(array, count);
  return 1;
}

}  // namespace

extern "C" int ts_get_light_info_list(GList** infos, GError** error) noexcept {
  if (!outputs_given(error, infos)) return 0;
  return run_call(error, [&] { return get_light_info_list(infos, error); });
}

// ---- Asynchronous forms

extern "C" void ts_get_light_info_async(GCancellable* cancellable, GAsyncReadyCallback callback,
                                        gpointer user_data) noexcept {
  start_async<TarselLightInfo*, int>(
      tag_of<ts_get_light_info_async>(), cancellable, callback, user_data,
      [](GError** error, TarselLightInfo** infos, int* count) {
        return get_light_info(infos, count, error);
      },
      [](TarselLightInfo*& infos, int& count) { ts_get_light_info_free(infos, count); });
}

extern "C" gboolean ts_get_light_info_finish(GAsyncResult* result, TarselLightInfo** infos,
                                             int* count, GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_light_info_async>(), error, infos, count);
}

extern "C" void ts_get_light_info_list_async(GCancellable* cancellable,
                                             GAsyncReadyCallback callback,
                                             gpointer user_data) noexcept {
  start_async<GList*>(
      tag_of<ts_get_light_info_list_async>(), cancellable, callback, user_data,
      [](GError** error, GList** infos) { return get_light_info_list(infos, error); },
      [](GList*& infos) {
        g_list_free_full(infos, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
      });
}

extern "C" gboolean ts_get_light_info_list_finish(GAsyncResult* result, GList** infos,
                                                  GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_light_info_list_async>(), error, infos);
}
