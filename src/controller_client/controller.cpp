// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/controller.hpp"

#include "tarsel.h"

#include <array>
#include <cstring>
#include <utility>

namespace tarsel::internal {

bool resolve_object(light target, text_ptr* path, GError** error) {
  const char* number_part = nullptr;
  if (!tarsel_validate_light_id(target.id, &number_part)) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
    return false;
  }
  path->reset(g_strconcat(light_path_prefix, number_part, nullptr));
  // "led1/2" would make a valid path, but to an object below the light's.
  if (std::strchr(number_part, '/') != nullptr) {
    text_ptr reason{g_strdup_printf("invalid light object path '%s'", path->get())};
    refuse_call(reason.get(), error);
    return false;
  }
  // GLib would refuse such a path ("led-0") with a critical and no error.
  if (!g_variant_is_object_path(path->get())) {
    text_ptr reason{g_strdup_printf("invalid object path '%s'", path->get())};
    refuse_call(reason.get(), error);
    return false;
  }
  return true;
}

void convert_controller_error(GError** error, error_ptr bus_error) {
  // With nowhere to report to, the mapping is skipped; bus_error is still freed as its owner goes
  // out of scope.
  if (error == nullptr) return;
  // Index: controller code - 1.
  static constexpr std::array<int, 8> library_codes = {
      TARSEL_ERROR_PROXY,           TARSEL_ERROR_INVALID_INTENSITY,
      TARSEL_ERROR_INVALID_ANGLE,   TARSEL_ERROR_INVALID_LIGHT_ID,
      TARSEL_ERROR_NOT_SUPPORTED,   TARSEL_ERROR_NO_CARD,
      TARSEL_ERROR_WRONG_POE_CLASS, TARSEL_ERROR_INVALID_INTENSITY_TYPE,
  };
  const GQuark controller_domain = g_quark_from_static_string("corvane-error-quark");
  // Stays in force for an error of another domain or a code outside 1 to 8. Code 6 matches at i =
  // 5 and becomes TARSEL_ERROR_NO_CARD.
  int code = TARSEL_ERROR_INTERNAL;
  for (size_t i = 0; i < library_codes.size(); ++i) {
    if (g_error_matches(bus_error.get(), controller_domain, static_cast<int>(i) + 1)) {
      code = library_codes[i];
      break;
    }
  }
  tarsel_set_error(error, code);
}

}  // namespace tarsel::internal
