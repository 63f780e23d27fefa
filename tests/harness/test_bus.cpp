// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/test_bus.hpp"

#include "common/glib_handles.hpp"
#include "support/set_up_failure.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace tarsel::test {
namespace {

constexpr std::chrono::seconds shared_connection_timeout{5};

[[noreturn]] void throw_error(GError* raw) {
  const internal::error_ptr error{raw};
  throw std::runtime_error(error ? error->message : "unknown error");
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

}  // namespace

test_run_bus::test_run_bus() {
  GError* error = nullptr;
  bus_ = bus::private_bus::create("tarsel-test", &error);
  if (!bus_) throw_error(error);
}

test_run_bus::~test_run_bus() = default;

void test_run_bus::start() {
  GError* error = nullptr;
  if (!bus_->start(&error)) throw_error(error);
}

void test_run_bus::stop(shared_connection shared) {
  if (!running()) return;
  if (shared == shared_connection::wait_until_gone) let_shared_connection_go(address());
  bus_->stop();
}

void test_run_bus::crash(shared_connection shared) {
  if (!running()) return;
  if (shared == shared_connection::wait_until_gone) let_shared_connection_go(address());
  bus_->crash();
}

namespace {

test_run_bus* current_bus = nullptr;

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
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}

class bus_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      if (unreachable_requested()) {
        directory_ = make_temporary_directory();
        point_buses_at("unix:path=" + (*directory_ / "no-such-socket").string());
        return;
      }
      bus_ = std::make_unique<test_run_bus>();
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
  std::unique_ptr<test_run_bus> bus_;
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

test_run_bus* test_bus() {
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
