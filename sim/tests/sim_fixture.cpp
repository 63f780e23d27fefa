// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim_fixture.hpp"

#include "child_setup.hpp"
#include "private_bus.hpp"
#include "support/build_program.hpp"

#include <unistd.h>

#include <csignal>
#include <vector>

namespace tarsel::sim::testing {

namespace {

// Brings up a private message bus, connects to it, spawns the simulator there and polls until both
// service names have an owner. Only then does launch() point the process's system-bus variable at
// the new bus, so a failed start leaves the environment as it was. The destructor undoes this in
// reverse: environment first, then the simulator, the connection and the bus. control() sends its
// calls over the same connection that the polling used.
constexpr const char* system_bus_variable = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr gint64 start_timeout_us = 10 * G_USEC_PER_SEC;

void fill(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
}

// Takes over the error and frees it even when why is null. Only the local pointer is cleared, so a
// caller must not use its own copy afterwards.
void fill(std::string* why, const std::string& what, GError* error) {
  fill(why, what + ": " + (error != nullptr ? error->message : "unknown error"));
  g_clear_error(&error);
}

}  // namespace

std::unique_ptr<sim_bus> sim_bus::start(const sim_options& options, std::string* why) {
  std::unique_ptr<sim_bus> bus{new sim_bus};
  if (!bus->launch(options, why)) return nullptr;
  return bus;
}

bool sim_bus::launch(const sim_options& options, std::string* why) {
  GError* error = nullptr;
  bus_ = bus::private_bus::create("tarsel-sim", &error);
  if (!bus_ || !bus_->start(&error)) {
    fill(why, "cannot start dbus-daemon", error);
    return false;
  }
  address_ = bus_->address();
  // A connection of its own rather than GLib's shared one. The message-bus flag makes GDBus say
  // Hello, without which the daemon would not route its calls.
  connection_.reset(g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!connection_) {
    fill(why, "cannot connect to the private bus", error);
    return false;
  }

  const launcher_ptr launcher{g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE)};
  // getpid() runs here, in the parent, so the child setup is handed the parent's id.
  g_subprocess_launcher_set_child_setup(launcher.get(), bus::end_with_parent,
                                        GINT_TO_POINTER(getpid()), nullptr);
  std::vector<std::string> arguments{"serve", "--address", address_};
  if (!options.device_file.empty()) {
    arguments.push_back("--device");
    arguments.push_back(options.device_file);
  }
  if (options.verbose) arguments.push_back("--verbose");
  const std::vector<std::string> command =
      tarsel::test::build_program_command(TARSEL_SIM_EXECUTABLE, arguments);
  std::vector<const gchar*> argv;
  // argv only borrows the strings, so command must stay unchanged until the spawn.
  for (const std::string& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  simulator_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
  if (!simulator_) {
    fill(why, "cannot start tarsel-sim", error);
    return false;
  }
  if (!wait_for_names(why)) return false;

  const char* previous = g_getenv(system_bus_variable);
  // Tells an unset variable from one set to an empty string, which the destructor must put back
  // differently.
  had_previous_address_ = previous != nullptr;
  // Copied before g_setenv, which may invalidate the pointer from g_getenv.
  if (previous != nullptr) previous_address_ = previous;
  g_setenv(system_bus_variable, address_.c_str(), TRUE);
  return true;
}

bool sim_bus::wait_for_names(std::string* why) {
  const gint64 deadline = g_get_monotonic_time() + start_timeout_us;
  for (;;) {
    bool all_owned = true;
    for (const char* name : {"com.nofa.Corvane", "com.nofa.Tarsel"}) {
      const variant_ptr reply{g_dbus_connection_call_sync(
          connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
      // A failed call leaves this FALSE, so it counts as not owned yet and the loop tries again.
      gboolean owned = FALSE;
      if (reply) g_variant_get(reply.get(), "(b)", &owned);
      all_owned = all_owned && owned;
    }
    if (all_owned) return true;
    // Reaped in GLib's worker thread: no identifier any more once it died.
    if (g_subprocess_get_identifier(simulator_.get()) == nullptr) {
      fill(why, "tarsel-sim exited before owning its names");
      return false;
    }
    // Checked only between passes: a call that blocks can overrun the ten seconds.
    if (g_get_monotonic_time() > deadline) {
      fill(why, "tarsel-sim did not own its names in time");
      return false;
    }
    g_usleep(2000);
  }
}

sim_bus::~sim_bus() {
  // Restores the variable only while it still holds this bus's address; a value set by someone
  // else since then stays.
  if (connection_ && g_getenv(system_bus_variable) != nullptr &&
      address_ == g_getenv(system_bus_variable)) {
    // The process's shared system-bus connection, if any, stops the process
    // when its bus goes away; ours goes away on purpose now.
    if (const connection_ptr shared{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)}) {
      g_dbus_connection_set_exit_on_close(shared.get(), FALSE);
    }
    if (had_previous_address_) {
      g_setenv(system_bus_variable, previous_address_.c_str(), TRUE);
    } else {
      g_unsetenv(system_bus_variable);
    }
  }
  if (simulator_) {
    // The simulator is stopped and reaped while its bus is still up.
    g_subprocess_send_signal(simulator_.get(), SIGTERM);
    g_subprocess_wait(simulator_.get(), nullptr, nullptr);
  }
  if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  bus_.reset();
}

bool sim_bus::control(const char* member, GVariant* arguments, std::string* why) {
  GError* error = nullptr;
  // A floating arguments value is consumed by the call. Any reply type is accepted and its content
  // dropped.
  const variant_ptr reply{g_dbus_connection_call_sync(
      connection_.get(), "com.nofa.Corvane", "/com/nofa/Corvane", "com.nofa.Corvane.Simulator",
      member, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)};
  if (!reply) {
    fill(why, std::string{"Simulator."} + member, error);
    return false;
  }
  return true;
}

}  // namespace tarsel::sim::testing
