// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/bus_monitor.hpp"

#include "common/glib_handles.hpp"
#include "harness/test_bus.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tarsel::test {

using internal::connection_ptr;
using internal::error_ptr;

struct bus_monitor::state {
  connection_ptr connection;
  std::string own_name;
  guint filter_id = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<monitored_message> seen;
};

namespace {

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
  bus_monitor::state* self = static_cast<std::shared_ptr<bus_monitor::state>*>(data)->get();
  const std::string destination = text_or_empty(g_dbus_message_get_destination(message));
  if (!self->own_name.empty() && destination == self->own_name) return message;
  {
    const std::lock_guard lock{self->mutex};
    self->seen.push_back(copy_of(message));
  }
  self->changed.notify_all();
  g_object_unref(message);
  return nullptr;
}

}  // namespace

bus_monitor::bus_monitor() : state_{std::make_shared<state>()} {
  test_run_bus* bus = test_bus();
  if (bus == nullptr || !bus->running()) throw std::runtime_error("no private bus to monitor");
  GError* raw_error = nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  state_->connection.reset(g_dbus_connection_new_for_address_sync(bus->address().c_str(), flags,
                                                                  nullptr, nullptr, &raw_error));
  if (!state_->connection) {
    const error_ptr error{raw_error};
    throw std::runtime_error(std::string{"monitor cannot connect: "} + error->message);
  }
  state_->own_name = g_dbus_connection_get_unique_name(state_->connection.get());
  state_->filter_id = g_dbus_connection_add_filter(
      state_->connection.get(), collect, new std::shared_ptr<state>{state_},
      [](gpointer data) { delete static_cast<std::shared_ptr<state>*>(data); });
  GVariant* reply = g_dbus_connection_call_sync(
      state_->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(asu)", nullptr, 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw_error);
  const error_ptr error{raw_error};
  if (reply == nullptr) throw std::runtime_error(std::string{"BecomeMonitor: "} + error->message);
  g_variant_unref(reply);
}

bus_monitor::~bus_monitor() {
  g_dbus_connection_close_sync(state_->connection.get(), nullptr, nullptr);
  g_dbus_connection_remove_filter(state_->connection.get(), state_->filter_id);
}

std::vector<monitored_message> bus_monitor::messages() const {
  const std::lock_guard lock{state_->mutex};
  return state_->seen;
}

bool bus_monitor::wait_until(const std::function<bool(const std::vector<monitored_message>&)>& done,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock{state_->mutex};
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
