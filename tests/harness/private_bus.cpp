#include "harness/private_bus.hpp"

#include "support/set_up_failure.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarsel::test {
namespace {

constexpr std::chrono::seconds start_timeout{10};
constexpr std::chrono::seconds shared_connection_timeout{5};

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class file_descriptor {
 public:
  explicit file_descriptor(int fd = -1) : fd_{fd} {}
  ~file_descriptor() { reset(); }
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_daemon(const std::vector<char*>& argv, int address_fd, pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
  if (::fcntl(address_fd, F_SETFD, 0) != 0) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Reads the one line the daemon prints once it listens. Empty if it exits or
// stays silent.
std::string read_address_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[256];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return {};
    line.append(buffer, static_cast<size_t>(count));
  }
  return line;
}

// A shared system-bus connection that is still alive when its daemon goes is
// closed for good, and GLib keeps handing it out after a restart: its
// closed notification waits, holding it, on a main context nobody iterates.
// Right after a call, GLib's own threads may still hold the last reference
// for a moment, so wait for it to go before the daemon does.
void let_shared_connection_go(const std::string& address) {
  const char* system_address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (system_address == nullptr || address != system_address) return;
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (shared == nullptr) return;
  release_and_wait(shared, shared_connection_timeout);  // false when a test holds it
}

void wait_for_exit(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

private_bus::private_bus(std::string socket_path)
    : socket_path_{std::move(socket_path)}, address_{"unix:path=" + socket_path_} {}

private_bus::~private_bus() {
  terminate();
}

void private_bus::start() {
  if (running()) return;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw_errno("pipe2");
  file_descriptor read_end{pipe_fds[0]};
  file_descriptor write_end{pipe_fds[1]};

  std::string daemon = TARSEL_DBUS_DAEMON;
  std::string config = "--config-file=" TARSEL_TEST_BUS_CONFIG;
  std::string address = "--address=" + address_;
  std::string print = "--print-address=" + std::to_string(write_end.get());
  std::string no_fork = "--nofork";
  std::string no_syslog = "--nosyslog";
  const std::vector<char*> argv = {daemon.data(),  config.data(),    address.data(), print.data(),
                                   no_fork.data(), no_syslog.data(), nullptr};

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) throw_errno("fork");
  if (child == 0) exec_daemon(argv, write_end.get(), parent);

  write_end.reset();
  if (read_address_line(read_end.get()).empty()) {
    ::kill(child, SIGKILL);
    wait_for_exit(child);
    throw std::runtime_error("dbus-daemon did not start at " + address_);
  }
  pid_ = child;
}

void private_bus::stop(shared_connection shared) {
  if (!running()) return;
  if (shared == shared_connection::wait_until_gone) let_shared_connection_go(address_);
  terminate();
}

void private_bus::freeze() {
  if (running()) ::kill(pid_, SIGSTOP);
}

void private_bus::thaw() {
  if (running()) ::kill(pid_, SIGCONT);
}

void private_bus::terminate() {
  if (!running()) return;
  // A frozen daemon would take SIGTERM only once it runs again.
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  wait_for_exit(pid_);
  pid_ = -1;
  // The daemon removes its socket when it exits cleanly; make sure of it.
  ::unlink(socket_path_.c_str());
}

namespace {

private_bus* current_bus = nullptr;

bool unreachable_requested() {
  const char* mode = std::getenv("TARSEL_TEST_BUS");
  return mode != nullptr && std::strcmp(mode, "unreachable") == 0;
}

// Must run before anything connects: GLib reads the addresses when it first
// connects, and setenv is not safe once other threads run.
void point_buses_at(const std::string& address) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  ::unsetenv("DBUS_STARTER_ADDRESS");
  ::unsetenv("DBUS_STARTER_BUS_TYPE");
}

std::filesystem::path make_temporary_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarsel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp " + pattern);
  return pattern;
}

class bus_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      directory_ = make_temporary_directory();
      if (unreachable_requested()) {
        point_buses_at("unix:path=" + (*directory_ / "no-such-socket").string());
        return;
      }
      bus_ = std::make_unique<private_bus>((*directory_ / "bus").string());
      point_buses_at(bus_->address());
      bus_->start();
      current_bus = bus_.get();
    } catch (const std::exception& failure) {
      fail_set_up(std::string{"cannot set up the private bus: "} + failure.what());
    }
  }

  void TearDown() override {
    current_bus = nullptr;
    bus_.reset();
    if (directory_) {
      std::error_code ignored;
      std::filesystem::remove_all(*directory_, ignored);
      directory_.reset();
    }
  }

 private:
  std::optional<std::filesystem::path> directory_;
  std::unique_ptr<private_bus> bus_;
};

}  // namespace

bool release_and_wait(gpointer object, std::chrono::milliseconds limit, GMainContext* context) {
  GWeakRef watch;
  g_weak_ref_init(&watch, object);
  g_object_unref(object);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  gpointer alive = nullptr;
  while ((alive = g_weak_ref_get(&watch)) != nullptr) {
    g_object_unref(alive);
    if (std::chrono::steady_clock::now() > deadline) break;
    while (context != nullptr && g_main_context_iteration(context, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  g_weak_ref_clear(&watch);
  return alive == nullptr;
}

private_bus* test_bus() {
  return current_bus;
}

bool bus_unreachable() {
  return unreachable_requested();
}

int run_all_tests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new bus_environment);
  return RUN_ALL_TESTS();
}

}  // namespace tarsel::test
