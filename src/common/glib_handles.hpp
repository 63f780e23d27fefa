// Owning handles for the GLib resources the library touches. Each handle
// releases its resource exactly once; adopt_variant takes over a reference
// the caller already owns.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace tarsel::internal {

template <typename T, void (*Release)(T*)>
struct deleter {
  void operator()(T* resource) const noexcept { Release(resource); }
};

inline void free_text(gchar* text) {
  g_free(text);
}

using variant_ptr = std::unique_ptr<GVariant, deleter<GVariant, g_variant_unref>>;
using error_ptr = std::unique_ptr<GError, deleter<GError, g_error_free>>;
using text_ptr = std::unique_ptr<gchar, deleter<gchar, free_text>>;
using variant_iter_ptr = std::unique_ptr<GVariantIter, deleter<GVariantIter, g_variant_iter_free>>;

template <typename Object>
void unref_object(Object* object) {
  g_object_unref(object);
}

using proxy_ptr = std::unique_ptr<GDBusProxy, deleter<GDBusProxy, unref_object<GDBusProxy>>>;
using connection_ptr =
    std::unique_ptr<GDBusConnection, deleter<GDBusConnection, unref_object<GDBusConnection>>>;
using cancellable_ptr =
    std::unique_ptr<GCancellable, deleter<GCancellable, unref_object<GCancellable>>>;

inline variant_ptr adopt_variant(GVariant* value) {
  return variant_ptr{value};
}

// Hands a GError out to a C caller; GLib's rules for GError ** apply.
inline void propagate(GError** destination, error_ptr error) {
  g_propagate_error(destination, error.release());
}

}  // namespace tarsel::internal
