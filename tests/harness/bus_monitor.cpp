// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/bus_monitor.hpp"

#include "common/glib_handles.hpp"
#include "harness/test_bus.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tarsel::test {

using internal::error_ptr;

// Every monitor's state is read and written under one mutex that exists
// before any of them: GLib's own locks, which hand the filter its messages,
// order nothing that ThreadSanitizer sees, not even a mutex of the state's.
struct bus_monitor::state {
  std::condition_variable changed;
  std::string own_name;
  std::vector<monitored_message> seen;
};

namespace {

std::mutex& monitor_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string text_or_empty(const gchar* text) {
  return text != nullptr ? text : "";
}

monitored_message copy_of(GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  return {
      .type = g_dbus_message_get_message_type(message),
      .sender = text_or_empty(g_dbus_message_get_sender(message)),
      .destination = text_or_empty(g_dbus_message_get_destination(message)),
      .path = text_or_empty(g_dbus_message_get_path(message)),
      .interface = text_or_empty(g_dbus_message_get_interface(message)),
      .member = text_or_empty(g_dbus_message_get_member(message)),
      .error_name = text_or_empty(g_dbus_message_get_error_name(message)),
      .serial = g_dbus_message_get_serial(message),
      .reply_serial = g_dbus_message_get_reply_serial(message),
      .body = adopt_variant(body != nullptr ? g_variant_ref(body) : g_variant_new("()")),
  };
}

// On GDBus's worker thread. A monitor must send nothing, so no copy goes on
// to GDBus, which would answer a method call; only what the bus sends to the
// monitor itself does (the reply to BecomeMonitor, and NameLost).
GDBusMessage* collect(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming) return message;
  auto* self = static_cast<bus_monitor::state*>(data);
  const std::lock_guard lock{monitor_mutex()};
  if (g_strcmp0(g_dbus_message_get_destination(message), self->own_name.c_str()) == 0)
    return message;
  self->seen.push_back(copy_of(message));
  // Under the lock, so that the state cannot go before the filter is done.
  self->changed.notify_all();
  g_object_unref(message);
  return nullptr;
}

void free_state(gpointer data) {
  const std::lock_guard lock{monitor_mutex()};
  delete static_cast<bus_monitor::state*>(data);
}

}  // namespace

bus_monitor::bus_monitor() {
  test_run_bus* bus = test_bus();
  if (bus == nullptr || !bus->running()) throw std::runtime_error("no private bus to monitor");
  GError* raw_error = nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  connection_.reset(g_dbus_connection_new_for_address_sync(bus->address().c_str(), flags, nullptr,
                                                           nullptr, &raw_error));
  if (!connection_) {
    const error_ptr error{raw_error};
    throw std::runtime_error(std::string{"monitor cannot connect: "} + error->message);
  }
  {
    const std::lock_guard lock{monitor_mutex()};
    state_ = new state;
    state_->own_name = g_dbus_connection_get_unique_name(connection_.get());
  }
  filter_id_ = g_dbus_connection_add_filter(connection_.get(), collect, state_, free_state);
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(asu)", nullptr, 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw_error);
  const error_ptr error{raw_error};
  if (reply == nullptr) throw std::runtime_error(std::string{"BecomeMonitor: "} + error->message);
  g_variant_unref(reply);
}

bus_monitor::~bus_monitor() {
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_dbus_connection_remove_filter(connection_.get(), filter_id_);
}

std::vector<monitored_message> bus_monitor::messages() const {
  const std::lock_guard lock{monitor_mutex()};
  return state_->seen;
}

bool bus_monitor::wait_until(const std::function<bool(const std::vector<monitored_message>&)>& done,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock{monitor_mutex()};
  return state_->changed.wait_for(lock, limit, [&] { return done(state_->seen); });
}

bool is_name_gone(const monitored_message& message, const std::string& name) {
  if (message.type != G_DBUS_MESSAGE_TYPE_SIGNAL || message.member != "NameOwnerChanged" ||
      message.sender != "org.freedesktop.DBus" ||
      !g_variant_is_of_type(message.body.get(), G_VARIANT_TYPE("(sss)")))
    return false;
  const gchar* owned = nullptr;
  const gchar* new_owner = nullptr;
  g_variant_get(message.body.get(), "(&s&s&s)", &owned, nullptr, &new_owner);
  return name == owned && *new_owner == '\0';
}

}  // namespace tarsel::test
