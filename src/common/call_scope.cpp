// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/call_scope.hpp"

namespace tarsel::internal {
namespace {

thread_local call_scope* current_scope = nullptr;

// A connection of the call's own, for when GLib's shared one has closed: GLib
// hands out a closed shared connection for as long as anyone holds it, even
// after the bus has come back.
connection_ptr open_own_system_bus(GCancellable* cancellable, GError** error) {
  text_ptr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, error)};
  if (!address) return nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return connection_ptr{
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, cancellable, error)};
}

}  // namespace

private_main_context::~private_main_context() {
  if (!context_) return;
  enter();
  while (g_main_context_iteration(context_.get(), FALSE)) {
  }
  leave();
}

void private_main_context::enter() {
  if (entered_) return;
  if (!context_) context_.reset(g_main_context_new());
  g_main_context_push_thread_default(context_.get());
  entered_ = true;
}

void private_main_context::leave() {
  if (!entered_) return;
  g_main_context_pop_thread_default(context_.get());
  entered_ = false;
}

call_scope::call_scope() : outer_{current_scope} {
  current_scope = this;
}

call_scope::~call_scope() {
  current_scope = outer_;
}

call_scope* call_scope::current() {
  return current_scope;
}

bool call_scope::setup_time_left() const {
  return setup_time_left_ > std::chrono::steady_clock::duration::zero();
}

GCancellable* call_scope::begin_setup_step() {
  step_.reset();
  step_began_ = std::chrono::steady_clock::now();
  return step_.emplace(setup_time_left_).cancellable();
}

bool call_scope::end_setup_step() {
  // The watcher ends on its own thread while the call goes on, and is
  // joined with the next step or the frame, off the call's way.
  const bool timed_out = step_->stop();
  setup_time_left_ -= std::chrono::steady_clock::now() - step_began_;
  return timed_out;
}

GDBusConnection* call_scope::system_bus(GCancellable* cancellable, GError** error) {
  if (bus_ && !g_dbus_connection_is_closed(bus_.get())) return bus_.get();
  bus_.reset();
  // GLib ties the shared connection's closed notification to the thread's
  // default context at the moment it creates the connection. That must be
  // the caller's, which runs again after the call: tied to the private one,
  // the notification would never come, and the dead connection would be
  // handed to the caller's own D-Bus code for the rest of the process.
  context_.leave();
  connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, cancellable, error)};
  context_.enter();
  // A connection of the call's own is made in the private context, where
  // whatever it queues is drained with the call.
  if (bus && g_dbus_connection_is_closed(bus.get())) {
    bus.reset();
    bus = open_own_system_bus(cancellable, error);
  }
  // The shared connection would otherwise raise SIGTERM in the caller's
  // process when the bus goes away.
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  bus_ = std::move(bus);
  return bus_.get();
}

}  // namespace tarsel::internal
