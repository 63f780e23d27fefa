// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How long a call may take, whatever the bus and the services do: within its
// set-up's time-out and one time-out per bus call it makes. Each suite runs in
// a process of its own, all at once (side_by_side_main.cpp), since each waits
// for time-outs with the process's connections in a state of its own; within
// a suite the calls that wait run on threads at once. A short time-out of the
// program's choice keeps them short; one case of each bound keeps the
// default.
#include "harness/async_wait.hpp"
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/signal_flood.hpp"
#include "harness/test_bus.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr const char* common = "com.nofa.Corvane.Common";

// The bus's default timeout, which bounds a call's set-up as well as each of
// its bus calls unless the program chooses another, and the short one the
// tests choose. A call that fails on one must have waited for it, and not for
// much longer: the slack is for the slow sanitizer and valgrind runs.
constexpr std::chrono::milliseconds default_timeout = 25s;
constexpr std::chrono::milliseconds short_timeout = 2s;
constexpr auto slack = 10s;

void choose_timeout(std::chrono::milliseconds timeout) {
  ts_set_call_timeout_ms(static_cast<int>(timeout.count()));
}

struct named_call {
  std::string name;
  std::function<int(GError**)> invoke;
  int bus_calls = 1;  // how many the function makes at most, one after another
};

struct timed_outcome {
  int result = -1;
  error_ptr error;
  steady_clock::duration took{};
  steady_clock::duration returned_after{};  // since the first call began
};

// Runs each call on a thread of its own, all at once.
std::vector<timed_outcome> call_at_once(const std::vector<named_call>& calls) {
  std::vector<timed_outcome> outcomes(calls.size());
  std::vector<std::thread> threads;
  const auto first_began = steady_clock::now();
  for (std::size_t i = 0; i < calls.size(); ++i)
    threads.emplace_back([&calls, &outcomes, i, first_began] {
      const auto began = steady_clock::now();
      GError* error = nullptr;
      outcomes[i].result = calls[i].invoke(&error);
      outcomes[i].error.reset(error);
      const auto returned = steady_clock::now();
      outcomes[i].took = returned - began;
      outcomes[i].returned_after = returned - first_began;
    });
  for (std::thread& thread : threads) thread.join();
  return outcomes;
}

double seconds(steady_clock::duration took) {
  return std::chrono::duration<double>(took).count();
}

// The call gave up no later than `timeouts` time-outs after it began, and
// not before one had run out: its own, or that of a call it waited for
// (calls started a little later wait for the connection that the first one
// is setting up).
void expect_timed_out_within(const timed_outcome& outcome, std::chrono::milliseconds timeout,
                             int timeouts = 1) {
  EXPECT_GE(outcome.returned_after, timeout - 1s) << seconds(outcome.returned_after) << " s";
  EXPECT_LT(outcome.took, timeouts * timeout + slack)
      << seconds(outcome.took) << " s, bound " << timeouts << " x " << seconds(timeout) << " s";
}

// Every exported function that talks to a service, blocking and
// asynchronous (each asynchronous one on a main context of its own), the
// capability probe counted as succeeding when it finds every feature, as it
// does when it reaches nothing.
std::vector<named_call> every_service_call() {
  std::vector<named_call> calls;
  for (const auto& family : {every_light_call(), every_device_call(), every_async_light_call(),
                             every_async_device_call()})
    for (const light_call& each : family)
      calls.push_back({each.name, [&each](GError** e) { return each.invoke("led3", e); },
                       std::string{each.name}.starts_with("ts_get_number_of_lights") ? 2 : 1});
  // The probe's seven go one after another, its asynchronous form's at once.
  calls.push_back({"ts_get_service_capability",
                   [](GError**) { return ts_get_service_capability() == 0x7f; }, 7});
  calls.push_back(
      {"ts_get_service_capability_async",
       [](GError** e) {
         return via_async<ts_get_service_capability_async, ts_get_service_capability_finish>(e) ==
                0x7f;
       },
       1});
  return calls;
}

// Every call at once fails as a proxy that cannot be created, after waiting
// for the set-up's bound (the time-out in force) and no longer.
void expect_every_call_refused_within_the_bound(std::chrono::milliseconds timeout) {
  const log_capture diagnostics;
  const std::vector<named_call> calls = every_service_call();
  const std::vector<timed_outcome> outcomes = call_at_once(calls);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    expect_timed_out_within(outcomes[i], timeout);
    if (calls[i].name.starts_with("ts_get_service_capability")) {
      EXPECT_EQ(outcomes[i].result, 1);
      continue;
    }
    EXPECT_EQ(outcomes[i].result, 0);
    EXPECT_TRUE(g_error_matches(outcomes[i].error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
        << describe(outcomes[i].error.get());
  }
  bool timeout_named = false;
  for (const std::string& line : diagnostics.lines()) {
    EXPECT_TRUE(line.starts_with("Failed to create proxy object (") ||
                line.starts_with("Failed to get LED info ("))
        << line;
    timeout_named = timeout_named || line.find("within " + std::to_string(timeout.count() / 1000) +
                                               " s") != std::string::npos;
  }
  EXPECT_TRUE(timeout_named);
}

void expect_every_call_succeeds() {
  for (const named_call& call : every_service_call()) {
    GError* raw_error = nullptr;
    const int result = call.invoke(&raw_error);
    const error_ptr error{raw_error};
    EXPECT_EQ(result, 1) << call.name << ": " << describe(error.get());
  }
}

// ---- A socket that accepts connections and never speaks -------------------

class mute_socket {
 public:
  explicit mute_socket(const std::filesystem::path& path) : path_{path} {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener_ < 0 || path.string().size() >= sizeof address.sun_path)
      throw std::runtime_error("no socket for " + path.string());
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen at " + path.string());
    acceptor_ = std::thread{[this] { accept_all(); }};
  }
  ~mute_socket() {
    stopping_ = true;
    acceptor_.join();
    for (int fd : accepted_) ::close(fd);
    ::close(listener_);
    std::filesystem::remove(path_);
  }
  mute_socket(const mute_socket&) = delete;
  mute_socket& operator=(const mute_socket&) = delete;

  std::string address() const { return "unix:path=" + path_.string(); }

  // Connections accepted so far; true once each of them has been closed by
  // its client, which reads nothing, only waits in vain.
  std::size_t accepted() {
    const std::lock_guard lock{mutex_};
    return accepted_.size();
  }
  bool every_connection_closed_by_its_client(std::chrono::milliseconds limit) {
    const auto give_up = steady_clock::now() + limit;
    const std::lock_guard lock{mutex_};
    for (int fd : accepted_)
      if (!closed_by_client(fd, give_up)) return false;
    return true;
  }

 private:
  void accept_all() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const std::lock_guard lock{mutex_};
      accepted_.push_back(fd);
    }
  }

  static bool closed_by_client(int fd, steady_clock::time_point give_up) {
    char buffer[256];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - steady_clock::now());
      pollfd waiting{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
        return false;
      const ssize_t count = ::read(fd, buffer, sizeof buffer);  // the client's greeting
      if (count == 0) return true;
      if (count < 0) return false;
    }
  }

  std::filesystem::path path_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> accepted_;
  std::thread acceptor_;
};

class SetUpBoundOnAMuteSocket : public ::testing::Test {
 protected:
  // Runs before any thread of GLib's exists: GLib reads the address when it
  // first connects, and setenv is not safe once other threads run.
  static void SetUpTestSuite() {
    ASSERT_TRUE(bus_unreachable()) << "run with TARSEL_TEST_BUS=unreachable";
    // A folder of its own: one named after the process could be a leftover
    // of a killed run whose process had the same number, socket and all.
    GError* failure = nullptr;
    char* made = g_dir_make_tmp("tarsel-mute-XXXXXX", &failure);
    ASSERT_NE(made, nullptr) << failure->message;
    directory_ = new std::filesystem::path{made};
    g_free(made);
    socket_ = new mute_socket{*directory_ / "bus"};
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", socket_->address().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete socket_;
    std::filesystem::remove_all(*directory_);
    delete directory_;
  }

  static inline std::filesystem::path* directory_ = nullptr;
  static inline mute_socket* socket_ = nullptr;
};

TEST_F(SetUpBoundOnAMuteSocket, EveryCallIsRefusedWithinOneTimeoutAndItsSocketIsClosed) {
  choose_timeout(short_timeout);
  expect_every_call_refused_within_the_bound(short_timeout);
  EXPECT_GE(socket_->accepted(), 1u);
  EXPECT_TRUE(socket_->every_connection_closed_by_its_client(5s));
}

// The one case of the set-up's bound at the bus's default (a program that
// never chose a time-out).
TEST_F(SetUpBoundOnAMuteSocket, AtTheDefaultTimeOutACallIsRefusedAfter25Seconds) {
  choose_timeout(default_timeout);
  const log_capture diagnostics;
  const std::vector<timed_outcome> outcomes =
      call_at_once({{"ts_get_intensity", [](GError** e) {
                       int value = 0;
                       return ts_get_intensity("led3", &value, e);
                     }}});
  EXPECT_EQ(outcomes[0].result, 0);
  EXPECT_TRUE(g_error_matches(outcomes[0].error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
      << describe(outcomes[0].error.get());
  expect_timed_out_within(outcomes[0], default_timeout);
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{
                "Failed to create proxy object (no answer from the system bus within 25 s)"});
}

// ---- A bus daemon stopped with SIGSTOP and let go on --------------------------

// Nothing holds the shared connection when the daemon stops, so the calls
// meet it while connecting: the daemon's socket takes the connection and
// nobody answers its authentication.
TEST(SetUpBoundOnAFrozenBus, CallsDuringTheStopAreRefusedWithinOneTimeoutAndWorkOnceItGoesOn) {
  ASSERT_NE(test_bus(), nullptr);
  std::optional<fake_service> services;
  services.emplace(device_names());
  script_device(*services, 4);
  choose_timeout(short_timeout);
  test_bus()->freeze();
  expect_every_call_refused_within_the_bound(short_timeout);
  test_bus()->thaw();
  expect_every_call_succeeds();
}

// The connection is made, then the daemon stops: every call is sent and
// never answered, and each function ends within one time-out per bus call
// it makes, plus one for a set-up (its connection may be replaced after 64
// unanswered calls). More calls than the 64 places wait for one within
// their own time-outs. The probe's seven blocking calls go one after
// another; its asynchronous form's at once.
TEST(ReplyBoundOnAFrozenBus, EveryFunctionEndsWithinOneTimeOutPerBusCallAndWorksOnceItGoesOn) {
  ASSERT_NE(test_bus(), nullptr);
  fake_service services{device_names()};
  script_device(services, 4);
  choose_timeout(short_timeout);
  expect_every_call_succeeds();
  test_bus()->freeze();
  const std::vector<named_call> calls = every_service_call();
  const std::vector<timed_outcome> outcomes = call_at_once(calls);
  test_bus()->thaw();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    expect_timed_out_within(outcomes[i], short_timeout, calls[i].bus_calls + 1);
    if (!calls[i].name.starts_with("ts_get_service_capability")) {
      EXPECT_EQ(outcomes[i].result, 0);
    }
  }
  expect_every_call_succeeds();
}

// Alone on the connection (fewer than 64 unanswered calls, so it is not
// replaced), the blocking probe's seven calls each wait out their time-out,
// one after another, and its asynchronous form's wait at once.
TEST(ReplyBoundOnAFrozenBus, EachBusCallOfAFunctionWaitsOneTimeOut) {
  ASSERT_NE(test_bus(), nullptr);
  fake_service services{device_names()};
  script_device(services, 4);
  choose_timeout(short_timeout);
  ASSERT_EQ(ts_get_service_capability(), 0x7f);
  test_bus()->freeze();
  std::vector<named_call> calls;
  for (named_call& each : every_service_call())
    if (each.name.starts_with("ts_get_service_capability")) calls.push_back(std::move(each));
  const std::vector<timed_outcome> outcomes = call_at_once(calls);
  test_bus()->thaw();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_GE(outcomes[0].took, 7 * short_timeout - 1s) << seconds(outcomes[0].took) << " s";
  expect_timed_out_within(outcomes[0], short_timeout, 8);
  expect_timed_out_within(outcomes[1], short_timeout, 2);
}

// ---- A service that answers late or never -------------------------------------

// Nothing is asked of the service before the call (no GetAll that could
// wait a timeout of its own), so a call the service never answers waits one
// timeout, not two; and the timeout is the default one, not a shorter one:
// the one case of a bus call's bound at the default.
TEST(ReplyBoundOfAnUnansweredCall, EachCallWaitsOneTimeoutForItsAnswerNotTwo) {
  ASSERT_NE(test_bus(), nullptr);
  fake_service services{device_names()};
  services.on("/com/nofa/Corvane/led/1", "*", "*", no_reply());
  services.on("/com/nofa/Tarsel", "*", "*", no_reply());
  services.on("/com/nofa/Corvane/led/2", common, "GetIntensity",
              reply_delayed(6s, reply_value(g_variant_new("(i)", 42))));
  int late_intensity = 0;
  const std::vector<named_call> calls = {
      {"getter never answered",
       [](GError** e) {
         int value = 0;
         return ts_get_intensity("led1", &value, e);
       }},
      {"command never answered", [](GError** e) { return ts_activate_light("led1", TRUE, e); }},
      {"getter answered after 6 s",
       [&](GError** e) { return ts_get_intensity("led2", &late_intensity, e); }},
      {"asynchronous getter never answered",
       [](GError** e) {
         int value = 0;
         return via_async<ts_get_intensity_async, ts_get_intensity_finish>("led1", &value, e);
       }},
      {"asynchronous command never answered",
       [](GError** e) {
         return via_async<ts_activate_light_async, ts_activate_light_finish>("led1", TRUE, e);
       }},
  };
  const std::vector<timed_outcome> outcomes = call_at_once(calls);

  const timed_outcome& getter = outcomes[0];
  EXPECT_EQ(getter.result, 0);
  EXPECT_TRUE(g_error_matches(getter.error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
      << describe(getter.error.get());
  expect_timed_out_within(getter, default_timeout);

  // The logic service's commands hand on the bus's own error.
  const timed_outcome& command = outcomes[1];
  EXPECT_EQ(command.result, 0);
  EXPECT_TRUE(g_error_matches(command.error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      << describe(command.error.get());
  expect_timed_out_within(command, default_timeout);

  // The asynchronous forms end alike.
  for (std::size_t i : {3u, 4u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i].result, 0);
    EXPECT_EQ(outcomes[i].error->domain, outcomes[i - 3].error->domain);
    EXPECT_EQ(outcomes[i].error->code, outcomes[i - 3].error->code);
    expect_timed_out_within(outcomes[i], default_timeout);
  }

  const timed_outcome& late = outcomes[2];
  EXPECT_EQ(late.result, 1) << describe(late.error.get());
  EXPECT_EQ(late_intensity, 42);
  EXPECT_GE(late.took, 6s);
}

// ---- A service that floods signals during a call ------------------------------

// A call on a connection of the test's own, which listens to no signal.
int call_without_listening(const char* path) {
  GError* failure = nullptr;
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      test_bus()->address().c_str(), flags, nullptr, nullptr, &failure);
  error_ptr connect_error{failure};
  if (connection == nullptr) return 0;
  GVariant* reply =
      g_dbus_connection_call_sync(connection, "com.nofa.Corvane", path, common, "GetIntensity",
                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return reply != nullptr;
}

// Every signal the library listened to would wait in the caller's memory
// until the call ends: some 35 MB here. The library adds no match rule, so
// the caller grows no more than while the same flood reaches nobody: the
// fake that sends it shares the process, and the sanitizers' allocators keep
// what it frees.
TEST(NoSignalSubscription, SignalsDuringASlowCallLeaveTheCallersMemoryAlone) {
  ASSERT_NE(test_bus(), nullptr);
  const int signals = flood_signal_count();
  constexpr long bound_kib = 8 * 1024;
  fake_service services{device_names()};
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "Padding",
                        g_variant_new_string(std::string(1024, 'x').c_str()));
  const signal_burst burst{
      .interface = "org.freedesktop.DBus.Properties",
      .member = "PropertiesChanged",
      .body = adopt_variant(g_variant_new("(sa{sv}as)", common, &changed, nullptr)),
      .count = signals,
  };
  for (const char* flooded : {"/com/nofa/Corvane/led/3", "/com/nofa/Corvane/led/5"})
    services.on(
        flooded, common, "GetIntensity",
        reply_after_signals(burst, reply_delayed(500ms, reply_value(g_variant_new("(i)", 7)))));
  services.on("/com/nofa/Corvane/led/4", common, "GetIntensity",
              reply_value(g_variant_new("(i)", 8)));
  int value = 0;
  ASSERT_EQ(ts_get_intensity("led4", &value, nullptr), 1);  // warms up the same path

  int unheard = 0;
  const long without_listener =
      growth_kib_during([&] { unheard = call_without_listening("/com/nofa/Corvane/led/5"); });
  ASSERT_EQ(unheard, 1);
  int result = 0;
  const long during_call =
      growth_kib_during([&] { result = ts_get_intensity("led3", &value, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value, 7);
  EXPECT_LT(during_call - without_listener, bound_kib)
      << "KiB of growth during the call, " << without_listener << " KiB without it";
  std::printf("resident growth during %d signals: %ld KiB in a call, %ld KiB reaching nobody\n",
              signals, during_call, without_listener);
}

}  // namespace
