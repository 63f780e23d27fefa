#include "private_bus.hpp"

#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace tarsel::sim {

namespace {

constexpr const char* config_name = "bus.conf";
constexpr const char* socket_name = "bus";
// The daemon complains about things that do not matter here (such as the fd
// limit it cannot raise in a container); its words are shown only if it fails.
constexpr const char* log_name = "daemon.log";

std::string bus_config(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <listen>unix:path=" +
         folder + "/" + socket_name +
         "</listen>\n"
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
void detach_daemon(gpointer) {
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(GError** error) {
  std::unique_ptr<PrivateBus> bus{new PrivateBus};
  if (!bus->launch(error)) return nullptr;
  return bus;
}

bool PrivateBus::launch(GError** error) {
  const text_ptr folder{g_dir_make_tmp("tarsel-sim-XXXXXX", error)};
  if (!folder) return false;
  folder_ = folder.get();
  const text_ptr config{g_build_filename(folder_.c_str(), config_name, nullptr)};
  if (!g_file_set_contents(config.get(), bus_config(folder_).c_str(), -1, error)) return false;

  const launcher_ptr launcher{g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE)};
  g_subprocess_launcher_set_child_setup(launcher.get(), detach_daemon, nullptr, nullptr);
  const text_ptr log{g_build_filename(folder_.c_str(), log_name, nullptr)};
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), log.get());
  const std::string config_option = std::string{"--config-file="} + config.get();
  daemon_.reset(g_subprocess_launcher_spawn(launcher.get(), error, "dbus-daemon",
                                            config_option.c_str(), "--nofork", "--nopidfile",
                                            "--nosyslog", "--print-address", nullptr));
  if (!daemon_) return false;

  // The daemon prints its address once it listens; end of file means it died.
  object_ptr<GDataInputStream> output{
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get()))};
  const text_ptr line{g_data_input_stream_read_line(output.get(), nullptr, nullptr, error)};
  if (!line || *line == '\0') {
    if (error != nullptr && *error == nullptr) {
      gchar* said = nullptr;
      g_file_get_contents(log.get(), &said, nullptr, nullptr);
      const text_ptr owner{said};
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "dbus-daemon did not start: %s",
                  said != nullptr ? g_strstrip(said) : "no message");
    }
    return false;
  }
  address_ = line.get();
  return true;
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
