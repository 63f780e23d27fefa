// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What the library sends on the bus, as a monitor of the bus sees it: from a
// fresh process, after a bus restart and from a forked child; and calls from
// a process whose uid inside its user namespace is not the one the bus sees.
#include "harness/bus_monitor.hpp"
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "program_run.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr const char* bus_driver = "org.freedesktop.DBus";
constexpr const char* common = "com.nofa.Corvane.Common";

bool is_unique_name(const std::string& name) {
  return name.starts_with(':');
}

// The unique names other than `others` that sent or were sent anything.
std::set<std::string> names_besides(const std::vector<monitored_message>& seen,
                                    const std::set<std::string>& others) {
  std::set<std::string> names;
  for (const monitored_message& each : seen)
    for (const std::string& name : {each.sender, each.destination})
      if (is_unique_name(name) && !others.contains(name)) names.insert(name);
  return names;
}

bool every_name_gone(const std::vector<monitored_message>& seen,
                     const std::set<std::string>& names) {
  for (const std::string& name : names) {
    bool gone = false;
    for (const monitored_message& each : seen) gone = gone || is_name_gone(each, name);
    if (!gone) return false;
  }
  return true;
}

// A Hello names no sender yet: it is the connection's whose name the bus's
// next reply to that serial goes to.
bool hello_of(const std::vector<monitored_message>& seen, std::size_t index,
              const std::set<std::string>& names) {
  const monitored_message& hello = seen[index];
  if (!hello.sender.empty() || hello.member != "Hello") return false;
  for (std::size_t next = index + 1; next < seen.size(); ++next)
    if (seen[next].type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && seen[next].sender == bus_driver &&
        seen[next].reply_serial == hello.serial)
      return names.contains(seen[next].destination);
  return false;
}

// The messages to and from `names`, one line each: a call with its
// interface, member, object and destination, a reply or error with the
// member it answers, a signal with its name.
std::vector<std::string> traffic_of(const std::vector<monitored_message>& seen,
                                    const std::set<std::string>& names) {
  std::map<std::string, std::string> called;  // sender and serial -> member
  auto key = [](const std::string& name, guint32 serial) {
    return name + "#" + std::to_string(serial);
  };
  std::vector<std::string> lines;
  for (std::size_t index = 0; index < seen.size(); ++index) {
    const monitored_message& each = seen[index];
    const bool hello = hello_of(seen, index, names);
    if (!hello && !names.contains(each.sender) && !names.contains(each.destination)) continue;
    std::ostringstream line;
    switch (each.type) {
      case G_DBUS_MESSAGE_TYPE_METHOD_CALL:
        called[key(each.sender, each.serial)] = each.member;
        line << each.interface << "." << each.member << " " << each.path << " to "
             << each.destination;
        break;
      case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case G_DBUS_MESSAGE_TYPE_ERROR: {
        auto call = called.find(key(each.destination, each.reply_serial));
        if (call == called.end()) call = called.find(key("", each.reply_serial));
        const std::string member = call != called.end() ? call->second : "an unseen call";
        if (each.type == G_DBUS_MESSAGE_TYPE_ERROR)
          line << "error " << each.error_name << " for " << member;
        else
          line << "reply to " << member;
        break;
      }
      case G_DBUS_MESSAGE_TYPE_SIGNAL:
        line << "signal " << each.interface << "." << each.member;
        break;
      default:
        line << "message of type " << each.type;
    }
    lines.push_back(line.str());
  }
  return lines;
}

// One line each, so that a failed comparison shows where the lists differ.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Waits until the monitor has seen as many messages as `expected` from every
// connection but `theirs` (the fake's), then compares them.
void expect_traffic_besides(const bus_monitor& monitor, const std::string& theirs,
                            const std::vector<std::string>& expected) {
  const std::set<std::string> ours = {theirs};
  monitor.wait_until(
      [&](const std::vector<monitored_message>& seen) {
        return traffic_of(seen, names_besides(seen, ours)).size() >= expected.size();
      },
      10s);
  const std::vector<monitored_message> seen = monitor.messages();
  EXPECT_EQ(joined(traffic_of(seen, names_besides(seen, ours))), joined(expected));
}

// The call each probe word makes and the reply it gets.
std::vector<std::string> round_trip_of(const std::string& word) {
  if (word == "getter")
    return {"com.nofa.Corvane.Common.GetIntensity /com/nofa/Corvane/led/1 to com.nofa.Corvane",
            "reply to GetIntensity"};
  if (word == "setter")
    return {"com.nofa.Corvane.Common.SetIntensity /com/nofa/Corvane/led/1 to com.nofa.Corvane",
            "reply to SetIntensity"};
  if (word == "property")
    return {"org.freedesktop.DBus.Properties.Get /com/nofa/Corvane/led/1 to com.nofa.Corvane",
            "reply to Get"};
  if (word == "inventory")
    return {"com.nofa.Corvane.Common.GetAllLED /com/nofa/Corvane to com.nofa.Corvane",
            "reply to GetAllLED"};
  return {"com.nofa.Tarsel.ActivateLight /com/nofa/Tarsel to com.nofa.Tarsel",
          "reply to ActivateLight"};
}

class BusTraffic : public ScriptedDeviceTest {};

// A process that has never used the bus: its connection says Hello once and
// gets its name, then each call is the call and its reply, nothing else (no
// match rule, no name-owner query, no activation request, no second
// connection).
TEST_F(BusTraffic, EachCallIsOneRoundTripAfterOneHello) {
  const bus_monitor monitor;
  std::vector<std::string> words;
  for (int round = 0; round < 3; ++round)
    for (const char* word : {"getter", "setter", "property", "inventory", "command"})
      words.emplace_back(word);
  const program_run probe = run_program(probe_command(TARSEL_LIBRARY_PROBE, words));
  ASSERT_EQ(probe.status, 0) << probe.output << probe.errors;

  const std::set<std::string> ours = {services_->unique_name()};
  std::set<std::string> probe_names;
  ASSERT_TRUE(monitor.wait_until(
      [&](const std::vector<monitored_message>& seen) {
        probe_names = names_besides(seen, ours);
        return !probe_names.empty() && every_name_gone(seen, probe_names);
      },
      20s))
      << probe_names.size() << " connection(s) of the probe seen";
  EXPECT_EQ(probe_names.size(), 1u) << "connections of the probe";

  std::vector<std::string> expected = {
      "org.freedesktop.DBus.Hello /org/freedesktop/DBus to org.freedesktop.DBus", "reply to Hello",
      "signal org.freedesktop.DBus.NameAcquired"};
  for (const std::string& word : words)
    for (std::string& line : round_trip_of(word)) expected.push_back(std::move(line));
  // The bus takes the unique name back when the probe's connection closes.
  expected.emplace_back("signal org.freedesktop.DBus.NameLost");
  EXPECT_EQ(joined(traffic_of(monitor.messages(), probe_names)), joined(expected));
}

// A bus that sees the uid outside the namespace refuses the uid claimed
// inside it; the library must let the bus take the uid it sees.
TEST_F(BusTraffic, CallsWorkFromAProcessWhoseUidInItsNamespaceDiffers) {
  const std::vector<std::string> unshare = {"unshare", "--user", "--map-user=1234",
                                            "--map-group=1234"};
  ASSERT_NE(::getuid(), 1234u);
  // The namespace does what the test needs: another uid inside.
  std::vector<std::string> id_command = unshare;
  id_command.insert(id_command.end(), {"id", "-u"});
  const program_run id = run_program(id_command);
  ASSERT_EQ(id.output, "1234\n") << "exit status " << id.status << ": " << id.errors;

  const program_run probe =
      run_program(probe_command(TARSEL_LIBRARY_PROBE, {"getter", "setter", "command"}, unshare));
  EXPECT_EQ(probe.status, 0) << probe.output << probe.errors;
  EXPECT_EQ(services_->calls().size(), 3u) << probe.output << probe.errors;
}

// GLib logs from the thread that authenticates the library's connection
// while the set-up runs; a blocking call made there by a log handler would
// wait for that very set-up. It fails at once instead, and the set-up and
// the calls of the program go on.
TEST_F(BusTraffic, LogHandlerCallingTheLibraryForEveryLineStallsNothing) {
  const program_run probe =
      run_program(probe_command(TARSEL_LIBRARY_PROBE, {"logging", "getter", "setter"}));
  EXPECT_EQ(probe.status, 0) << probe.output << probe.errors;
  EXPECT_EQ(services_->calls().size(), 2u) << probe.output << probe.errors;
}

// What a forked child reports through its pipe.
struct child_report {
  int result = -1;
  int code = -1;
  long long took_ms = -1;
  std::vector<std::string> lines;
};

// Runs `work` in a forked child and reads its report: one line of result,
// error code and milliseconds, then the diagnostic lines.
child_report in_forked_child(const std::function<child_report()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    const child_report report = work();
    std::string text = std::to_string(report.result) + " " + std::to_string(report.code) + " " +
                       std::to_string(report.took_ms) + "\n";
    for (const std::string& line : report.lines) text += line + "\n";
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t written = ::write(fds[1], at, left);
      if (written <= 0) break;
      at += written;
      left -= static_cast<std::size_t>(written);
    }
    // No exit handlers: they belong to the parent's test run.
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  const auto give_up = steady_clock::now() + 60s;
  while (steady_clock::now() < give_up) {
    pollfd readable{fds[0], POLLIN, 0};
    if (::poll(&readable, 1, 1000) <= 0) continue;
    char buffer[1024];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  ::kill(pid, SIGKILL);  // one that still runs has hung
  ::waitpid(pid, nullptr, 0);
  child_report report;
  std::istringstream lines{text};
  std::string line;
  if (std::getline(lines, line)) {
    std::istringstream numbers{line};
    numbers >> report.result >> report.code >> report.took_ms;
  }
  while (std::getline(lines, line)) report.lines.push_back(line);
  return report;
}

// GDBus's worker thread does not exist in a forked child, and the socket it
// inherited is the parent's: a call there must neither wait for the bus nor
// write a byte to that socket.
TEST_F(BusTraffic, CallInAForkedChildFailsAtOnceAndSendsNothing) {
  int intensity = 0;
  ASSERT_EQ(ts_get_intensity("led1", &intensity, nullptr), 1);
  const std::string parents_name = services_->calls().back().sender;
  const bus_monitor monitor;
  const log_capture diagnostics;  // before the fork: the child logs into it

  const child_report child = in_forked_child([&] {
    child_report report;
    GError* raw_error = nullptr;
    int value = 0;
    const auto began = steady_clock::now();
    report.result = ts_get_intensity("led3", &value, &raw_error);
    report.took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - began).count();
    report.code = raw_error != nullptr && raw_error->domain == TARSEL_ERROR ? raw_error->code : -1;
    g_clear_error(&raw_error);
    report.lines = diagnostics.lines();
    return report;
  });
  EXPECT_EQ(child.result, 0);
  EXPECT_EQ(child.code, TARSEL_ERROR_PROXY);
  // Well within the set-up's 25 s, which it must not wait for.
  EXPECT_LT(child.took_ms, 10000);
  ASSERT_EQ(child.lines.size(), 1u);
  EXPECT_TRUE(child.lines[0].starts_with("Failed to create proxy object (")) << child.lines[0];

  ASSERT_EQ(ts_get_intensity("led2", &intensity, nullptr), 1);
  EXPECT_EQ(intensity, light_answers{2}.intensity());
  EXPECT_EQ(services_->calls().back().sender, parents_name);
  const std::vector<std::string> expected = {
      "com.nofa.Corvane.Common.GetIntensity /com/nofa/Corvane/led/2 to com.nofa.Corvane",
      "reply to GetIntensity"};
  // Everything but the fake's own: a child that connected anew would show.
  expect_traffic_besides(monitor, services_->unique_name(), expected);
  EXPECT_TRUE(diagnostics.lines().empty());
}

// Calls in flight when the bus dies fail, as calls that cannot reach their
// service, and so do calls while it is down; the first call once it is back
// works, on a new connection whose Hello is the first the bus sees of it.
TEST_F(BusTraffic, RestartFailsCallsUntilTheBusIsBackThenTheLibraryConnectsAnew) {
  int intensity = 0;
  ASSERT_EQ(ts_get_intensity("led1", &intensity, nullptr), 1);
  services_->on("/com/nofa/Corvane/led/2", common, "GetIntensity", no_reply());
  services_->on("/com/nofa/Tarsel", "com.nofa.Tarsel", "ActivateLight", no_reply());
  struct in_flight {
    int result = -1;
    error_ptr error;
  } getter, command;
  std::thread getter_caller{[&] {
    GError* raw_error = nullptr;
    int value = 0;
    getter.result = ts_get_intensity("led2", &value, &raw_error);
    getter.error.reset(raw_error);
  }};
  std::thread command_caller{[&] {
    GError* raw_error = nullptr;
    command.result = ts_activate_light("led2", TRUE, &raw_error);
    command.error.reset(raw_error);
  }};
  const auto give_up = steady_clock::now() + 30s;
  while (services_->calls().size() < 3 && steady_clock::now() < give_up)
    std::this_thread::sleep_for(5ms);
  test_bus()->stop();
  getter_caller.join();
  command_caller.join();
  // Each goes once more on a new connection, which cannot be had.
  for (const in_flight* each : {&getter, &command}) {
    EXPECT_EQ(each->result, 0);
    EXPECT_TRUE(g_error_matches(each->error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
        << describe(each->error.get());
  }
  services_.reset();

  for (const light_call& each : every_light_call()) {
    GError* raw_error = nullptr;
    EXPECT_EQ(each.invoke("led3", &raw_error), 0) << each.name << " while the bus is down";
    const error_ptr error{raw_error};
    EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
        << each.name << ": " << describe(error.get());
  }

  test_bus()->start();
  start_device();
  const bus_monitor monitor;
  GError* raw_error = nullptr;
  EXPECT_EQ(ts_get_intensity("led1", &intensity, &raw_error), 1) << describe(raw_error);
  g_clear_error(&raw_error);
  const std::vector<std::string> expected = {
      "org.freedesktop.DBus.Hello /org/freedesktop/DBus to org.freedesktop.DBus", "reply to Hello",
      "signal org.freedesktop.DBus.NameAcquired",
      "com.nofa.Corvane.Common.GetIntensity /com/nofa/Corvane/led/1 to com.nofa.Corvane",
      "reply to GetIntensity"};
  expect_traffic_besides(monitor, services_->unique_name(), expected);
}

}  // namespace
