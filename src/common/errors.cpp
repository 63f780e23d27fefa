// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tarsel.h"

#include <array>

namespace tarsel::internal {
namespace {

// Slot 0 holds no text: code 0 is not a valid code.
constexpr std::array<const char*, 11> messages = {
    nullptr,
    "Unexpected argument value",
    "Failure to obtain proxy object",
    "Feature not supported",
    "Invalid light identifier",
    "Invalid intensity value",
    "Invalid intensity type",
    "Invalid angle of illumination value",
    "No card detected",
    "Wrong POE class",
    "Unspecified internal error",
};

// Guards the index into messages: TARSEL_ERROR_INTERNAL must stay the highest code and not pass
// 10, the array's last index.
bool is_known_code(int code) {
  return code >= 1 && code <= TARSEL_ERROR_INTERNAL;
}

}  // namespace
}  // namespace tarsel::internal

using namespace tarsel::internal;

extern "C" GQuark tarsel_error_quark(void) noexcept {
  return g_quark_from_static_string("tarsel-error-quark");
}

extern "C" const char* tarsel_get_error_message(int code) noexcept {
  // Code 2 gives "Failure to obtain proxy object"; 0, negative and too large codes give the
  // fallback, so the result is not null. The text is static and must not be freed.
  return is_known_code(code) ? messages[static_cast<size_t>(code)] : "Unexpected error code";
}

extern "C" const char* ts_get_error_message(int code) noexcept {
  return tarsel_get_error_message(code);
}

extern "C" void tarsel_set_error(GError** error, int code) noexcept {
  // An unknown code borrows the internal error's text but is stored in the GError unchanged. With
  // a null error GLib does nothing.
  const char* message = messages[is_known_code(code) ? static_cast<size_t>(code)
                                                     : static_cast<size_t>(TARSEL_ERROR_INTERNAL)];
  g_set_error_literal(error, TARSEL_ERROR, code, message);
}
