// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The records' boxed types: bindings copy and free TarselRange and
// TarselLightInfo through them. The light-info type is that of records which
// own their texts, as the inventory list hands them out.
#include "tarsel.h"

namespace {

gpointer copy_range(gpointer range) {
  return tarsel_range_copy(static_cast<const TarselRange*>(range));
}

void free_range(gpointer range) {
  tarsel_range_free(static_cast<TarselRange*>(range));
}

gpointer copy_light_info(gpointer info) {
  return tarsel_light_info_copy(static_cast<const TarselLightInfo*>(info));
}

void free_light_info(gpointer info) {
  tarsel_light_info_free(static_cast<TarselLightInfo*>(info));
}

}  // namespace

extern "C" GType tarsel_range_get_type(void) noexcept {
  // Registered once, on first use; a function-local static is thread-safe.
  static const GType type =
      g_boxed_type_register_static(g_intern_static_string("TarselRange"), copy_range, free_range);
  return type;
}

extern "C" TarselRange* tarsel_range_copy(const TarselRange* range) noexcept {
  if (range == nullptr) return nullptr;
  auto* copy = g_new(TarselRange, 1);
  *copy = *range;
  return copy;
}

extern "C" void tarsel_range_free(TarselRange* range) noexcept {
  g_free(range);
}

extern "C" GType tarsel_light_info_get_type(void) noexcept {
  static const GType type = g_boxed_type_register_static(g_intern_static_string("TarselLightInfo"),
                                                         copy_light_info, free_light_info);
  return type;
}

extern "C" TarselLightInfo* tarsel_light_info_copy(const TarselLightInfo* info) noexcept {
  if (info == nullptr) return nullptr;
  auto* copy = g_new(TarselLightInfo, 1);
  *copy = *info;  // the message is static text and is shared
  copy->light_id = g_strdup(info->light_id);
  copy->type = g_strdup(info->type);
  return copy;
}

extern "C" void tarsel_light_info_free(TarselLightInfo* info) noexcept {
  if (info == nullptr) return;
  g_free(info->light_id);
  g_free(info->type);
  g_free(info);
}
