// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The program's own connection beside library calls that wait out their
// time-out (a short one of the program's choice): the bus daemon stopped with
// SIGSTOP, and a service that never answers more calls than the bus keeps
// replies pending for. Each
// suite runs in a process of its own, with a bus of its own, side by side
// with the others (side_by_side_main.cpp).
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using tarsel::internal::connection_ptr;

constexpr int short_timeout_ms = 2000;

// The program holds the shared connection with its own choice of
// exit-on-close; one library call, alone, meets the frozen bus while making
// its connection. It writes the line of the set-up's bound (no other call's
// line can stand in for it), and the program's connection is as it was.
// The line names the time-out in force, in seconds when whole.
void expect_program_connection_kept_through_a_stalled_call(gboolean exit_on_close, int timeout_ms,
                                                           const char* named) {
  ASSERT_NE(test_bus(), nullptr);
  ts_set_call_timeout_ms(timeout_ms);
  GDBusConnection* program = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(program, nullptr);
  g_dbus_connection_set_exit_on_close(program, exit_on_close);
  {
    fake_service services{device_names()};
    script_device(services, 4);
    test_bus()->freeze();
    const log_capture diagnostics;
    GError* raw_error = nullptr;
    int intensity = 0;
    const int result = ts_get_intensity("led1", &intensity, &raw_error);
    const error_ptr error{raw_error};
    test_bus()->thaw();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
        << describe(error.get());
    EXPECT_EQ(diagnostics.lines(),
              std::vector<std::string>{std::string{"Failed to create proxy object (no answer from "
                                                   "the system bus within "} +
                                       named + ")"});

    EXPECT_EQ(g_dbus_connection_get_exit_on_close(program), exit_on_close);
    EXPECT_FALSE(g_dbus_connection_is_closed(program));
    const connection_ptr again{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)};
    EXPECT_EQ(again.get(), program);
    expect_every_call_succeeds("once the bus goes on");
  }
  // The bus goes at the end of the run, which must not end the process.
  g_dbus_connection_set_exit_on_close(program, FALSE);
  EXPECT_TRUE(release_and_wait(program, 5s, g_main_context_default()));
}

TEST(ProgramsConnectionThroughAStalledSetUpExitOnClose, KeepsItsSettingAndTheCallNamesTheBound) {
  expect_program_connection_kept_through_a_stalled_call(TRUE, short_timeout_ms, "2 s");
}

TEST(ProgramsConnectionThroughAStalledSetUpNoExitOnClose, KeepsItsSettingAndTheCallNamesTheBound) {
  expect_program_connection_kept_through_a_stalled_call(FALSE, 2500, "2500 ms");
}

// The program asks GLib for the shared connection while a library call waits
// for the frozen bus, and keeps waiting after the library has given up: the
// library's deadline is not the program's, so the connection comes once the
// bus goes on.
TEST(ProgramsConnectionNotBoundByTheLibrarysSetUp,
     ItsConnectStartedDuringAStalledCallComesWhenTheBusGoesOn) {
  ASSERT_NE(test_bus(), nullptr);
  // Long enough for the program's connect to begin while the library's waits.
  ts_set_call_timeout_ms(4000);
  fake_service services{device_names()};
  script_device(services, 4);
  test_bus()->freeze();
  int result = -1;
  error_ptr library_error;
  std::thread library{[&] {
    GError* raw_error = nullptr;
    int intensity = 0;
    result = ts_get_intensity("led1", &intensity, &raw_error);
    library_error.reset(raw_error);
  }};
  // Gives the library's call time to begin connecting first.
  std::this_thread::sleep_for(1s);
  GDBusConnection* program = nullptr;
  error_ptr program_error;
  std::atomic<bool> program_done{false};
  std::thread program_thread{[&] {
    GError* raw_error = nullptr;
    program = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw_error);
    program_error.reset(raw_error);
    program_done = true;
  }};
  library.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(g_error_matches(library_error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
      << describe(library_error.get());
  EXPECT_FALSE(program_done) << "g_bus_get_sync ended while the bus was frozen";
  test_bus()->thaw();

  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!program_done && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  if (!program_done) {
    ADD_FAILURE() << "g_bus_get_sync still waits 60 s after the bus went on";
    program_thread.detach();
    return;
  }
  program_thread.join();
  ASSERT_NE(program, nullptr) << describe(program_error.get());
  EXPECT_TRUE(g_dbus_connection_get_exit_on_close(program)) << "GLib's default";
  g_dbus_connection_set_exit_on_close(program, FALSE);
  expect_every_call_succeeds("once the bus goes on");
  EXPECT_TRUE(release_and_wait(program, 5s, g_main_context_default()));
}

// ---- More calls than the bus keeps replies pending for --------------------------

// The system bus's default (max_replies_per_connection): beyond it the bus
// refuses a connection's calls with LimitsExceeded, and a call keeps its
// place until the bus sees its reply, the caller's time-out regardless.
constexpr int bus_reply_limit = 128;

// Sends bus_reply_limit + 1 calls that `path` never answers from a
// connection of the test's own, and returns the error name of the one the
// bus refused at once ("" if it refused none within 10 s): the test bus
// must have the system bus's limit.
std::string error_beyond_the_reply_limit(const char* path) {
  struct state {
    std::atomic<int> refused{0};
    std::string name;
    std::mutex mutex;
  };
  auto on_reply = [](GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
    if (reply != nullptr) g_variant_unref(reply);
    const error_ptr error{raw_error};
    if (!error || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CLOSED)) return;
    auto* seen = static_cast<state*>(data);
    const text_ptr name{g_dbus_error_get_remote_error(error.get())};
    const std::lock_guard lock{seen->mutex};
    seen->name = name ? name.get() : error->message;
    ++seen->refused;
  };
  // Static: the connection's callbacks may come up to its closing.
  static state seen;
  GError* raw_error = nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  tarsel::internal::main_context_ptr context{g_main_context_new()};
  g_main_context_push_thread_default(context.get());
  connection_ptr connection{g_dbus_connection_new_for_address_sync(
      test_bus()->address().c_str(), flags, nullptr, nullptr, &raw_error)};
  const error_ptr connect_error{raw_error};
  if (connection) {
    for (int i = 0; i <= bus_reply_limit; ++i)
      g_dbus_connection_call(connection.get(), "com.nofa.Corvane", path, "com.nofa.Corvane.Common",
                             "GetIntensity", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             on_reply, &seen);
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (seen.refused == 0 && std::chrono::steady_clock::now() < give_up) {
      while (g_main_context_iteration(context.get(), FALSE)) {
      }
      std::this_thread::sleep_for(1ms);
    }
    // The bus forgets a closed connection's pending replies.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
  }
  g_main_context_pop_thread_default(context.get());
  const std::lock_guard lock{seen.mutex};
  return seen.refused == 1 ? seen.name : "";
}

// A connection kept for the process's life must not be poisoned by calls that
// were never answered: once they have timed out, calls to a service that
// answers work again. The program holds the shared connection, as one that
// makes many calls does.
TEST(ConnectionReplacedAfterUnansweredCalls,
     CallsBeyondTheBusLimitThatGoUnansweredLeaveLaterCallsWorking) {
  ASSERT_NE(test_bus(), nullptr);
  GDBusConnection* program = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(program, nullptr);
  g_dbus_connection_set_exit_on_close(program, FALSE);
  ts_set_call_timeout_ms(short_timeout_ms);
  fake_service services{device_names()};
  script_device(services, 4);
  services.on("/com/nofa/Corvane/led/1", "com.nofa.Corvane.Common", "GetIntensity", no_reply());
  ASSERT_EQ(error_beyond_the_reply_limit("/com/nofa/Corvane/led/1"),
            "org.freedesktop.DBus.Error.LimitsExceeded");

  constexpr int unanswered = bus_reply_limit + 2;
  std::vector<int> results(unanswered, -1);
  std::vector<std::thread> callers;
  for (int i = 0; i < unanswered; ++i)
    callers.emplace_back([&results, i] {
      int intensity = 0;
      results[static_cast<std::size_t>(i)] = ts_get_intensity("led1", &intensity, nullptr);
    });
  for (std::thread& caller : callers) caller.join();
  for (int result : results) EXPECT_EQ(result, 0);

  expect_every_call_succeeds("after the unanswered calls");
  EXPECT_TRUE(release_and_wait(program, 5s, g_main_context_default()));
}

}  // namespace
