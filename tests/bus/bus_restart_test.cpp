#include <gtest/gtest.h>

#include "harness/fake_service.hpp"
#include "harness/private_bus.hpp"
#include "tarsel.h"

#include <chrono>
#include <memory>
#include <thread>

namespace tarsel::test {
namespace {

std::unique_ptr<fake_service> controller_answering(int intensity) {
  auto fake = std::make_unique<fake_service>();
  fake->on("*", "com.nofa.Corvane.Common", "GetIntensity",
           reply_value(g_variant_new("(i)", intensity)));
  return fake;
}

// A program that makes many calls holds the shared connection, as the
// library's documentation advises. When the bus goes away, GLib would end
// that program and then keep handing out the dead connection.
TEST(bus_restart, CallerHoldingTheConnectionSurvivesARestartAndCallsWorkAgain) {
  private_bus* bus = test_bus();
  ASSERT_NE(bus, nullptr);
  GDBusConnection* held = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(held, nullptr);

  auto controller = controller_answering(5);
  GError* error = nullptr;
  int intensity = 0;
  ASSERT_EQ(ts_get_intensity("led0", &intensity, &error), 1);

  controller.reset();
  bus->stop();
  // Until GLib's worker has seen the bus go, the connection still looks open,
  // and a proxy made on it in that moment meets it closing: GLib then logs a
  // critical of its own. Calls are made once the closing is known.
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
  g_object_unref(held);
  g_clear_error(&error);
}

}  // namespace
}  // namespace tarsel::test
