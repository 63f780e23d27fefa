// A dbus-daemon of the benchmark's own, so that nothing ever reaches the
// host's buses.
#pragma once

#include <glib.h>

#include <string>

namespace tarsel::bench {

// Starts dbus-daemon in a new temporary folder with a configuration that
// allows everything, and points this process's system and session bus
// addresses at it. Must be created before anything in the process looks up a
// bus, and before other threads start (it changes the environment). The
// daemon is stopped when the object goes, and dies with the starting thread
// if the process ends any other way.
class private_bus {
 public:
  private_bus();
  ~private_bus();
  private_bus(const private_bus&) = delete;
  private_bus& operator=(const private_bus&) = delete;

  const std::string& address() const { return address_; }
  GPid daemon_pid() const { return daemon_pid_; }

 private:
  void shut_down() noexcept;

  std::string folder_;
  std::string address_;
  GPid daemon_pid_ = 0;
  int address_pipe_ = -1;
};

// Child setup for g_spawn: the child gets SIGTERM when the thread that
// spawned it ends.
void end_with_parent(gpointer unused);

// Stops a spawned child: SIGTERM, then waits for it.
void stop_child(GPid pid);

// One line from a child's output pipe, without its newline: how the daemon
// hands over its address and the service says it is ready.
std::string read_line(int fd);

}  // namespace tarsel::bench
