// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "tarsel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarsel::test {
namespace {

std::unique_ptr<fake_service> controller_answering(int intensity) {
  auto fake = std::make_unique<fake_service>();
  fake->on("*", "com.nofa.Corvane.Common", "GetIntensity",
           reply_value(g_variant_new("(i)", intensity)));
  return fake;
}

// A program that holds the shared connection and has told GLib not to end it
// when the bus goes: the library's calls fail while the bus is away and work
// again on a new connection of the library's once it is back.
TEST(BusRestart, CallerHoldingTheConnectionSurvivesARestartAndCallsWorkAgain) {
  test_run_bus* bus = test_bus();
  ASSERT_NE(bus, nullptr);
  GDBusConnection* held = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(held, nullptr);
  g_dbus_connection_set_exit_on_close(held, FALSE);

  auto controller = controller_answering(5);
  GError* error = nullptr;
  int intensity = 0;
  ASSERT_EQ(ts_get_intensity("led0", &intensity, &error), 1);

  controller.reset();
  bus->stop(test_run_bus::shared_connection::held_by_test);
  // Calls are made once GLib's worker has seen the bus go.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{30};
  while (!g_dbus_connection_is_closed(held) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  EXPECT_TRUE(g_dbus_connection_is_closed(held));
  EXPECT_EQ(ts_get_intensity("led0", &intensity, &error), 0);
  EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY));
  g_clear_error(&error);

  bus->start();
  controller = controller_answering(7);
  EXPECT_EQ(ts_get_intensity("led0", &intensity, &error), 1) << (error ? error->message : "");
  EXPECT_EQ(intensity, 7);
  EXPECT_TRUE(g_dbus_connection_is_closed(held));
  g_clear_error(&error);
  // Its closed notification waits on this thread's context and holds it:
  // run it, or the dead connection stays the process's shared one.
  EXPECT_TRUE(release_and_wait(held, std::chrono::seconds{5}, g_main_context_default()));
}

std::string light_path_of(const std::string& number_part) {
  return "/com/nofa/Corvane/led/" + number_part;
}

// Runs this thread's default main context, which is the program's, until
// `done` holds or `limit` has passed.
bool run_default_context_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return done();
}

void wait_for_calls(const fake_service& fake, std::size_t count) {
  run_default_context_until([&] { return fake.calls().size() >= count; }, std::chrono::seconds{10});
  ASSERT_GE(fake.calls().size(), count);
}

// Two calls overlap on the library's connection, and the bus goes after the
// first has returned, while the second still waits: the second fails, and
// calls work again once the bus is back.
TEST(BusRestart, OverlappingCallsOnOneConnectionSurviveTheBusGoing) {
  test_run_bus* bus = test_bus();
  ASSERT_NE(bus, nullptr);
  auto controller = std::make_unique<fake_service>();
  controller->on(
      light_path_of("0"), "com.nofa.Corvane.Common", "GetIntensity",
      reply_delayed(std::chrono::milliseconds{300}, reply_value(g_variant_new("(i)", 5))));
  controller->on(light_path_of("1"), "com.nofa.Corvane.Common", "GetIntensity", no_reply());
  int results[2] = {-1, -1};
  auto call_light = [&](int index) {
    return std::thread{[&, index] {
      int value = 0;
      results[index] = ts_get_intensity(index == 0 ? "led0" : "led1", &value, nullptr);
    }};
  };
  std::thread first = call_light(0);
  wait_for_calls(*controller, 1);
  std::thread second = call_light(1);
  wait_for_calls(*controller, 2);
  first.join();
  EXPECT_EQ(results[0], 1);

  // The fake stays until the bus goes: the bus would answer for it otherwise.
  bus->stop(test_run_bus::shared_connection::held_by_test);
  second.join();
  controller.reset();
  EXPECT_EQ(results[1], 0);

  bus->start();
  controller = controller_answering(9);
  int intensity = 0;
  EXPECT_EQ(ts_get_intensity("led0", &intensity, nullptr), 1);
  EXPECT_EQ(intensity, 9);
}

}  // namespace
}  // namespace tarsel::test
