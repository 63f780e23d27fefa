// Owning handles for the GLib resources the benchmark itself touches.
#pragma once

#include "common/glib_handles.hpp"

#include <gio/gio.h>

#include <memory>

namespace tarsel::bench {

using internal::deleter;

template <typename T>
struct object_deleter {
  void operator()(T* object) const noexcept { g_object_unref(object); }
};

using connection_ptr = std::unique_ptr<GDBusConnection, object_deleter<GDBusConnection>>;
using proxy_ptr = std::unique_ptr<GDBusProxy, object_deleter<GDBusProxy>>;
using node_info_ptr =
    std::unique_ptr<GDBusNodeInfo, deleter<GDBusNodeInfo, g_dbus_node_info_unref>>;
using context_ptr = std::unique_ptr<GMainContext, deleter<GMainContext, g_main_context_unref>>;
using loop_ptr = std::unique_ptr<GMainLoop, deleter<GMainLoop, g_main_loop_unref>>;
using internal::error_ptr;
using internal::text_ptr;
using internal::variant_ptr;

// The process's shared system-bus connection, held for as long as the handle
// lives; while someone holds it, every call of the process reuses it.
connection_ptr hold_system_bus();

// Pushes a new main context as the thread default; on destruction it runs
// whatever was left on it, pops and releases it.
class private_context_scope {
 public:
  private_context_scope() : context_{g_main_context_new()} {
    g_main_context_push_thread_default(context_.get());
  }
  ~private_context_scope() {
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }
  private_context_scope(const private_context_scope&) = delete;
  private_context_scope& operator=(const private_context_scope&) = delete;

 private:
  context_ptr context_;
};

}  // namespace tarsel::bench
