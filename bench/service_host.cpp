// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "service_host.hpp"

#include "child_setup.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

namespace tarsel::bench {
namespace {

// The line the service prints once it serves, without its newline.
std::string read_line(int fd) {
  // One byte at a time, so that nothing behind the newline is taken from the pipe. End of file or
  // a read error ends the line too: a child that exits without printing gives an empty string.
  std::string line;
  char byte = 0;
  while (::read(fd, &byte, 1) == 1 && byte != '\n') line += byte;
  return line;
}

// utime and stime are fields 14 and 15 of a stat line; the name in field 2
// may hold blanks, so counting starts behind its closing parenthesis.
double cpu_seconds_in_stat(const std::string& path) {
  std::ifstream file{path};
  std::string line;
  // A process or thread that has ended has no stat file any more and counts as 0.
  if (!std::getline(file, line)) return 0;
  // Skips the parenthesis and the blank behind it: "12 (a b) S 1" leaves "S 1", whose first word
  // is field 3. That is why the loop counts from 3.
  std::istringstream fields{line.substr(line.rfind(')') + 2)};
  std::string field;
  unsigned long long ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) ticks += std::stoull(field);
  }
  // At 100 ticks a second, 250 ticks are 2.5 seconds.
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// The message-bus flag makes GDBus say Hello to the daemon, which gives the connection its unique
// name. Unlike a connection from g_bus_get, it does not end the process when the bus closes it.
internal::connection_ptr connect_privately(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"control connection failed: "} + owned->message);
  }
  return internal::connection_ptr{connection};
}

service_host::service_host(const private_bus& bus, service_placement placement,
                           const std::string& own_executable) {
  if (placement == service_placement::thread)
    start_thread(bus.address());
  else
    start_process(bus.address(), own_executable);
  // Comes last, when the service has reported that it is up, so that stats() has a peer to ask.
  control_ = connect_privately(bus.address());
}

// The service lives on the new thread's stack, and its address comes back through the promise.
// That pointer is good only until run() returns, so nothing but the destructor's quit() uses it.
void service_host::start_thread(const std::string& address) {
  std::promise<instant_service*> started;
  std::future<instant_service*> ready = started.get_future();
  thread_ = std::thread{[address, &started] {
    internal::main_context_ptr context{g_main_context_new()};
    // Pushed before the service is built, so that GDBus callbacks registered in this thread are
    // dispatched on this context and not on the global one.
    g_main_context_push_thread_default(context.get());
    try {
      instant_service service{address};
      started.set_value(&service);
      service.run();
    } catch (...) {
      started.set_exception(std::current_exception());
    }
    g_main_context_pop_thread_default(context.get());
  }};
  try {
    // Blocks until the service is constructed, or rethrows here what its constructor threw.
    thread_service_ = ready.get();
  } catch (...) {
    // The thread has to be joined before the exception goes on: destroying a joinable std::thread
    // ends the program.
    thread_.join();
    throw;
  }
}

void service_host::start_process(const std::string& address, const std::string& own_executable) {
  const std::string address_option = "--bus-address=" + address;
  const char* argv[] = {own_executable.c_str(), "--mode=serve", address_option.c_str(), nullptr};
  GError* error = nullptr;
  // The child's standard output becomes ready_pipe_. The flag leaves the child's exit status to be
  // collected by this process. getpid() is evaluated before the fork, so the child setup is handed
  // the parent's pid.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                G_SPAWN_DO_NOT_REAP_CHILD, bus::end_with_parent,
                                GINT_TO_POINTER(getpid()), &process_, nullptr, &ready_pipe_,
                                nullptr, &error)) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot start the service: "} + owned->message);
  }
  if (read_line(ready_pipe_) != "ready") {
    bus::terminate_child(process_);
    throw std::runtime_error("the service process did not start");
  }
}

// The control connection goes first, while the service still runs. quit() must come before join(),
// which waits for run() to return. In thread placement ready_pipe_ is still -1 and there is
// nothing to close.
service_host::~service_host() {
  control_.reset();
  if (thread_service_ != nullptr) {
    thread_service_->quit();
    thread_.join();
  }
  bus::terminate_child(process_);
  if (ready_pipe_ >= 0) ::close(ready_pipe_);
}

service_stats service_host::stats() const {
  GError* error = nullptr;
  // Giving the reply type makes GDBus turn an answer of any other shape into an error, so the
  // unpacking below can rely on two 64-bit counts and a double.
  internal::variant_ptr reply{g_dbus_connection_call_sync(
      control_.get(), control_bus_name, control_path, control_interface, "Stats", nullptr,
      G_VARIANT_TYPE("(ttd)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)};
  if (!reply) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"service stats: "} + owned->message);
  }
  guint64 requests = 0;
  guint64 newest_connection = 0;
  double cpu = 0;
  g_variant_get(reply.get(), "(ttd)", &requests, &newest_connection, &cpu);
  return {requests, newest_connection, cpu};
}

int serve(const std::string& address) {
  instant_service service{address};
  auto stop = [](gpointer data) {
    static_cast<instant_service*>(data)->quit();
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, stop, &service);
  g_unix_signal_add(SIGINT, stop, &service);
  // Printed only when the service exists and both signal handlers are in place. The flush is
  // needed because standard output is a pipe here and buffered in full: without it the parent
  // would go on waiting for its line.
  std::puts("ready");
  std::fflush(stdout);
  service.run();
  return 0;
}

double cpu_seconds_of_process(GPid pid) {
  return cpu_seconds_in_stat("/proc/" + std::to_string(pid) + "/stat");
}

// Linux cuts thread names to 15 characters, so a longer name matches nothing. Threads that have
// ended are no longer listed, and their time is missing from the sum.
double cpu_seconds_of_threads_named(const char* name) {
  using dir_ptr = internal::handle<GDir, g_dir_close>;
  double total = 0;
  dir_ptr tasks{g_dir_open("/proc/self/task", 0, nullptr)};
  if (!tasks) return 0;
  while (const char* task = g_dir_read_name(tasks.get())) {
    const std::string folder = std::string{"/proc/self/task/"} + task;
    std::ifstream comm{folder + "/comm"};
    std::string thread_name;
    if (std::getline(comm, thread_name) && thread_name == name)
      total += cpu_seconds_in_stat(folder + "/stat");
  }
  return total;
}

}  // namespace tarsel::bench
