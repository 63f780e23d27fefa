// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "run_tool.hpp"

#include "common/glib_handles.hpp"
#include "support/build_program.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tarselctl_test {
namespace {

using tarsel::internal::strv_ptr;
using tarsel::internal::text_ptr;

// Starts child programs for the tests and turns their wait status into an exit status, or -1 when
// a signal ended them. One path runs a command to its end and hands back both output streams; the
// other leaves it running and lets the caller read lines, send signals and wait. Both take their
// environment from here, with the system bus at the given address, the session bus where nobody
// listens, GLib criticals fatal and untranslated messages. The background path holds a process id
// until the child is reaped, and text read but not yet returned.
strv_ptr child_environment(const std::string& bus_address) {
  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, "DBUS_SYSTEM_BUS_ADDRESS", bus_address.c_str(), TRUE);
  environment = g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS", no_bus, TRUE);
  environment = g_environ_setenv(environment, "G_DEBUG", "fatal-criticals", TRUE);
  environment = g_environ_setenv(environment, "LC_ALL", "C", TRUE);
  return strv_ptr{environment};
}

// GLib reports a non-zero exit as a G_SPAWN_EXIT_ERROR whose code is the exit status, so exit 4
// comes back as 4. Another error domain means that the child did not exit by itself.
int exit_status_of(int wait_status) {
  GError* error = nullptr;
  if (g_spawn_check_wait_status(wait_status, &error)) return 0;
  const bool exited = error->domain == G_SPAWN_EXIT_ERROR;
  const int status = exited ? error->code : -1;  // -1: killed by a signal
  g_error_free(error);
  return status;
}

// In the child, after GLib has set up its pipes and before exec.
void redirect_output(gpointer where) {
  const auto output = static_cast<standard_output>(GPOINTER_TO_INT(where));
  if (output == standard_output::closed) {
    close(STDOUT_FILENO);
    return;
  }
  if (output == standard_output::closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) return;
    // The read end goes before exec, so no process holds it and the program's first write meets a
    // pipe without a reader.
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    return;
  }
  // Every write to /dev/full fails with ENOSPC. If it cannot be opened, the output stays on GLib's
  // pipe.
  const int full = open("/dev/full", O_WRONLY);
  if (full >= 0) dup2(full, STDOUT_FILENO);
}

run_outcome run(const std::vector<std::string>& command, const std::string& bus_address,
                standard_output output = standard_output::collected) {
  std::vector<gchar*> argv;
  // The pointers borrow the strings of command, which must outlive the spawn call.
  for (const std::string& word : command) argv.push_back(const_cast<gchar*>(word.c_str()));
  argv.push_back(nullptr);
  strv_ptr environment = child_environment(bus_address);
  gchar* out = nullptr;
  gchar* err = nullptr;
  int wait_status = 0;
  GError* error = nullptr;
  const bool redirected = output != standard_output::collected;
  if (!g_spawn_sync(nullptr, argv.data(), environment.get(), G_SPAWN_DEFAULT,
                    redirected ? redirect_output : nullptr,
                    GINT_TO_POINTER(static_cast<int>(output)), &out, &err, &wait_status, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + command.front() + ": " + message);
  }
  // The owners free GLib's buffers after the return value has copied them into strings.
  text_ptr out_owner{out};
  text_ptr err_owner{err};
  return {exit_status_of(wait_status), out, err};
}

int exit_status_of_wait(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return -1;
}

}  // namespace

running_program::running_program(const std::vector<std::string>& command,
                                 const std::string& bus_address) {
  std::vector<gchar*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<gchar*>(word.c_str()));
  argv.push_back(nullptr);
  strv_ptr environment = child_environment(bus_address);
  GPid pid = 0;
  GError* raw_error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself, and waitpid here could not
  // collect its status.
  const bool started =
      g_spawn_async_with_pipes(nullptr, argv.data(), environment.get(), G_SPAWN_DO_NOT_REAP_CHILD,
                               nullptr, nullptr, &pid, nullptr, &out_, nullptr, &raw_error);
  const tarsel::internal::error_ptr error{raw_error};
  if (!started) throw std::runtime_error("cannot start " + command.front() + ": " + error->message);
  pid_ = pid;
}

// The kill comes first so that the blocking waitpid ends. After wait_exit has reaped the child
// pid_ is -1, and no signal goes to a process id the system may have reused.
running_program::~running_program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

// Buffered lines are served before the clock is looked at. With "a\nb" pending the call returns
// "a" and keeps "b" until its line end arrives.
bool running_program::next_line(std::string& line, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
    if (left_ms <= 0) return false;
    pollfd readable = {out_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline decides.
    if (poll(&readable, 1, static_cast<int>(left_ms)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void running_program::send(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

void running_program::close_output() {
  if (out_ >= 0) close(out_);
  // Keeps the destructor from closing the descriptor number a second time.
  out_ = -1;
}

// Polls every 10 ms without blocking. The status can be collected once: after that pid_ is -1 and
// a further call returns false, leaving status alone.
bool running_program::wait_exit(int& status, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (pid_ > 0) {
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      pid_ = -1;
      status = exit_status_of_wait(wait_status);
      return true;
    }
    if (g_get_monotonic_time() > deadline) return false;
    g_usleep(10'000);
  }
  return false;
}

std::vector<std::string> tool_command(const std::vector<std::string>& arguments) {
  return tarsel::test::build_program_command(TARSELCTL_PATH, arguments);
}

run_outcome run_tool(const std::vector<std::string>& arguments, const std::string& bus_address,
                     standard_output output) {
  return run(tarsel::test::build_program_command(TARSELCTL_PATH, arguments), bus_address, output);
}

run_outcome run_program(const std::vector<std::string>& command) {
  return run(command, no_bus);
}

std::string expected_file(const std::string& name) {
  std::ifstream file(std::string(EXPECTED_DIR) + "/" + name);
  // Throws so that a missing file is not compared as empty text.
  if (!file) throw std::runtime_error("missing expected file " + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace tarselctl_test
