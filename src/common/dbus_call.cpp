// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/dbus_call.hpp"

#include "common/call_scope.hpp"
#include "common/diagnostic.hpp"
#include "tarsel.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace tarsel::internal {
namespace {

// The library reads no cached property and no signal: a proxy that loaded
// them would cost a GetAll round trip per call, and a service's signals would
// pile up in the caller's memory while the call waits for its reply.
constexpr auto proxy_flags = static_cast<GDBusProxyFlags>(
    G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS);

// The step timed out: GLib's own error then only says it was cancelled.
const char* const setup_timed_out = "no answer from the system bus within 25 s";

static_assert(bus_default_timeout == std::chrono::seconds{25}, "setup_timed_out says 25 s");

proxy_ptr refuse_with_cause(error_ptr cause, GError** error) {
  return refuse_proxy(cause ? cause->message : "no reason given", error);
}

}  // namespace

proxy_ptr refuse_proxy(const char* reason, GError** error) {
  TARSEL_DIAGNOSTIC("Failed to create proxy object (%s)", reason);
  tarsel_set_error(error, TARSEL_ERROR_PROXY);
  return nullptr;
}

proxy_ptr new_system_proxy(const char* bus_name, const char* object_path, const char* interface,
                           GError** error) {
  // GLib would refuse such a path with a critical and no error.
  if (!g_variant_is_object_path(object_path)) {
    text_ptr reason{g_strdup_printf("invalid object path '%s'", object_path)};
    return refuse_proxy(reason.get(), error);
  }
  // Every exported call runs in a frame (run_call).
  call_scope* scope = call_scope::current();
  if (scope == nullptr) return refuse_proxy("made outside a call", error);
  if (!scope->setup_time_left()) return refuse_proxy(setup_timed_out, error);
  GCancellable* cancellable = nullptr;
  try {
    cancellable = scope->begin_setup_step();
  } catch (const std::system_error&) {
    return refuse_proxy("no thread to watch the time with", error);
  }
  GError* creation_error = nullptr;
  GDBusConnection* bus = scope->system_bus(cancellable, &creation_error);
  GDBusProxy* proxy = bus == nullptr
                          ? nullptr
                          : g_dbus_proxy_new_sync(bus, proxy_flags, nullptr, bus_name, object_path,
                                                  interface, cancellable, &creation_error);
  const bool timed_out = scope->end_setup_step();
  error_ptr cause{creation_error};
  if (proxy != nullptr) return proxy_ptr{proxy};
  if (timed_out) return refuse_proxy(setup_timed_out, error);
  return refuse_with_cause(std::move(cause), error);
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
