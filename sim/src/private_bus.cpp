#include "private_bus.hpp"

#include "child_setup.hpp"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace tarsel::sim {

namespace {

constexpr const char* config_name = "bus.conf";
constexpr const char* socket_name = "bus";
// The daemon complains about things that do not matter here (such as the fd
// limit it cannot raise in a container); its words are shown only if it fails.
constexpr const char* log_name = "daemon.log";
// The daemon prints one short address line.
constexpr std::size_t max_address_line = 4096;

// A unix socket's path has room for 107 bytes (sun_path, with its NUL).
constexpr std::size_t max_socket_path = 107;
constexpr const char* folder_pattern = "tarsel-sim-XXXXXX";
// Where the folder goes when $TMPDIR is too long for the socket's path.
constexpr const char* short_base = "/tmp";

// Any byte may be in the folder's name: escaped for the address, then for XML.
std::string listen_element(const std::string& socket_path) {
  const text_ptr value{g_dbus_address_escape_value(socket_path.c_str())};
  const std::string address = std::string{"unix:path="} + value.get();
  const text_ptr markup{g_markup_escape_text(address.c_str(), -1)};
  return std::string{"  <listen>"} + markup.get() + "</listen>\n";
}

std::string bus_config(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n" +
         listen_element(folder + "/" + socket_name) +
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// In the daemon's child before exec: out of our session, so that a Ctrl-C on
// the terminal does not stop the bus under the program that still uses it,
// and stopped by the kernel should we die without cleaning up.
void detach_daemon(gpointer parent) {
  setsid();
  end_with_parent(parent);
}

std::string daemon_log(const std::string& folder) {
  const text_ptr path{g_build_filename(folder.c_str(), log_name, nullptr)};
  gchar* said = nullptr;
  g_file_get_contents(path.get(), &said, nullptr, nullptr);
  const text_ptr owner{said};
  return said != nullptr ? g_strstrip(said) : "no message";
}

enum class Wait { readable, stopped, timed_out };

// Until output is readable, stop_fd (if any) is readable, or the deadline.
Wait wait_for(int output, int stop_fd, gint64 deadline) {
  for (;;) {
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / G_TIME_SPAN_MILLISECOND;
    if (left_ms <= 0) return Wait::timed_out;
    pollfd watched[2] = {{output, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = poll(watched, stop_fd >= 0 ? 2 : 1, static_cast<int>(left_ms));
    if (ready < 0 && errno != EINTR) return Wait::readable;  // read() tells what is wrong
    if (ready <= 0) continue;
    if (stop_fd >= 0 && (watched[1].revents & POLLIN) != 0) return Wait::stopped;
    if (watched[0].revents != 0) return Wait::readable;
  }
}

struct Pipe {
  int ends[2] = {-1, -1};
  ~Pipe() {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
};

// The launcher, which holds the output's write end, is gone once this returns:
// the daemon's death then shows as end of file.
subprocess_ptr spawn_daemon(const std::string& folder, const std::string& config, int output,
                            GError** error) {
  const launcher_ptr launcher{g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE)};
  g_subprocess_launcher_set_child_setup(launcher.get(), detach_daemon, GINT_TO_POINTER(getpid()),
                                        nullptr);
  g_subprocess_launcher_take_stdout_fd(launcher.get(), output);
  const text_ptr log{g_build_filename(folder.c_str(), log_name, nullptr)};
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), log.get());
  const std::string config_option = "--config-file=" + config;
  return subprocess_ptr{g_subprocess_launcher_spawn(
      launcher.get(), error, "dbus-daemon", config_option.c_str(), "--nofork", "--nopidfile",
      "--nosyslog", "--print-address", nullptr)};
}

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(GError** error, int stop_fd) {
  std::unique_ptr<PrivateBus> bus{new PrivateBus};
  if (!bus->launch(stop_fd, error)) return nullptr;
  return bus;
}

bool PrivateBus::launch(int stop_fd, GError** error) {
  if (!make_folder(error)) return false;
  const text_ptr config{g_build_filename(folder_.c_str(), config_name, nullptr)};
  if (!g_file_set_contents(config.get(), bus_config(folder_).c_str(), -1, error)) return false;

  Pipe output;
  if (!g_unix_open_pipe(output.ends, FD_CLOEXEC, error)) return false;
  daemon_ = spawn_daemon(folder_, config.get(), std::exchange(output.ends[1], -1), error);
  if (!daemon_) return false;
  return read_address(output.ends[0], stop_fd, error);
}

// A fresh folder of mode 0700 under $TMPDIR, or under /tmp if the socket's
// path would not fit there.
bool PrivateBus::make_folder(GError** error) {
  const text_ptr tmpdir{g_canonicalize_filename(g_get_tmp_dir(), nullptr)};
  const std::string tail = std::string{"/"} + folder_pattern + "/" + socket_name;
  const bool fits = std::strlen(tmpdir.get()) + tail.size() <= max_socket_path;
  const text_ptr pattern{
      g_build_filename(fits ? tmpdir.get() : short_base, folder_pattern, nullptr)};
  if (g_mkdtemp_full(pattern.get(), 0700) == nullptr) {
    const int saved = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved), "cannot make a folder %s: %s",
                pattern.get(), g_strerror(saved));
    return false;
  }
  folder_ = pattern.get();
  return true;
}

// The daemon prints its address once it listens; end of file means it died.
bool PrivateBus::read_address(int output, int stop_fd, GError** error) {
  const gint64 deadline = g_get_monotonic_time() + start_timeout_ms * G_TIME_SPAN_MILLISECOND;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    switch (wait_for(output, stop_fd, deadline)) {
      case Wait::timed_out:
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                    "dbus-daemon did not print its address within %d ms", start_timeout_ms);
        return false;
      case Wait::stopped:
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "dbus-daemon start given up");
        return false;
      case Wait::readable:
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

PrivateBus::~PrivateBus() {
  if (daemon_) {
    g_subprocess_send_signal(daemon_.get(), SIGTERM);
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
  }
  if (folder_.empty()) return;
  for (const char* name : {config_name, socket_name, log_name}) {
    const text_ptr path{g_build_filename(folder_.c_str(), name, nullptr)};
    g_remove(path.get());
  }
  g_rmdir(folder_.c_str());
}

}  // namespace tarsel::sim
