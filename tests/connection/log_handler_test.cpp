// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Blocking calls where they cannot complete: in a log handler called for
// GLib's own debug lines, which GDBus writes while the library's connection
// is set up, on the thread that sets it up ("Using cross-namespace EXTERNAL
// authentication"); and on GDBus's worker thread, which reads every reply.
// The handler runs in a probe of its own (connection_probe.cpp), with
// G_MESSAGES_DEBUG=all so that the lines come.
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "program_run.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using std::chrono::steady_clock;
using tarsel::internal::connection_ptr;

class LogHandlerForEveryLine : public ScriptedDeviceTest {};

// A blocking call where it cannot complete (on GDBus's worker, inside the
// set-up it would wait for) fails at once with the proxy error and writes
// no line, which GLib would take as fatal inside a handler; the program's
// own call is not held up. Asynchronous calls from the handler all end.
TEST_F(LogHandlerForEveryLine, NeitherStallsNorAbortsBlockingOrAsynchronous) {
  const struct {
    const char* form;
    std::vector<std::string> expected;
  } cases[] = {
      {"log-handler-blocking",
       {"first call 1 0", "lines of GLib's handled: some", "handler calls that waited: 0",
        "handler calls refused with 2: some"}},
      {"log-handler-async",
       {"first call 1 0", "lines of GLib's handled: some",
        "handler calls that never ended: 0, failed: 0"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.form);
    const program_run probe = run_program(probe_command(TARSEL_CONNECTION_PROBE, {each.form}),
                                          {"G_MESSAGES_DEBUG=all"}, 90);
    EXPECT_EQ(probe.status, 0) << probe.output << probe.errors;
    EXPECT_EQ(lines_of(probe.output), each.expected) << probe.errors;
  }
}

// What a blocking call made by a filter of GDBus's did.
struct filter_call {
  std::atomic<bool> made{false};
  int result = -1;
  int code = -1;
  steady_clock::duration took{};
};

GDBusMessage* call_the_library_once(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                    gpointer data) {
  auto* call = static_cast<filter_call*>(data);
  if (!incoming || call->made) return message;
  GError* error = nullptr;
  int value = 0;
  const auto began = steady_clock::now();
  call->result = ts_get_intensity("led1", &value, &error);
  call->took = steady_clock::now() - began;
  call->code = error != nullptr && error->domain == TARSEL_ERROR ? error->code : 0;
  g_clear_error(&error);
  call->made = true;
  return message;
}

// A filter runs on GDBus's worker thread, which would have to read the
// call's reply: the call fails at once, with the proxy error and no line,
// even with the library's connection made.
TEST_F(LogHandlerForEveryLine, BlockingCallOnGDBusWorkerFailsAtOnceWithoutALine) {
  int value = 0;
  ASSERT_EQ(ts_get_intensity("led1", &value, nullptr), 1);
  GError* raw_error = nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  const connection_ptr program{g_dbus_connection_new_for_address_sync(
      test_bus()->address().c_str(), flags, nullptr, nullptr, &raw_error)};
  const error_ptr error{raw_error};
  ASSERT_TRUE(program) << describe(error.get());
  const log_capture diagnostics;
  filter_call call;
  // Published to GDBus's worker by this store: GLib's own locks are not
  // ones ThreadSanitizer sees.
  call.made.store(false);
  const guint filter =
      g_dbus_connection_add_filter(program.get(), call_the_library_once, &call, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      program.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_dbus_connection_remove_filter(program.get(), filter);
  ASSERT_TRUE(call.made);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.code, TARSEL_ERROR_PROXY);
  EXPECT_LT(call.took, std::chrono::seconds{10});
  EXPECT_TRUE(diagnostics.lines().empty()) << diagnostics.lines().front();
  g_dbus_connection_close_sync(program.get(), nullptr, nullptr);
}

}  // namespace
