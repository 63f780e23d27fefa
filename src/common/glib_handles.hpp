// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Owning handles for GLib resources: the one way the library, the simulator,
// the tool, the benchmarks and the tests declare them. Each handle releases
// its resource exactly once; adopt_variant takes over a reference the caller
// already owns.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace tarsel::internal {

template <typename T, void (*Release)(T*)>
struct deleter {
  void operator()(T* resource) const noexcept { Release(resource); }
};

// A T that Release gives back.
template <typename T, void (*Release)(T*)>
using handle = std::unique_ptr<T, deleter<T, Release>>;

// Memory that GLib allocated (g_malloc and everything that returns it).
template <typename T>
void free_memory(T* memory) {
  g_free(memory);
}

template <typename Object>
void unref_object(Object* object) {
  g_object_unref(object);
}

template <typename Object>
using object_ptr = handle<Object, unref_object<Object>>;

using variant_ptr = handle<GVariant, g_variant_unref>;
using error_ptr = handle<GError, g_error_free>;
using text_ptr = handle<gchar, free_memory<gchar>>;
using strv_ptr = handle<gchar*, g_strfreev>;
using variant_iter_ptr = handle<GVariantIter, g_variant_iter_free>;
using proxy_ptr = object_ptr<GDBusProxy>;
using connection_ptr = object_ptr<GDBusConnection>;
using cancellable_ptr = object_ptr<GCancellable>;
using main_context_ptr = handle<GMainContext, g_main_context_unref>;
using main_loop_ptr = handle<GMainLoop, g_main_loop_unref>;
using node_info_ptr = handle<GDBusNodeInfo, g_dbus_node_info_unref>;

inline variant_ptr adopt_variant(GVariant* value) {
  return variant_ptr{value};
}

// Hands a GError out to a C caller; GLib's rules for GError ** apply.
inline void propagate(GError** destination, error_ptr error) {
  g_propagate_error(destination, error.release());
}

}  // namespace tarsel::internal
