// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The control commands (day, night, card, power, fail-next, calls, reset) as
// a script runs them under `tarsel-sim run`, their effect read through the
// library on the same private bus; and what they say when no simulator runs.
#include "private_bus.hpp"
#include "sim_process.hpp"
#include "support/build_program.hpp"
#include "tarsel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarsel::sim {
namespace {

using words = std::vector<std::string>;

// COMMAND of the run: prints its bus, then runs each line it reads and
// answers with what the line printed and "status N".
constexpr const char* shell_loop =
    "echo \"$DBUS_SYSTEM_BUS_ADDRESS\";"
    "while IFS= read -r line; do eval \"$line\" 2>&1; echo \"status $?\"; done";

// `tarsel-sim run -- sh -c shell_loop`; the test's own library calls go to
// the same bus.
class control_session {
 public:
  control_session() {
    GError* raw = nullptr;
    sim_start piped;
    piped.input_pipe = true;
    sim_ = start_sim({"run", "--", "sh", "-c", shell_loop}, &raw, piped);
    const error_ptr error{raw};
    EXPECT_TRUE(sim_) << (error ? error->message : "");
    if (!sim_) return;
    output_.reset(g_data_input_stream_new(g_subprocess_get_stdout_pipe(sim_.get())));
    address_ = next_line().value_or("");
    if (!address_.empty()) g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  // The shell ends at the end of its input, and the run with it.
  ~control_session() {
    if (!sim_) return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(sim_.get()), nullptr, nullptr);
    g_subprocess_wait(sim_.get(), nullptr, nullptr);
  }
  control_session(const control_session&) = delete;
  control_session& operator=(const control_session&) = delete;

  bool started() const { return !address_.empty(); }

  // `tarsel-sim WORDS` inside the run: its output, standard error included.
  finished_run control(const words& arguments) {
    std::string line;
    for (const std::string& word :
         tarsel::test::build_program_command(TARSEL_SIM_EXECUTABLE, arguments)) {
      const text_ptr quoted{g_shell_quote(word.c_str())};
      line += std::string{quoted.get()} + " ";
    }
    line += "\n";
    finished_run done;
    if (!g_output_stream_write_all(g_subprocess_get_stdin_pipe(sim_.get()), line.data(),
                                   line.size(), nullptr, nullptr, nullptr)) {
      return done;
    }
    for (auto got = next_line(); got; got = next_line()) {
      if (got->rfind("status ", 0) == 0) {
        done.status = std::stoi(got->substr(7));
        break;
      }
      done.out += *got + "\n";
    }
    return done;
  }

 private:
  std::optional<std::string> next_line() {
    const text_ptr text{g_data_input_stream_read_line(output_.get(), nullptr, nullptr, nullptr)};
    if (!text) return std::nullopt;
    return std::string{text.get()};
  }

  subprocess_ptr sim_;
  object_ptr<GDataInputStream> output_;
  std::string address_;
};

std::string intensity_of_led0() {
  int intensity = 0;
  GError* raw = nullptr;
  if (ts_get_intensity("led0", &intensity, &raw) != 0) return std::to_string(intensity);
  const error_ptr error{raw};
  return "error " + std::to_string(error ? error->code : -1);
}

// What the library sees; led0's intensity twice, so that a failure set up
// for the next call shows as failing that one only.
std::string observed_device() {
  gboolean day = FALSE;
  int lights = -1;
  std::string seen = ts_get_day(&day, nullptr) != 0 ? (day ? "day" : "night") : "day unknown";
  ts_get_number_of_lights(&lights, nullptr);
  seen += ", " + std::to_string(lights) + " lights, led0 at " + intensity_of_led0();
  return seen + " then " + intensity_of_led0();
}

TEST(ControlCommands, ActOnTheSimulatorOfTheRun) {
  struct row {
    std::vector<words> commands;
    const char* seen;
  };
  constexpr const char* untouched = "day, 2 lights, led0 at 100 then 100";
  const row rows[] = {
      {{}, untouched},
      {{{"night"}}, "night, 2 lights, led0 at 100 then 100"},
      {{{"night"}, {"day"}}, untouched},
      {{{"card", "remove"}}, "day, 0 lights, led0 at error 8 then error 8"},
      {{{"card", "remove"}, {"card", "insert"}}, untouched},
      {{{"power", "insufficient"}}, "day, 2 lights, led0 at error 9 then error 9"},
      {{{"power", "insufficient"}, {"power", "sufficient"}}, untouched},
      // Controller codes as the library converts them: 1 no proxy, 3 bad angle;
      // any code of another domain is an internal error.
      {{{"fail-next", "GetIntensity"}}, "day, 2 lights, led0 at error 2 then 100"},
      {{{"fail-next", "com.nofa.Corvane.Common.GetIntensity", "3"}},
       "day, 2 lights, led0 at error 7 then 100"},
      {{{"fail-next", "GetIntensity", "3", "other-error-quark"}},
       "day, 2 lights, led0 at error 10 then 100"},
      {{{"night"}, {"card", "remove"}, {"fail-next", "GetIntensity"}, {"reset"}}, untouched},
  };
  control_session session;
  ASSERT_TRUE(session.started());
  for (const row& r : rows) {
    std::string script;
    for (const words& command : r.commands) {
      const finished_run done = session.control(command);
      EXPECT_EQ(done.status, 0) << done.out;
      EXPECT_EQ(done.out, "");
      for (const std::string& word : command) script += word + " ";
      script += "; ";
    }
    EXPECT_EQ(observed_device(), r.seen) << script;
    ASSERT_EQ(session.control({"reset"}).status, 0);
  }
}

TEST(ControlCommands, CallsPrintsTheLogOnceAndEmptiesIt) {
  control_session session;
  ASSERT_TRUE(session.started());
  ASSERT_EQ(session.control({"reset"}).status, 0);
  int intensity = 0;
  ASSERT_NE(ts_get_intensity("led1", &intensity, nullptr), 0);
  ASSERT_NE(ts_set_intensity("led1", 7, nullptr), 0);
  const finished_run calls = session.control({"calls"});
  EXPECT_EQ(calls.status, 0);
  EXPECT_EQ(calls.out,
            "/com/nofa/Corvane/led/1 com.nofa.Corvane.Common.GetIntensity ()\n"
            "/com/nofa/Corvane/led/1 com.nofa.Corvane.Common.SetIntensity (7,)\n");
  EXPECT_EQ(session.control({"calls"}).out, "");
}

finished_run run_on_bus(const words& arguments, const std::string& bus_address) {
  sim_start on_bus;
  on_bus.bus_address = bus_address;
  return run_sim(arguments, on_bus);
}

constexpr const char* no_bus = "unix:path=/nonexistent/bus";

// Refused before any bus is asked, with status 2.
TEST(ControlCommands, BadUsageGives2) {
  const std::pair<words, const char*> rows[] = {
      {{"day", "now"}, "day: takes no arguments"},
      {{"card"}, "card: want insert or remove"},
      {{"power", "low"}, "power: want sufficient or insufficient"},
      {{"fail-next"}, "fail-next: want MEMBER [CODE [DOMAIN]]"},
      {{"fail-next", "GetIntensity", "-1"},
       "fail-next: CODE must be a number from 0 to 2147483647"},
      {{"fail-next", "GetIntensity", "2x"},
       "fail-next: CODE must be a number from 0 to 2147483647"},
      {{"fail-next", "GetIntensity", "2", ""}, "fail-next: DOMAIN must not be empty"},
      {{"fail-next", "Get\xffIntensity"}, "fail-next: MEMBER must be UTF-8 text"},
      {{"fail-next", "GetIntensity", "2", "\xc3("}, "fail-next: DOMAIN must be UTF-8 text"},
      {{"calls", "all"}, "calls: takes no arguments"},
  };
  for (const auto& [arguments, said] : rows) {
    const finished_run done = run_on_bus(arguments, no_bus);
    EXPECT_EQ(done.status, 2) << said;
    EXPECT_EQ(done.err.rfind(std::string{"tarsel-sim "} + said + "\nUsage: tarsel-sim ", 0), 0u)
        << done.err;
    EXPECT_EQ(done.out, "");
  }
}

// No simulator to reach gives 3, one that refuses 1.
TEST(ControlCommands, NoSimulatorGives3AndARefusal1) {
  const finished_run unreachable = run_on_bus({"night"}, no_bus);
  EXPECT_EQ(unreachable.status, 3);
  EXPECT_EQ(unreachable.err.rfind(std::string{"tarsel-sim night: no simulator to control: "
                                              "cannot connect to the bus at "} +
                                      no_bus + ": ",
                                  0),
            0u)
      << unreachable.err;

  GError* raw = nullptr;
  const auto empty_bus = bus::private_bus::create("tarsel-sim", &raw);
  const bool bus_started = empty_bus && empty_bus->start(&raw);
  const error_ptr error{raw};
  ASSERT_TRUE(bus_started) << (error ? error->message : "");
  const finished_run nobody = run_on_bus({"reset"}, empty_bus->address());
  EXPECT_EQ(nobody.status, 3);
  EXPECT_EQ(nobody.err, "tarsel-sim reset: no simulator runs on the bus at " +
                            empty_bus->address() +
                            " (nobody owns com.nofa.Corvane); start one with 'tarsel-sim run' "
                            "or 'tarsel-sim serve'\n");

  // The name owned by a connection without the control interface, as on a
  // real device.
  const connection_ptr owner{g_dbus_connection_new_for_address_sync(
      empty_bus->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr)};
  ASSERT_TRUE(owner);
  const variant_ptr owned{g_dbus_connection_call_sync(
      owner.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "com.nofa.Corvane", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
  ASSERT_TRUE(owned);
  const finished_run other = run_on_bus({"day"}, empty_bus->address());
  EXPECT_EQ(other.status, 3);
  EXPECT_EQ(other.err.rfind("tarsel-sim day: com.nofa.Corvane on the bus at " +
                                empty_bus->address() + " is no simulator: ",
                            0),
            0u)
      << other.err;

  control_session session;
  ASSERT_TRUE(session.started());
  const std::string long_domain(300, 'd');
  const finished_run refused = session.control({"fail-next", "GetIntensity", "1", long_domain});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.rfind("tarsel-sim fail-next: the simulator refused: ", 0), 0u)
      << refused.out;
}

}  // namespace
}  // namespace tarsel::sim
