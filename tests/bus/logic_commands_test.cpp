// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "tarsel.h"

#include <ostream>
#include <string>

namespace tarsel::test {
namespace {

// Runs the commands that go to the logic service against a fake that records calls and plays
// scripted replies. command_case hides whether a command takes a flag or an integer, so the
// parameterized tests treat every row alike: script a reply, send, then inspect the record or the
// error. Errors from this service and from the bus must reach the caller with their own domain,
// and only a refused identifier gives a library error here. The LogicService tests cover a service
// that disappears or was never there.
constexpr const char* logic_path = "/com/nofa/Tarsel";
constexpr const char* logic_interface = "com.nofa.Tarsel";

using flag_command = int (*)(const char*, gboolean, GError**);
using int_command = int (*)(const char*, int, GError**);

// Each row sets one of the two function pointers and leaves the other null; send() and the
// expected signature both choose by with_flag.
struct command_case {
  const char* member;
  flag_command with_flag;
  int_command with_int;

  int send(const char* light_id, int value, GError** error) const {
    return with_flag ? with_flag(light_id, value, error) : with_int(light_id, value, error);
  }
};

const command_case commands[] = {
    {"ActivateLight", ts_activate_light, nullptr},
    {"SetManualIntensity", nullptr, ts_set_manual_intensity},
    {"SetAutomaticAngleOfIlluminationMode", ts_set_automatic_angle_of_illumination, nullptr},
    {"SetManualAngleOfIllumination", nullptr, ts_set_manual_angle_of_illumination},
    {"SetLightSynchronizeDayNightMode", ts_set_sync_day_night, nullptr},
};

void PrintTo(const command_case& command, std::ostream* out) {
  *out << command.member;
}

class LogicCommands : public ::testing::TestWithParam<command_case> {
 protected:
  // Frees the error that a test leaves behind, such as the one in BusErrorArrivesUnchanged;
  // g_clear_error accepts a null error.
  void TearDown() override { g_clear_error(&error); }

  void expect_sent(const std::string& printed) {
    const auto sent = logic.calls();
    // The assertion keeps sent[0] from being read when nothing was recorded. It leaves only this
    // helper, so the calling test carries on.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, logic_path);
    EXPECT_EQ(sent[0].interface, logic_interface);
    EXPECT_EQ(sent[0].member, GetParam().member);
    EXPECT_EQ(sent[0].signature, GetParam().with_flag ? "(sb)" : "(si)");
    EXPECT_EQ(sent[0].printed, printed);
    // Forgets the call so that the next sample in a loop again finds exactly one.
    logic.clear_calls();
  }

  // GoogleTest builds a new fixture for each test, so scripted replies and recorded calls do not
  // carry over.
  fake_service logic{{"com.nofa.Tarsel"}};
  GError* error = nullptr;
};

TEST_P(LogicCommands, SendTheWholeIdentifierAndTheValueUnchanged) {
  const command_case& command = GetParam();
  logic.on(logic_path, logic_interface, command.member, reply_empty());
  struct sample {
    const char* light_id;
    int value;
    const char* printed_flag;
    const char* printed_int;
  };
  // The identifier is sent whole, prefix and trailing characters included. One value serves both
  // kinds of command: -40 is sent as true by a flag command and as -40 by an integer command, and
  // 256 still counts as true.
  const sample samples[] = {
      {"led12", 1, "('led12', true)", "('led12', 1)"},
      {"led7a", 0, "('led7a', false)", "('led7a', 0)"},
      {"led 3", -40, "('led 3', true)", "('led 3', -40)"},
      {"led0", 256, "('led0', true)", "('led0', 256)"},
      {"led0", G_MAXINT, "('led0', true)", "('led0', 2147483647)"},
  };
  for (const sample& each : samples) {
    SCOPED_TRACE(each.light_id);
    EXPECT_EQ(command.send(each.light_id, each.value, &error), 1);
    EXPECT_EQ(error, nullptr);
    expect_sent(command.with_flag ? each.printed_flag : each.printed_int);
  }
}

TEST_P(LogicCommands, ReplyValueIsReleasedAndStillSuccess) {
  logic.on(logic_path, logic_interface, GetParam().member,
           reply_value(g_variant_new("(si)", "ignored", 3)));
  // These commands have no output, so a reply that carries values must not be taken for a
  // mismatch.
  EXPECT_EQ(GetParam().send("led1", 1, &error), 1);
}

TEST_P(LogicCommands, BadIdentifiersAreRefusedBeforeTheBus) {
  // The last two would pass on their prefix and digit, as "led7a" does, but they are not valid
  // UTF-8, which D-Bus strings must be.
  for (const char* light_id : {static_cast<const char*>(nullptr), "", "led", "ledx", "led-1",
                               "Led1", "led7\xff", "led7\xc3"}) {
    EXPECT_EQ(GetParam().send(light_id, 1, &error), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_INVALID_LIGHT_ID));
    g_clear_error(&error);
    // Repeats the refusal with no place for an error, which callers may do.
    EXPECT_EQ(GetParam().send(light_id, 1, nullptr), 0);
  }
  EXPECT_TRUE(logic.all_calls().empty());
}

TEST_P(LogicCommands, ServiceErrorArrivesInItsOwnDomainUnchanged) {
  logic.on("*", "*", "*", reply_gerror("tarsel-logic-error-quark", 3, "intensity out of range"));
  EXPECT_EQ(GetParam().send("led1", 1, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, g_quark_from_static_string("tarsel-logic-error-quark"));
  EXPECT_EQ(error->code, 3);
  // A substring is searched for because GDBus puts the remote error's name in front of the
  // message.
  EXPECT_NE(std::string{error->message}.find("intensity out of range"), std::string::npos);
  g_clear_error(&error);
  EXPECT_EQ(GetParam().send("led1", 1, nullptr), 0);
}

TEST_P(LogicCommands, BusErrorArrivesUnchanged) {
  logic.on("*", "*", "*", reply_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "denied"));
  EXPECT_EQ(GetParam().send("led1", 1, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED));
}

INSTANTIATE_TEST_SUITE_P(Logic, LogicCommands, ::testing::ValuesIn(commands),
                         [](const auto& test_info) { return std::string{test_info.param.member}; });

TEST(LogicService, VanishingMidCallGivesTheBusErrorUnchanged) {
  fake_service logic{{"com.nofa.Tarsel"}};
  logic.on("*", "*", "ActivateLight", vanish());
  GError* error = nullptr;
  EXPECT_EQ(ts_activate_light("led1", TRUE, &error), 0);
  ASSERT_NE(error, nullptr);
  // Only the domain is compared; the message is printed on a mismatch to show which bus error
  // came.
  EXPECT_EQ(error->domain, G_DBUS_ERROR) << error->message;
  g_clear_error(&error);
}

TEST(LogicService, NoServiceGivesTheBusErrorUnchanged) {
  GError* error = nullptr;
  log_capture log;
  EXPECT_EQ(ts_set_manual_intensity("led1", 5, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_DBUS_ERROR) << error->message;
  // A missing service on a working bus is an ordinary bus error and logs nothing, whereas an
  // unreachable bus gives a proxy error and a log line.
  EXPECT_TRUE(log.lines().empty());
  g_clear_error(&error);
}

}  // namespace
}  // namespace tarsel::test
