// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "baselines.hpp"

#include <stdexcept>
#include <string>

namespace tarsel::bench {
namespace {

// Pushes a new main context as the thread default; on destruction it runs
// whatever was left on it, pops and releases it.
class private_context_scope {
 public:
  // The scope must end on the thread that began it, since GLib keeps a separate stack of default
  // contexts for each thread.
  private_context_scope() : context_{g_main_context_new()} {
    g_main_context_push_thread_default(context_.get());
  }
  ~private_context_scope() {
    // FALSE keeps each iteration from blocking: the loop dispatches what is ready and ends at the
    // first pass that finds nothing to do.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }
  private_context_scope(const private_context_scope&) = delete;
  private_context_scope& operator=(const private_context_scope&) = delete;

 private:
  internal::main_context_ptr context_;
};

// Checks the type before unpacking, because g_variant_get requires a value that matches its
// format. A null reply or one of another type gives false and leaves intensity untouched; in the
// second case no GError has been set, so callers must cope with a failure that has no message.
bool read_intensity(GVariant* reply, int* intensity) {
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(i)"))) return false;
  g_variant_get(reply, "(i)", intensity);
  return true;
}

}  // namespace

internal::connection_ptr hold_system_bus() {
  GError* error = nullptr;
  internal::connection_ptr connection{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)};
  if (!connection) {
    // Takes ownership, so that the GError is freed once its text has been copied into the
    // exception.
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"no system bus: "} + owned->message);
  }
  return connection;
}

bool floor_get_intensity(GDBusConnection* connection, int* intensity, GError** error) {
  // GDBus is given no expected reply type, which leaves that check to read_intensity.
  internal::variant_ptr reply{g_dbus_connection_call_sync(
      connection, controller_name, first_light_path, common_interface, "GetIntensity", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error)};
  return read_intensity(reply.get(), intensity);
}

namespace {

// The proxy's flags of the library, and GLib's default, which also loads the
// object's properties and subscribes to its signals.
constexpr auto library_flags = static_cast<GDBusProxyFlags>(
    G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS);

bool proxy_get_intensity(GDBusProxyFlags flags, int* intensity, GError** error) {
  internal::proxy_ptr proxy{g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, flags, nullptr,
                                                          controller_name, first_light_path,
                                                          common_interface, nullptr, error)};
  if (!proxy) return false;
  internal::variant_ptr reply{g_dbus_proxy_call_sync(proxy.get(), "GetIntensity", nullptr,
                                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error)};
  // The reply holds its own reference and stays readable once the proxy is gone.
  proxy.reset();
  return read_intensity(reply.get(), intensity);
}

}  // namespace

bool plain_get_intensity(int* intensity, GError** error) {
  return proxy_get_intensity(library_flags, intensity, error);
}

bool plain_get_intensity_in_private_context(int* intensity, GError** error) {
  // Outlives the proxy made below, so the drain in its destructor comes after the proxy's release
  // and counts as part of the call.
  private_context_scope scope;
  return plain_get_intensity(intensity, error);
}

bool loading_get_intensity_in_private_context(int* intensity, GError** error) {
  private_context_scope scope;
  return proxy_get_intensity(G_DBUS_PROXY_FLAGS_NONE, intensity, error);
}

}  // namespace tarsel::bench
