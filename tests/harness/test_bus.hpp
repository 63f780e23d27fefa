// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The test process's own message bus, and the test main that sets it up.
//
// Every test binary's main() is run_all_tests() (link tarsel_test_main). Before
// the first test it points DBUS_SYSTEM_BUS_ADDRESS (and, so that nothing can
// reach the host's session bus either, DBUS_SESSION_BUS_ADDRESS) at a private
// dbus-daemon in a fresh temporary directory, and removes both after the last
// test. With TARSEL_TEST_BUS=unreachable in the environment it starts no
// daemon and points the addresses at a socket that does not exist instead, for
// the cases in which the bus cannot be reached.
#pragma once

#include "private_bus.hpp"

#include <glib-object.h>

#include <chrono>
#include <memory>
#include <string>

namespace tarsel::test {

// The test run's private bus (a bus::private_bus at one socket for the
// object's whole life): stop() and a later start() give a fresh daemon at the
// same address, as clients see a bus restart.
class test_run_bus {
 public:
  // Makes the bus's folder; throws std::runtime_error if it cannot.
  test_run_bus();
  // Terminates the daemon without the wait of stop(): nothing restarts it,
  // and asking GLib for the shared connection would open a new one, whose
  // closing would still be under way when the process exits.
  ~test_run_bus();
  test_run_bus(const test_run_bus&) = delete;
  test_run_bus& operator=(const test_run_bus&) = delete;

  // Returns once the daemon accepts connections; throws std::runtime_error if
  // it does not come up. Call it from the main thread: the daemon is killed
  // when the thread that started it ends, so that none outlives a crashed test.
  void start();

  // What stop() does about the process-wide shared system-bus connection.
  enum class shared_connection {
    // Waits (up to 5 s) until none is left: one that saw its daemon go would
    // stay closed and be handed out again after the restart.
    wait_until_gone,
    // Goes at once: the test holds the connection and sees it close.
    held_by_test,
  };

  // Terminates the daemon and waits for it. Connected clients see their
  // connection closed; a fake_service must be created anew after start().
  // By default first waits until no shared connection is left, so hold no
  // such connection (or proxy) across stop() unless you say so.
  void stop(shared_connection shared = shared_connection::wait_until_gone);
  // The same with SIGKILL: the daemon tells its clients nothing before their
  // connections close, no NameOwnerChanged for the names they held.
  void crash(shared_connection shared = shared_connection::wait_until_gone);

  // Stops the daemon with SIGSTOP and lets it go on with SIGCONT: its socket
  // still takes connections and messages, and nothing answers them.
  void freeze() { bus_->freeze(); }
  void thaw() { bus_->thaw(); }

  bool running() const { return bus_->running(); }

  // "unix:path=<socket>", without the daemon's guid, so that it stays valid
  // across restarts.
  const std::string& address() const { return bus_->socket_address(); }

  // Where the daemon looks for service files (see bus::private_bus).
  std::string service_folder() const { return bus_->service_folder(); }

  // The configuration the daemon includes when it exists (see
  // bus::private_bus), for limits such as service_start_timeout.
  std::string local_config_file() const { return bus_->local_config_file(); }

 private:
  std::unique_ptr<bus::private_bus> bus_;
};

// The bus of this test run, or nullptr when TARSEL_TEST_BUS=unreachable (or
// before the run's set-up).
test_run_bus* test_bus();

// True when this run points the buses at a socket that does not exist.
bool bus_unreachable();

// Drops the caller's reference to `object` and waits, up to `limit`, until
// nothing else holds it, running `context` (if not NULL) meanwhile: GDBus's
// closed notification holds a connection until the context it was made in
// runs. True once the object is gone.
bool release_and_wait(gpointer object, std::chrono::milliseconds limit,
                      GMainContext* context = nullptr);

// The whole body of a test main: initialises GoogleTest, registers the bus
// environment and runs the tests.
int run_all_tests(int argc, char** argv);

}  // namespace tarsel::test
