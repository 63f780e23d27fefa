// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarselctl against scripted fakes of the services, for what the simulator
// never does: an inventory with groups that cannot be read, a service that
// goes away during a call, and the exact calls the tool makes.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "run_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarselctl_test {
namespace {

using tarsel::test::fake_service;
using tarsel::test::reply_value;
using arguments = std::vector<std::string>;
using json = nlohmann::json;

constexpr const char* root = "/com/nofa/Corvane";
constexpr const char* common = "com.nofa.Corvane.Common";
constexpr const char* logic_name = "com.nofa.Tarsel";

run_outcome tool(const arguments& words) {
  return run_tool(words, tarsel::test::test_bus()->address());
}

// Group 0 complete, group 1 without its enable state, group 2 missing.
constexpr const char* broken_inventory =
    "LED0013"
    "L00057TYP002IRLID0010NRL0018EBL0011DNM0010STT0010AIN0010AIL0010"
    "L01025TYP005whiteLID0011NRL0014";

TEST(Inventory, GroupsThatCannotBeReadShowTheirReason) {
  fake_service controller;
  controller.on(root, common, "GetAllLED", reply_value(g_variant_new("(s)", broken_inventory)));

  const run_outcome text = tool({"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, expected_file("list-problems.txt"));
  EXPECT_EQ(text.err, "");  // the library's lines only with --verbose

  const run_outcome document = tool({"--json", "list"});
  EXPECT_EQ(document.status, 0);
  const json lights = json::parse(document.out)["lights"];
  ASSERT_EQ(lights.size(), 3u);
  EXPECT_EQ(lights[0]["problem"], nullptr);
  EXPECT_EQ(
      lights[1],
      (json{{"light", "led1"}, {"type", "white"}, {"problem", "Failed to get enable state"}}));
  EXPECT_EQ(lights[2], (json{{"light", nullptr},
                             {"type", nullptr},
                             {"problem", "Failed to get info on light group"}}));

  // Scripts see the same: the reason last, the unread values as "-".
  const run_outcome terse = tool({"list", "--terse"});
  EXPECT_EQ(terse.out,
            "led0\tIR\t8\tyes\tno\tno\tno\tno\t\n"
            "led1\twhite\t-\t-\t-\t-\t-\t-\tFailed to get enable state\n"
            "-\t-\t-\t-\t-\t-\t-\t-\tFailed to get info on light group\n");
  const json chosen = json::parse(tool({"--json", "list", "--fields", "light,leds"}).out);
  EXPECT_EQ(chosen["lights"][1], (json{{"light", "led1"}}));

  const run_outcome verbose = tool({"--verbose", "list"});
  EXPECT_NE(verbose.err.find("tarselctl: library: Failed to get enable state\n"), std::string::npos)
      << verbose.err;
}

// An empty inventory is told on standard error, with the card's absence when
// a light call is refused for it.
TEST(Inventory, EmptyOneIsToldWithItsReason) {
  struct row {
    tarsel::test::reply probe;  // of GetNumberOfLEDs on led0
    std::string err;
  };
  const row cases[] = {
      {tarsel::test::reply_corvane_error(6, "no card"),
       "tarselctl: the controller lists no lights: No card detected\n"},
      {tarsel::test::reply_corvane_error(4, "no such light"),
       "tarselctl: the controller lists no lights\n"},
      {reply_value(g_variant_new("(i)", 4)), "tarselctl: the controller lists no lights\n"},
  };
  for (const row& c : cases) {
    fake_service controller;
    controller.on(root, common, "GetAllLED", reply_value(g_variant_new("(s)", "LED0010")));
    controller.on("*", "*", "GetNumberOfLEDs", c.probe);
    const run_outcome outcome = tool({"list"});
    EXPECT_EQ(outcome.status, 0) << c.err;
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;  // the header
    EXPECT_EQ(outcome.err, c.err);
  }
}

// The logic service's connection closes during the call: nobody answered.
TEST(LogicService, VanishingDuringTheCallIsUnreachable) {
  fake_service logic{{logic_name}};
  logic.on("*", "*", "ActivateLight", tarsel::test::vanish());
  const run_outcome outcome = tool({"--json", "set", "led0", "active", "yes"});
  EXPECT_EQ(outcome.status, 3) << outcome.out;
  EXPECT_EQ(json::parse(outcome.out)["error"]["domain"], "g-dbus-error-quark");
}

// A service's error message is the service's text too.
TEST(LogicService, ErrorMessageReachesTheTerminalEscaped) {
  fake_service logic{{logic_name}};
  logic.on("*", "*", "ActivateLight",
           tarsel::test::reply_dbus_error("org.example.Error.Hostile", "\x1b]0;owned\x07no\nway"));
  const run_outcome outcome = tool({"set", "led0", "active", "yes"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "tarselctl: setting active of led0: \\x1b]0;owned\\x07no\\x0away\n");
}

struct sent_case {
  arguments words;
  std::string member;
  std::string printed;
  bool reads_led_count = false;  // an LED index is checked against it first
};

// Identifiers go out as typed, values unchanged, in the library's order.
TEST(Calls, ValuesReachTheServicesUnchanged) {
  const std::vector<sent_case> cases = {
      {{"set", "led12", "manual-intensity", "-5"}, "SetManualIntensity", "('led12', -5)"},
      {{"set", "led0", "day-night-sync", "no"},
       "SetLightSynchronizeDayNightMode",
       "('led0', false)"},
      {{"set", "led3", "intensity", "+7"}, "SetIntensity", "(7,)"},
      {{"set", "led3", "power-intensity", "0.5"}, "SetIntensity", "(0.5,)"},
      {{"led", "led3", "set", "2", "40", "--automatic"},
       "SetIndividualLEDIntensity",
       "(2, 40, 'automatic')",
       true},
      {{"led", "led3", "set-all", "1,2", "3", "+4"},
       "SetIndividualLEDIntensities",
       "([1, 2, 3, 4], 'manual')",
       true},
  };
  for (const auto& [words, member, printed, reads_led_count] : cases) {
    fake_service services{{"com.nofa.Corvane", logic_name}};
    services.on("*", "*", member, tarsel::test::reply_empty());
    services.on("*", "*", "GetNumberOfLEDs", reply_value(g_variant_new("(i)", 4)));
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 0) << joined(words) << "\n" << outcome.err;
    const auto sent = services.calls();
    ASSERT_EQ(sent.size(), reads_led_count ? 2u : 1u) << joined(words);
    if (reads_led_count) {
      EXPECT_EQ(sent.front().member, "GetNumberOfLEDs") << joined(words);
    }
    EXPECT_EQ(sent.back().member, member) << joined(words);
    EXPECT_EQ(sent.back().printed, printed) << joined(words);
  }
}

// show reads the fields asked for, and no others.
TEST(Calls, ShowReadsOnlyTheFieldsAsked) {
  fake_service controller;
  controller.on("*", "*", "GetIntensity", reply_value(g_variant_new("(i)", 42)));
  controller.on("*", "*", "GetNumberOfLEDs", reply_value(g_variant_new("(i)", 4)));
  const run_outcome outcome = tool({"show", "led3", "--terse", "--fields", "intensity,light,leds"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "42\tled3\t4\n");
  const auto sent = controller.calls();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].member, "GetIntensity");
  EXPECT_EQ(sent[1].member, "GetNumberOfLEDs");
}

// A count of LEDs that cannot be read, or of none, proves nothing about the
// LEDs asked for: their own call is made and its outcome reported.
TEST(Calls, LedCallIsMadeWhenTheCountSaysNothing) {
  struct row {
    const char* count_reply;  // "error" or "zero"
    arguments words;
    std::string out;
  };
  const row cases[] = {
      {"error", {"led", "led3", "get", "2"}, "LED  MANUAL INTENSITY\n2    42\n"},
      {"zero", {"led", "led3", "get", "2"}, "LED  MANUAL INTENSITY\n2    42\n"},
      {"error", {"led", "led3", "set", "2", "7"}, "led3: LED 2 manual intensity set to 7\n"},
      {"zero", {"led", "led3", "set", "2", "7"}, "led3: LED 2 manual intensity set to 7\n"},
      {"error",
       {"led", "led3", "set-all", "7,8"},
       "led3: manual intensities of 2 LEDs set to 7 8\n"},
      {"zero",
       {"led", "led3", "set-all", "7,8"},
       "led3: manual intensities of 2 LEDs set to 7 8\n"},
  };
  for (const row& c : cases) {
    fake_service controller;
    const bool zero = std::string(c.count_reply) == "zero";
    controller.on("*", "*", "GetNumberOfLEDs",
                  zero ? reply_value(g_variant_new("(i)", 0))
                       : tarsel::test::reply_corvane_error(6, "no count here"));
    controller.on("*", "*", "GetIndividualLEDIntensity", reply_value(g_variant_new("(i)", 42)));
    controller.on("*", "*", "SetIndividualLEDIntensity", tarsel::test::reply_empty());
    controller.on("*", "*", "SetIndividualLEDIntensities", tarsel::test::reply_empty());
    const run_outcome outcome = tool(c.words);
    EXPECT_EQ(outcome.status, 0) << c.count_reply << " " << joined(c.words) << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.count_reply << " " << joined(c.words);
    ASSERT_EQ(controller.calls().size(), 2u);
  }
  // The LED's own refusal is what is reported.
  fake_service controller;
  controller.on("*", "*", "GetNumberOfLEDs", reply_value(g_variant_new("(i)", 0)));
  controller.on("*", "*", "GetIndividualLEDIntensity",
                tarsel::test::reply_corvane_error(6, "no card"));
  const run_outcome refused = tool({"led", "led3", "get", "0"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tarselctl: reading LED 0 of led3: No card detected\n");
}

}  // namespace
}  // namespace tarselctl_test
