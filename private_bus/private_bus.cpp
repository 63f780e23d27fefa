// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "private_bus.hpp"

#include "child_setup.hpp"
#include "common/glib_handles.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace tarsel::bus {

namespace {

using internal::text_ptr;

constexpr const char* config_name = "bus.conf";
constexpr const char* socket_name = "bus";
// Empty unless a test puts a service file there.
constexpr const char* services_name = "services";
// Configuration the daemon includes if it is there (limits a test sets).
constexpr const char* local_config_name = "local.conf";
// The daemon complains about things that do not matter here (such as the fd
// limit it cannot raise in a container); its words are shown only if it fails.
constexpr const char* log_name = "daemon.log";
// The daemon prints one short address line.
constexpr std::size_t max_address_line = 4096;

// A unix socket's path has room for 107 bytes (sun_path, with its NUL).
constexpr std::size_t max_socket_path = 107;
// Where the folder goes when $TMPDIR is too long for the socket's path.
constexpr const char* short_base = "/tmp";

std::string in_folder(const std::string& folder, const char* name) {
  return folder + "/" + name;
}

// Any byte may be in the folder's name: escaped for the address, and the
// address then for XML.
std::string socket_address_of(const std::string& socket_path) {
  const text_ptr value{g_dbus_address_escape_value(socket_path.c_str())};
  return std::string{"unix:path="} + value.get();
}

// One service folder, empty: nothing is activated, so a name nobody owns
// stays unowned, until a test puts a service file there.
std::string bus_config(const std::string& socket_address, const std::string& service_folder,
                       const std::string& local_config) {
  const text_ptr listen{g_markup_escape_text(socket_address.c_str(), -1)};
  const text_ptr services{g_markup_escape_text(service_folder.c_str(), -1)};
  const text_ptr local{g_markup_escape_text(local_config.c_str(), -1)};
  return std::string{
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <listen>"} +
         listen.get() +
         "</listen>\n"
         "  <servicedir>" +
         services.get() +
         "</servicedir>\n"
         "  <include ignore_missing=\"yes\">" +
         local.get() +
         "</include>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

void set_error_from_errno(GError** error, const char* what, const std::string& path) {
  const int saved = errno;
  g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved), "cannot make %s %s: %s", what,
              path.c_str(), g_strerror(saved));
}

// A fresh folder of mode 0700 under $TMPDIR, or under /tmp if the socket's
// path would not fit there. Empty on failure.
std::string make_folder(const std::string& prefix, GError** error) {
  const text_ptr tmpdir{g_canonicalize_filename(g_get_tmp_dir(), nullptr)};
  const std::string name = prefix + "-XXXXXX";
  const std::size_t socket_path =
      std::strlen(tmpdir.get()) + 1 + name.size() + 1 + std::strlen(socket_name);
  const text_ptr pattern{g_build_filename(
      socket_path <= max_socket_path ? tmpdir.get() : short_base, name.c_str(), nullptr)};
  if (g_mkdtemp_full(pattern.get(), 0700) == nullptr) {
    set_error_from_errno(error, "a folder", pattern.get());
    return {};
  }
  return pattern.get();
}

// In the daemon's child before exec: out of our session, so that a Ctrl-C on
// the terminal does not stop the bus under the program that still uses it,
// and stopped by the kernel should we die without cleaning up.
void detach_daemon(gpointer parent) {
  setsid();
  end_with_parent(parent);
}

// The daemon's standard output, on which it prints its address, comes back
// in *output; its standard error goes to the log.
bool spawn_daemon(const std::string& folder, GPid* pid, int* output, GError** error) {
  const std::string log = in_folder(folder, log_name);
  const int log_fd = g_open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0) {
    set_error_from_errno(error, "the log", log);
    return false;
  }
  const std::string config_option = "--config-file=" + in_folder(folder, config_name);
  const gchar* const argv[] = {"dbus-daemon", config_option.c_str(), "--nofork", "--nopidfile",
                               "--nosyslog",  "--print-address",     nullptr};
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_CLOEXEC_PIPES | G_SPAWN_STDIN_FROM_DEV_NULL);
  const bool spawned = g_spawn_async_with_pipes_and_fds(
      nullptr, argv, nullptr, flags, detach_daemon, GINT_TO_POINTER(getpid()), -1, -1, log_fd,
      nullptr, nullptr, 0, pid, nullptr, output, nullptr, error);
  close(log_fd);
  return spawned;
}

std::string daemon_log(const std::string& folder) {
  gchar* said = nullptr;
  g_file_get_contents(in_folder(folder, log_name).c_str(), &said, nullptr, nullptr);
  const text_ptr owner{said};
  return said != nullptr ? g_strstrip(said) : "no message";
}

enum class wait_result { readable, stopped, timed_out };

// Until output is readable, stop_fd (if any) is readable, or the deadline.
wait_result wait_for(int output, int stop_fd, gint64 deadline) {
  for (;;) {
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / G_TIME_SPAN_MILLISECOND;
    if (left_ms <= 0) return wait_result::timed_out;
    pollfd watched[2] = {{output, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = poll(watched, stop_fd >= 0 ? 2 : 1, static_cast<int>(left_ms));
    if (ready < 0 && errno != EINTR) return wait_result::readable;  // read() tells what is wrong
    if (ready <= 0) continue;
    if (stop_fd >= 0 && (watched[1].revents & POLLIN) != 0) return wait_result::stopped;
    if (watched[0].revents != 0) return wait_result::readable;
  }
}

}  // namespace

std::unique_ptr<private_bus> private_bus::create(const std::string& prefix, GError** error) {
  std::string folder = make_folder(prefix, error);
  if (folder.empty()) return nullptr;
  std::unique_ptr<private_bus> bus{new private_bus{std::move(folder)}};
  const std::string services = bus->service_folder();
  if (g_mkdir(services.c_str(), 0700) != 0) {
    set_error_from_errno(error, "a folder", services);
    return nullptr;
  }
  const std::string config = in_folder(bus->folder_, config_name);
  if (!g_file_set_contents(
          config.c_str(),
          bus_config(bus->socket_address_, services, bus->local_config_file()).c_str(), -1,
          error)) {
    return nullptr;
  }
  return bus;
}

private_bus::private_bus(std::string folder)
    : folder_{std::move(folder)},
      socket_address_{socket_address_of(in_folder(folder_, socket_name))} {}

private_bus::~private_bus() {
  stop();
  for (const char* name : {config_name, socket_name, log_name}) {
    g_remove(in_folder(folder_, name).c_str());
  }
  g_rmdir(service_folder().c_str());
  g_rmdir(folder_.c_str());
}

bool private_bus::start(GError** error, int stop_fd) {
  if (running()) return true;
  GPid pid = 0;
  int output = -1;
  if (!spawn_daemon(folder_, &pid, &output, error)) return false;
  pid_ = pid;
  const bool listening = read_address(output, stop_fd, error);
  close(output);
  if (!listening) stop();
  return listening;
}

// The daemon prints its address once it listens; end of file means it died.
bool private_bus::read_address(int output, int stop_fd, GError** error) {
  const gint64 deadline = g_get_monotonic_time() + start_timeout_ms * G_TIME_SPAN_MILLISECOND;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    switch (wait_for(output, stop_fd, deadline)) {
      case wait_result::timed_out:
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                    "dbus-daemon did not print its address within %d ms", start_timeout_ms);
        return false;
      case wait_result::stopped:
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "dbus-daemon start given up");
        return false;
      case wait_result::readable:
        break;
    }
    char chunk[256];
    const ssize_t got = read(output, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || line.size() > max_address_line) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "dbus-daemon did not start: %s",
                  daemon_log(folder_).c_str());
      return false;
    }
    line.append(chunk, static_cast<std::size_t>(got));
  }
  address_ = line.substr(0, line.find('\n'));
  if (address_.empty()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "dbus-daemon printed no address");
  }
  return !address_.empty();
}

void private_bus::stop() {
  end(SIGTERM);
}

void private_bus::crash() {
  end(SIGKILL);
}

void private_bus::end(int signal_number) {
  if (!running()) return;
  // A frozen daemon would take SIGTERM only once it runs again.
  kill(pid_, SIGCONT);
  terminate_child(pid_, signal_number);
  pid_ = 0;
  address_.clear();
  // The daemon removes its socket when it exits cleanly; make sure of it
  // (and one killed leaves it).
  g_remove(in_folder(folder_, socket_name).c_str());
}

std::string private_bus::local_config_file() const {
  return in_folder(folder_, local_config_name);
}

std::string private_bus::service_folder() const {
  return in_folder(folder_, services_name);
}

void private_bus::freeze() {
  if (running()) kill(pid_, SIGSTOP);
}

void private_bus::thaw() {
  if (running()) kill(pid_, SIGCONT);
}

}  // namespace tarsel::bus
