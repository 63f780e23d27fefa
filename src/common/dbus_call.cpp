#include "common/dbus_call.hpp"

#include "common/diagnostic.hpp"
#include "tarsel.h"

namespace tarsel::internal {
namespace {

// The library reads no cached property and no signal: a proxy that loaded
// them would cost a GetAll round trip per call, and a service's signals would
// pile up in the caller's memory while the call waits for its reply.
constexpr auto proxy_flags = static_cast<GDBusProxyFlags>(
    G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS);

// GLib's shared system-bus connection, or one of this call's own when the
// shared one has been closed: GLib hands out a closed connection for as long
// as the caller holds it, even after the bus has come back.
connection_ptr open_system_bus(GError** error) {
  connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error)};
  if (bus && g_dbus_connection_is_closed(bus.get())) {
    bus.reset();
    text_ptr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error)};
    if (!address) return nullptr;
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus.reset(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, error));
  }
  // The shared connection would otherwise raise SIGTERM in the caller's
  // process when the bus goes away.
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

}  // namespace

proxy_ptr refuse_proxy(const char* reason, GError** error) {
  TARSEL_DIAGNOSTIC("Failed to create proxy object (%s)", reason);
  tarsel_set_error(error, TARSEL_ERROR_PROXY);
  return nullptr;
}

namespace {

proxy_ptr refuse_with_cause(error_ptr cause, GError** error) {
  return refuse_proxy(cause ? cause->message : "no reason given", error);
}

}  // namespace

proxy_ptr new_system_proxy(const char* bus_name, const char* object_path, const char* interface,
                           GError** error) {
  // GLib would refuse such a path with a critical and no error.
  if (!g_variant_is_object_path(object_path)) {
    text_ptr reason{g_strdup_printf("invalid object path '%s'", object_path)};
    return refuse_proxy(reason.get(), error);
  }
  GError* creation_error = nullptr;
  connection_ptr bus = open_system_bus(&creation_error);
  if (!bus) return refuse_with_cause(error_ptr{creation_error}, error);
  GDBusProxy* proxy = g_dbus_proxy_new_sync(bus.get(), proxy_flags, nullptr, bus_name, object_path,
                                            interface, nullptr, &creation_error);
  if (proxy != nullptr) return proxy_ptr{proxy};
  return refuse_with_cause(error_ptr{creation_error}, error);
}

call_outcome call_and_release(proxy_ptr proxy, const char* member, GVariant* arguments) {
  GError* bus_error = nullptr;
  GVariant* reply = g_dbus_proxy_call_sync(proxy.get(), member, arguments, G_DBUS_CALL_FLAGS_NONE,
                                           -1, nullptr, &bus_error);
  proxy.reset();
  return {adopt_variant(reply), error_ptr{bus_error}};
}

variant_ptr child_at(GVariant* value, gsize index) {
  if (value == nullptr || !g_variant_is_container(value) || index >= g_variant_n_children(value))
    return nullptr;
  return adopt_variant(g_variant_get_child_value(value, index));
}

GVariant* to_variant(int_array array) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < array.count; ++i) g_variant_builder_add(&builder, "i", array.values[i]);
  return g_variant_builder_end(&builder);
}

}  // namespace tarsel::internal
