// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Makes TARSEL_RELIABILITY_CALLS calls (100 unless set) that go round every
// kind the library has: each function on a light the device answers, on a
// light it refuses, on an identifier that never reaches the bus, and the
// device-wide functions. scripts/reliability runs it under valgrind at 100
// and at 10,000 calls: what is still reachable at exit must not grow with the
// number of calls.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "light_calls.hpp"
#include "scripted_device.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;

constexpr int answered_light = 3;
constexpr int refused_light = 9;
constexpr const char* refused_command = "ts_set_sync_day_night";

struct volume_call {
  std::string label;
  std::function<int(GError**)> invoke;
  bool succeeds;
};

void refuse_light(fake_service& services, int number) {
  const std::string path = "/com/nofa/Corvane/led/" + std::to_string(number);
  for (const char* interface :
       {"com.nofa.Corvane.Common", "com.nofa.Corvane.Zoom", "com.nofa.Corvane.Power"})
    services.on(path, interface, "*", reply_corvane_error(2));
  for (const char* member : {"Get", "Set"})
    services.on(path, "org.freedesktop.DBus.Properties", member, reply_corvane_error(6));
}

std::vector<volume_call> mixed_calls() {
  const std::string answered = light_id(answered_light);
  const std::string refused = light_id(refused_light);
  std::vector<volume_call> mix;
  for (const light_call& call : every_light_call()) {
    const bool logic = call.target == service::logic;
    const bool refused_by_logic = std::strcmp(call.name, refused_command) == 0;
    mix.push_back({std::string{call.name} + " " + answered,
                   [&call, answered](GError** e) { return call.invoke(answered.c_str(), e); },
                   !refused_by_logic});
    mix.push_back({std::string{call.name} + " " + refused,
                   [&call, refused](GError** e) { return call.invoke(refused.c_str(), e); },
                   logic && !refused_by_logic});
    mix.push_back({std::string{call.name} + " ledx",
                   [&call](GError** e) { return call.invoke("ledx", e); }, false});
  }
  for (const light_call& call : every_device_call())
    mix.push_back({call.name, [&call](GError** e) { return call.invoke(nullptr, e); }, true});
  mix.push_back({"ts_get_service_capability",
                 [](GError**) { return ts_get_service_capability() != 0 ? 1 : 0; }, true});
  return mix;
}

// Holds the system-bus connection for the test, as a program that makes many
// calls does. Without a holder GLib opens a connection for most calls and
// closes it on its worker thread; on a busy machine some of those closings
// leave a socket source behind on that thread (GLib's, 2.74), which would be
// counted here although the library keeps nothing. At the end the connection
// is closed and let go completely, so that nothing of it is left at exit:
// its closed notification holds it until the context it was made in runs.
class held_connection {
 public:
  held_connection() : context_{g_main_context_new()} {
    g_main_context_push_thread_default(context_);
    connection_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
  }
  ~held_connection() {
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      release_and_wait(connection_, std::chrono::seconds{10}, context_);
    }
    g_main_context_unref(context_);
  }
  held_connection(const held_connection&) = delete;
  held_connection& operator=(const held_connection&) = delete;
  bool held() const { return connection_ != nullptr; }

 private:
  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
};

int call_count() {
  const char* wanted = std::getenv("TARSEL_RELIABILITY_CALLS");
  return wanted != nullptr ? std::atoi(wanted) : 100;
}

TEST(CallVolume, MixedCallsOfEveryKindGiveTheirUsualOutcome) {
  if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  fake_service services{device_names()};
  script_device(services, answered_light + 1);
  refuse_light(services, refused_light);
  services.on("/com/nofa/Tarsel", "com.nofa.Tarsel", "SetLightSynchronizeDayNightMode",
              reply_gerror("tarsel-logic-error-quark", 1, "refused"));

  const held_connection connection;
  ASSERT_TRUE(connection.held());
  const std::vector<volume_call> mix = mixed_calls();
  const int calls = call_count();
  ASSERT_GE(calls, static_cast<int>(mix.size())) << "too few calls to go round once";
  for (int made = 0; made < calls; ++made) {
    const volume_call& next = mix[static_cast<std::size_t>(made) % mix.size()];
    GError* raw_error = nullptr;
    const int result = next.invoke(&raw_error);
    const error_ptr error{raw_error};
    ASSERT_EQ(result, next.succeeds ? 1 : 0) << next.label << ": " << describe(error.get());
    ASSERT_EQ(error == nullptr, next.succeeds) << next.label;
    // The fake's record would otherwise grow with the calls.
    if (made % 100 == 0) services.clear_calls();
  }
  RecordProperty("calls", calls);
}

}  // namespace
