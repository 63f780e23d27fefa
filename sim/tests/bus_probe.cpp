// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Started by `tarsel-sim run` in the tests: finds both services already on
// the system bus it was pointed at, and prints the controller's light count.
#include "handles.hpp"

#include <gio/gio.h>

using tarsel::sim::connection_ptr;
using tarsel::sim::error_ptr;
using tarsel::sim::variant_ptr;

namespace {

bool has_owner(GDBusConnection* bus, const char* name) {
  const variant_ptr reply{g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr)};
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace

int main() {
  GError* raw = nullptr;
  const connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw)};
  if (!bus) {
    const error_ptr error{raw};
    g_printerr("probe: %s\n", error->message);
    return 1;
  }
  for (const char* name : {"com.nofa.Corvane", "com.nofa.Tarsel"}) {
    if (!has_owner(bus.get(), name)) {
      g_printerr("probe: %s has no owner\n", name);
      return 1;
    }
  }
  const variant_ptr reply{g_dbus_connection_call_sync(
      bus.get(), "com.nofa.Corvane", "/com/nofa/Corvane", "com.nofa.Corvane.Common", "GetNbrOfLEDs",
      nullptr, G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw)};
  if (!reply) {
    const error_ptr error{raw};
    g_printerr("probe: %s\n", error->message);
    return 1;
  }
  gint32 count = 0;
  g_variant_get(reply.get(), "(i)", &count);
  g_print("%d\n", count);
  return 0;
}
