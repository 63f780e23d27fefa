// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's connection to the system bus beside the program's own: the
// program's shared connection stays as the program set it, a log handler
// may use the bus and the library, and a service the bus fails to start is
// reported.
#include "harness/async_wait.hpp"
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" guint set_diagnostic_handler(GLogFunc handler, gpointer data);

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using tarsel::internal::connection_ptr;

constexpr const char* common = "com.nofa.Corvane.Common";

class LibraryConnection : public ScriptedDeviceTest {};

// A program that relies on GLib's default ends when the bus goes; one that
// turned it off survives. Either way the choice is the program's, and its
// connection is the one it had.
TEST_F(LibraryConnection, ProgramsSharedConnectionKeepsItsExitOnCloseAndIdentity) {
  GDBusConnection* program = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(g_dbus_connection_get_exit_on_close(program)) << "GLib's default";
  for (const gboolean exit_on_close : {gboolean{TRUE}, gboolean{FALSE}}) {
    SCOPED_TRACE(exit_on_close ? "exit on close" : "no exit on close");
    g_dbus_connection_set_exit_on_close(program, exit_on_close);
    expect_every_call_succeeds("beside the program's connection");
    EXPECT_EQ(g_dbus_connection_get_exit_on_close(program), exit_on_close);
    EXPECT_FALSE(g_dbus_connection_is_closed(program));
    const connection_ptr again{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)};
    EXPECT_EQ(again.get(), program);
  }
  // The bus goes at the end of the run, which must not end the process.
  g_dbus_connection_set_exit_on_close(program, FALSE);
  EXPECT_TRUE(release_and_wait(program, 5s, g_main_context_default()));
}

// Runs this thread's default main context, the program's, until `done` holds
// or `limit` has passed.
bool run_default_context_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// What a handler for the library's diagnostic lines did when called.
struct handler_record {
  GDBusConnection* program = nullptr;
  std::vector<std::string> lines;
  std::atomic<bool> async_answered{false};
  int succeeding_result = -1;
  int succeeding_value = 0;
  int failing_result = -1;
  int failing_code = -1;
};

void on_async_reply(GObject* source, GAsyncResult* result, gpointer data) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  static_cast<handler_record*>(data)->async_answered = reply != nullptr;
}

// For the first line only: async work on the program's connection, a library
// call that succeeds and one that writes a line of its own.
void handle_line(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  auto* record = static_cast<handler_record*>(data);
  record->lines.emplace_back(message);
  if (record->lines.size() > 1) return;
  g_dbus_connection_call(record->program, "com.nofa.Corvane", "/com/nofa/Corvane/led/2", common,
                         "GetIntensity", nullptr, G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, on_async_reply, record);
  record->succeeding_result = ts_get_intensity("led2", &record->succeeding_value, nullptr);
  GError* error = nullptr;
  int ignored = 0;
  record->failing_result = ts_get_intensity("led 8", &ignored, &error);
  if (error != nullptr && error->domain == TARSEL_ERROR) record->failing_code = error->code;
  g_clear_error(&error);
}

// GLib aborts on a message logged from inside a log handler, and async work
// binds to the thread-default context in force when it starts.
TEST_F(LibraryConnection, LogHandlerMayUseTheProgramsConnectionAndTheLibrary) {
  handler_record record;
  record.program = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(record.program, nullptr);
  g_dbus_connection_set_exit_on_close(record.program, FALSE);
  int intensity = 0;
  // The library's connection exists: a call from the handler makes none.
  ASSERT_EQ(ts_get_intensity("led1", &intensity, nullptr), 1);

  const guint handler = set_diagnostic_handler(handle_line, &record);
  GError* raw_error = nullptr;
  const int result = ts_get_intensity("led 7", &intensity, &raw_error);
  g_log_remove_handler(nullptr, handler);
  const error_ptr error{raw_error};

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
      << describe(error.get());
  // The inner call's own line is dropped.
  EXPECT_EQ(record.lines,
            std::vector<std::string>{
                "Failed to create proxy object (invalid object path '/com/nofa/Corvane/led/ 7')"});
  EXPECT_EQ(record.succeeding_result, 1);
  EXPECT_EQ(record.succeeding_value, light_answers{2}.intensity());
  EXPECT_EQ(record.failing_result, 0);
  EXPECT_EQ(record.failing_code, TARSEL_ERROR_PROXY);
  EXPECT_TRUE(run_default_context_until([&] { return record.async_answered.load(); }, 10s))
      << "the async call's reply never reached the program's context";
  EXPECT_TRUE(release_and_wait(record.program, 5s, g_main_context_default()));
}

// Service files for both services whose program never owns the name (it
// exits at once, or outlasts the bus's start time-out, which is then set);
// gone again with the object. The bus rereads its folder and its
// configuration on ReloadConfig.
class failing_service_files {
 public:
  failing_service_files(const char* program_name, const char* arguments, int start_timeout_ms) {
    const text_ptr program{g_find_program_in_path(program_name)};
    for (const char* name : names) {
      const std::string path = file_of(name);
      const std::string text = std::string{"[D-BUS Service]\nName="} + name +
                               "\nExec=" + program.get() + " " + arguments + "\n";
      if (!g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr))
        ADD_FAILURE() << "cannot write " << path;
    }
    if (start_timeout_ms > 0) write_start_timeout(start_timeout_ms);
    reload();
  }
  ~failing_service_files() {
    for (const char* name : names) g_remove(file_of(name).c_str());
    g_remove(test_bus()->local_config_file().c_str());
    reload();
  }
  failing_service_files(const failing_service_files&) = delete;
  failing_service_files& operator=(const failing_service_files&) = delete;

  // The bus's own words when it cannot start `name`, as a client of its own
  // asking for the start gets them.
  static std::string bus_message(const char* name) {
    GVariant* reply = call_bus("StartServiceByName", g_variant_new("(su)", name, 0u));
    if (reply != nullptr) g_variant_unref(reply);
    return last_error_;
  }

  static constexpr const char* names[] = {"com.nofa.Corvane", "com.nofa.Tarsel"};

 private:
  static void write_start_timeout(int milliseconds) {
    const std::string path = test_bus()->local_config_file();
    const std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><limit name=\"service_start_timeout\">" +
        std::to_string(milliseconds) + "</limit></busconfig>\n";
    if (!g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr))
      ADD_FAILURE() << "cannot write " << path;
  }

  static std::string file_of(const char* name) {
    return test_bus()->service_folder() + "/" + name + ".service";
  }

  static void reload() {
    GVariant* reply = call_bus("ReloadConfig", nullptr);
    if (reply == nullptr)
      ADD_FAILURE() << "ReloadConfig: " << last_error_;
    else
      g_variant_unref(reply);
  }

  static GVariant* call_bus(const char* member, GVariant* arguments) {
    GError* raw_error = nullptr;
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    const connection_ptr connection{g_dbus_connection_new_for_address_sync(
        test_bus()->address().c_str(), flags, nullptr, nullptr, &raw_error)};
    GVariant* reply = nullptr;
    if (connection)
      reply = g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          member, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error);
    const error_ptr error{raw_error};
    if (error) g_dbus_error_strip_remote_error(error.get());
    last_error_ = error ? error->message : "";
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return reply;
  }

  static inline std::string last_error_;
};

// The bus tries to start a service nobody owns and fails, because its
// program exits (the Spawn errors) or does not own the name in time
// (TimedOut): the caller gets the proxy error and the bus's reason, for
// either service, blocking and asynchronous.
TEST_F(LibraryConnection, ServiceTheBusCannotStartGivesTheProxyErrorAndTheBusReason) {
  services_.reset();
  struct activation_case {
    const char* service;
    const char* form;
    int (*call)(GError**);
  };
  const activation_case cases[] = {
      {"com.nofa.Corvane", "blocking",
       [](GError** e) {
         int value = 0;
         return ts_get_intensity("led1", &value, e);
       }},
      {"com.nofa.Corvane", "asynchronous",
       [](GError** e) {
         int value = 0;
         return via_async<ts_get_intensity_async, ts_get_intensity_finish>("led1", &value, e);
       }},
      {"com.nofa.Tarsel", "blocking",
       [](GError** e) { return ts_activate_light("led1", TRUE, e); }},
      {"com.nofa.Tarsel", "asynchronous",
       [](GError** e) {
         return via_async<ts_activate_light_async, ts_activate_light_finish>("led1", TRUE, e);
       }},
  };
  const struct {
    const char* program;
    const char* arguments;
    int start_timeout_ms;
    const char* bus_reason;  // a word of the bus's message
  } programs[] = {
      {"false", "", 0, "exited"},
      {"sleep", "30", 300, "timed out"},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.program);
    const failing_service_files files{program.program, program.arguments, program.start_timeout_ms};
    for (const activation_case& each : cases) {
      SCOPED_TRACE(std::string{each.service} + " " + each.form);
      const std::string reason = failing_service_files::bus_message(each.service);
      ASSERT_NE(reason.find(program.bus_reason), std::string::npos) << reason;
      const log_capture diagnostics;
      GError* raw_error = nullptr;
      EXPECT_EQ(each.call(&raw_error), 0);
      const error_ptr error{raw_error};
      EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
          << describe(error.get());
      const std::vector<std::string> lines = diagnostics.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "Failed to create proxy object (" + reason + ")");
    }
  }
}

}  // namespace
