// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim_host.hpp"

#include "child_setup.hpp"
#include "event_loop.hpp"
#include "service_host.hpp"

#include <glib/gstdio.h>
#include <unistd.h>

#include <stdexcept>

namespace tarsel::bench {
namespace {

// Runs tarsel-sim as a child process on the benchmark's bus and changes its lights through D-Bus
// calls. The constructor writes a device file, spawns the simulator, opens the control connection
// and waits until both names below have an owner; if a step after the spawn fails, it removes the
// file and stops the child itself. Later changes go over that same connection and nobody waits for
// a reply, so their effect has to be observed by other means, such as a watch's events.
constexpr const char* controller_name = "com.nofa.Corvane";
constexpr const char* logic_name = "com.nofa.Tarsel";
constexpr int start_timeout_ms = 20000;

// Each light gets a section of its own with the same settings: 2 lights give [light 0] and [light
// 1].
std::string device_text(int lights) {
  std::string text = "[device]\nday=true\n";
  for (int light = 0; light < lights; ++light) {
    text += "\n[light " + std::to_string(light) + "]\n";
    text += "type=IR\nleds=4\nintensity-range=0;100\nangle-range=10;60\n";
  }
  return text;
}

// The simulator reads its device file before it serves; the file goes once
// the names are owned.
std::string write_device_file(int lights) {
  GError* error = nullptr;
  gchar* path = nullptr;
  // Only the unique path is wanted, so the descriptor is closed at once; g_file_set_contents then
  // writes by path.
  const int fd = g_file_open_tmp("tarsel-bench-device-XXXXXX.ini", &path, &error);
  if (fd < 0) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot write the device file: "} + owned->message);
  }
  ::close(fd);
  // Frees GLib's string on every way out; the return statement has copied it into a std::string by
  // then.
  const internal::text_ptr owned_path{path};
  const std::string text = device_text(lights);
  if (!g_file_set_contents(path, text.c_str(), static_cast<gssize>(text.size()), &error)) {
    internal::error_ptr owned{error};
    g_unlink(path);
    throw std::runtime_error(std::string{"cannot write the device file: "} + owned->message);
  }
  return path;
}

// Without a callback GDBus marks the message as expecting no reply, so an error from the receiver
// goes unnoticed. A floating arguments variant is consumed by the call.
void call_without_waiting(GDBusConnection* connection, const char* name, const char* path,
                          const char* interface, const char* member, GVariant* arguments) {
  g_dbus_connection_call(connection, name, path, interface, member, arguments, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

}  // namespace

sim_host::sim_host(const bus::private_bus& bus, int lights) {
  if (std::string{TARSEL_BENCH_SIM}.empty())
    throw std::runtime_error("built without tarsel-sim (TARSEL_SIM=OFF)");
  const std::string device = write_device_file(lights);
  const char* argv[] = {TARSEL_BENCH_SIM, "serve",        "--address", bus.address().c_str(),
                        "--device",       device.c_str(), nullptr};
  GError* error = nullptr;
  const bool spawned =
      g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                    bus::end_with_parent, GINT_TO_POINTER(getpid()), &process_, &error);
  if (!spawned) {
    g_unlink(device.c_str());
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot start tarsel-sim: "} + owned->message);
  }
  // The destructor does not run for an object whose constructor throws, so the child must be
  // stopped here.
  try {
    control_ = connect_privately(bus.address());
    wait_for_names();
  } catch (...) {
    g_unlink(device.c_str());
    bus::terminate_child(process_);
    throw;
  }
  g_unlink(device.c_str());
}

sim_host::~sim_host() {
  control_.reset();
  bus::terminate_child(process_);
}

// Both names watched on a context of its own, which this function alone runs.
void sim_host::wait_for_names() {
  // Must exist before the watches: GDBus calls them back on the context that is the thread's
  // default when they are made.
  event_loop loop;
  int owned = 0;
  auto appeared = [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    ++*static_cast<int*>(data);
  };
  // A watch also reports a name that already has an owner, so it does not matter whether the
  // simulator was faster than this call.
  const guint watches[] = {
      g_bus_watch_name_on_connection(control_.get(), controller_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     appeared, nullptr, &owned, nullptr),
      g_bus_watch_name_on_connection(control_.get(), logic_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     appeared, nullptr, &owned, nullptr)};
  const bool both =
      loop.run_until([&owned] { return owned == 2; }, std::chrono::milliseconds{start_timeout_ms});
  // The watches hold the address of the local counter, so they have to go before this function
  // returns, in time or not.
  for (guint watch : watches) g_bus_unwatch_name(watch);
  if (!both) throw std::runtime_error("tarsel-sim did not own its names in time");
}

void sim_host::set_manual_intensity(const std::string& light, int value) {
  call_without_waiting(control_.get(), logic_name, "/com/nofa/Tarsel", "com.nofa.Tarsel",
                       "SetManualIntensity", g_variant_new("(si)", light.c_str(), value));
}

void sim_host::set_intensity(const std::string& light, int value) {
  // Drops the first three characters of the id: "led0" gives the path ending in /led/0. An id
  // shorter than that makes substr throw.
  const std::string path = "/com/nofa/Corvane/led/" + light.substr(3);
  call_without_waiting(control_.get(), controller_name, path.c_str(), "com.nofa.Corvane.Common",
                       "SetIntensity", g_variant_new("(i)", value));
}

}  // namespace tarsel::bench
