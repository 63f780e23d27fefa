// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/failure.hpp"

#include <array>
#include <utility>

namespace tarselctl {

failure::failure(std::string what_failed, std::string domain, int code, std::string message,
                 exit_status status)
    : std::runtime_error(what_failed + ": " + message),
      what_failed_(std::move(what_failed)),
      domain_(std::move(domain)),
      code_(code),
      message_(std::move(message)),
      status_(status) {}

failure failure::from_library(std::string what_failed, error_ptr error) {
  if (!error) {
    // A failed call always sets an error; guard the report all the same.
    return {std::move(what_failed), g_quark_to_string(TARSEL_ERROR), TARSEL_ERROR_INTERNAL,
            tarsel_get_error_message(TARSEL_ERROR_INTERNAL), exit_status::refused};
  }
  // A service's error keeps its domain and code; its message loses the
  // remote error name that GDBus puts in front.
  g_dbus_error_strip_remote_error(error.get());
  return {std::move(what_failed), g_quark_to_string(error->domain), error->code, error->message,
          classify(*error)};
}

failure failure::bad_usage(std::string what_failed, std::string message) {
  constexpr auto status = exit_status::bad_usage;
  return {std::move(what_failed), tool_error_domain, static_cast<int>(status), std::move(message),
          status};
}

namespace {

// Bus errors that mean nobody answered, as opposed to an answer that says no.
bool is_silent_bus(const GError& error) {
  constexpr std::array dbus_codes = {
      G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
      G_DBUS_ERROR_NO_REPLY,        G_DBUS_ERROR_TIMEOUT,
      G_DBUS_ERROR_TIMED_OUT,       G_DBUS_ERROR_DISCONNECTED,
      G_DBUS_ERROR_NO_SERVER,       G_DBUS_ERROR_NO_NETWORK,
      G_DBUS_ERROR_SPAWN_FAILED,    G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND};
  constexpr std::array io_codes = {G_IO_ERROR_TIMED_OUT, G_IO_ERROR_CLOSED,
                                   G_IO_ERROR_CONNECTION_CLOSED, G_IO_ERROR_NOT_CONNECTED};
  for (auto code : dbus_codes) {
    if (g_error_matches(&error, G_DBUS_ERROR, code)) return true;
  }
  for (auto code : io_codes) {
    if (g_error_matches(&error, G_IO_ERROR, code)) return true;
  }
  return false;
}

}  // namespace

exit_status classify(const GError& error) {
  // The library reports a bus that nothing answers on as its proxy error; a
  // controller call that nobody answered arrives as the internal error and
  // cannot be told apart from other internal failures.
  if (g_error_matches(&error, TARSEL_ERROR, TARSEL_ERROR_PROXY)) return exit_status::unreachable;
  if (is_silent_bus(error)) return exit_status::unreachable;
  return exit_status::refused;
}

bool is_not_supported(const GError& error) {
  return g_error_matches(&error, TARSEL_ERROR, TARSEL_ERROR_NOT_SUPPORTED);
}

}  // namespace tarselctl
