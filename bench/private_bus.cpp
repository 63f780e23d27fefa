/*
 * Runs a dbus-daemon of its own in a temporary folder for the lifetime of a private_bus. The
 * constructor writes the configuration, starts the daemon and waits for the address it prints,
 * then points the process's system and session bus variables there, so it has to run before
 * anything looks up a bus. The destructor stops the daemon and removes the folder.
 */
#include "private_bus.hpp"

#include "handles.hpp"

#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace tarsel::bench {
namespace {

// dbus-daemon wants a <listen> in the file even when --address names the
// socket.
constexpr const char* config_head = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=)";

constexpr const char* config_tail = R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";

std::string config_path(const std::string& folder) {
  return folder + "/bus.conf";
}
std::string socket_path(const std::string& folder) {
  return folder + "/bus";
}

std::string make_folder() {
  GError* error = nullptr;
  text_ptr folder{g_dir_make_tmp("tarsel-bench-XXXXXX", &error)};
  if (!folder) {
    error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot make a temporary folder: "} + owned->message);
  }
  return folder.get();
}

void write_config(const std::string& folder) {
  const std::string config = config_head + socket_path(folder) + config_tail;
  GError* error = nullptr;
  if (!g_file_set_contents(config_path(folder).c_str(), config.c_str(), -1, &error)) {
    error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot write the bus configuration: "} + owned->message);
  }
}

}  // namespace

// Reads single bytes so as to take nothing past the newline. Blocks until a line or the end of the
// pipe; a child that exits silently gives an empty string.
std::string read_line(int fd) {
  std::string line;
  char byte = 0;
  while (::read(fd, &byte, 1) == 1 && byte != '\n') line += byte;
  return line;
}

// Runs in the child before exec, which keeps the setting. Linux sends the signal when the thread
// that spawned the child ends, so that thread should outlive the bus.
void end_with_parent(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void stop_child(GPid pid) {
  // A pid of 0 would make kill signal the whole process group.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
}

private_bus::private_bus() : folder_{make_folder()} {
  write_config(folder_);
  const std::string config_option = "--config-file=" + config_path(folder_);
  const std::string address_option = "--address=unix:path=" + socket_path(folder_);
  const char* argv[] = {"dbus-daemon", config_option.c_str(), address_option.c_str(),
                        "--nofork",    "--print-address",     nullptr};
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<char**>(argv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
          end_with_parent, nullptr, &daemon_pid_, nullptr, &address_pipe_, nullptr, &error)) {
    error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot start dbus-daemon: "} + owned->message);
  }
  // Also serves as the wait for the daemon to be listening.
  address_ = read_line(address_pipe_);
  if (address_.empty()) {
    // A constructor that throws gets no destructor call, so the cleanup is done here.
    shut_down();
    throw std::runtime_error("dbus-daemon printed no address");
  }
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
}

private_bus::~private_bus() {
  shut_down();
}

void private_bus::shut_down() noexcept {
  stop_child(daemon_pid_);
  // Resetting the pid and the pipe makes a repeated call skip both.
  daemon_pid_ = 0;
  if (address_pipe_ >= 0) ::close(address_pipe_);
  address_pipe_ = -1;
  // The files go first because g_rmdir removes only an empty folder.
  g_remove(socket_path(folder_).c_str());
  g_remove(config_path(folder_).c_str());
  g_rmdir(folder_.c_str());
}

}  // namespace tarsel::bench
