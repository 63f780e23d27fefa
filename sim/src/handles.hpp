// Owning handles for the GLib resources of the simulator, on the pattern of
// the library's own.
#pragma once

#include "common/glib_handles.hpp"

#include <gio/gio.h>

#include <memory>

namespace tarsel::sim {

using internal::deleter;
using internal::error_ptr;
using internal::text_ptr;
using internal::variant_ptr;

template <typename T>
struct object_deleter {
  void operator()(T* object) const noexcept { g_object_unref(object); }
};
template <typename T>
using object_ptr = std::unique_ptr<T, object_deleter<T>>;

using connection_ptr = object_ptr<GDBusConnection>;
using subprocess_ptr = object_ptr<GSubprocess>;
using launcher_ptr = object_ptr<GSubprocessLauncher>;
using key_file_ptr = std::unique_ptr<GKeyFile, deleter<GKeyFile, g_key_file_unref>>;
using node_info_ptr =
    std::unique_ptr<GDBusNodeInfo, deleter<GDBusNodeInfo, g_dbus_node_info_unref>>;
using main_loop_ptr = std::unique_ptr<GMainLoop, deleter<GMainLoop, g_main_loop_unref>>;
using strv_ptr = std::unique_ptr<gchar*, deleter<gchar*, g_strfreev>>;

}  // namespace tarsel::sim
