// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A dbus-daemon of our own, for the simulator, the tests and the benchmarks:
// a unix socket in a fresh folder of mode 0700 under $TMPDIR (under /tmp when
// $TMPDIR is too long for a socket's path), a configuration that lets
// everybody own and call everything, and an empty folder of service files.
// The daemon runs in a session of its own and gets SIGTERM when the thread
// that started it ends, so none outlives a process killed outright; the
// folder goes with the object.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace tarsel::bus {

class private_bus {
 public:
  // Makes the folder <prefix>-XXXXXX and the daemon's configuration in it;
  // no daemon runs yet. nullptr, with the reason in error, on failure.
  static std::unique_ptr<private_bus> create(const std::string& prefix, GError** error);
  // Stops the daemon and removes the folder.
  ~private_bus();
  private_bus(const private_bus&) = delete;
  private_bus& operator=(const private_bus&) = delete;

  // Starts the daemon and returns once it listens; false, with the reason in
  // error, when it does not within start_timeout_ms, and as soon as stop_fd
  // (if any) becomes readable (G_IO_ERROR_CANCELLED). Nothing is left running
  // then. Start from a thread that lives as long as the bus.
  bool start(GError** error, int stop_fd = -1);
  // Terminates the daemon and waits for it; a later start() brings up a new
  // one at the same socket, as clients see a bus restart.
  void stop();
  // The same with SIGKILL, as a daemon that crashed: it tells its clients
  // nothing (no NameOwnerChanged for the names they held) before their
  // connections close.
  void crash();
  // SIGSTOP and SIGCONT: a frozen daemon's socket still takes connections and
  // messages, and nothing answers them.
  void freeze();
  void thaw();

  bool running() const { return pid_ > 0; }
  // The daemon's process; 0 while none runs.
  GPid pid() const { return pid_; }
  // What the running daemon printed: the address with its guid, which a
  // client checks. Empty while none runs.
  const std::string& address() const { return address_; }
  // "unix:path=<socket>" without a guid: known from create() on, and valid
  // across restarts.
  const std::string& socket_address() const { return socket_address_; }
  // The folder the daemon reads service files from, at start and on
  // ReloadConfig; empty at first. Whoever puts a file there removes it.
  std::string service_folder() const;
  // A configuration file the daemon includes, at start and on ReloadConfig,
  // when it exists; it does not at first. Whoever writes it removes it.
  std::string local_config_file() const;

  static constexpr int start_timeout_ms = 20000;

 private:
  explicit private_bus(std::string folder);
  bool read_address(int output, int stop_fd, GError** error);
  void end(int signal_number);

  std::string folder_;
  std::string socket_address_;
  std::string address_;
  GPid pid_ = 0;
};

}  // namespace tarsel::bus
