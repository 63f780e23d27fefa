// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarselctl against the simulator's built-in device: an IR light led0 with 8
// LEDs, intensity 0..100 and angle 10..60, and a white light led1 with 4 LEDs,
// intensity 0..255 and no angle control. The device is reset before each test.
#include "private_bus.hpp"
#include "run_tool.hpp"
#include "sim_environment.hpp"
#include "support/build_program.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace tarselctl_test {
namespace {

using tarsel::sim::testing::sim_environment;
using arguments = std::vector<std::string>;
using json = nlohmann::json;

// The variable exists only for its initialiser, which registers the environment before main starts
// the tests. googletest takes ownership of the object, sets it up before the first test and
// deletes it at the end, so nothing here may delete it.
auto* const environment = ::testing::AddGlobalTestEnvironment(new sim_environment);

// Base of the tests that share the one simulated device. Each starts from its reset state, so a
// test may change settings or take the card away without undoing it. The helpers are static and
// keep no state of their own.
class Device : public ::testing::Test {
 protected:
  void SetUp() override { reset_device(); }

  static void reset_device() {
    std::string why;
    // ASSERT leaves only this function, but a fatal failure during SetUp still keeps googletest
    // from running the test body. Called from inside a test, as EverySettingIsReadBack does, it
    // marks the failure and the test goes on.
    ASSERT_TRUE(sim_environment::bus().reset(&why)) << why;
  }

  static run_outcome tool(const arguments& words) {
    return run_tool(words, sim_environment::bus().address());
  }

  // Runs a command that must succeed with --json and returns its document.
  static json document_of(arguments words) {
    // words is a copy, so the caller's list stays as it was: GetPrintsTheValueShowHas runs the
    // same words once as text and once through here.
    words.insert(words.begin(), "--json");
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 0) << joined(words) << "\n" << outcome.err;
    EXPECT_EQ(outcome.err, "") << joined(words);
    return json::parse(outcome.out);  // the whole of standard output
  }

  static json show(const std::string& light) { return document_of({"show", light}); }

  static void fail_next_in_domain(const char* member, const char* domain, int code) {
    std::string why;
    // Arms one failure of the service method named by member. The error is described by the name
    // of its domain and its code, so errors outside the controller's own numbering can be
    // produced, such as those of G_DBUS_ERROR.
    ASSERT_TRUE(sim_environment::bus().control("FailNextInDomain",
                                               g_variant_new("(ssi)", member, domain, code), &why))
        << why;
  }
};

void expect_error(const run_outcome& outcome, const std::string& domain, int code,
                  const std::string& message) {
  const json document = json::parse(outcome.out);
  // Compares the whole document, so an extra member, another message or a different code all fail.
  // Pairs of a string and a value in braces become members of an object; the parentheses around
  // json{...} keep the macro from splitting its argument at the commas.
  EXPECT_EQ(document, (json{{"error", {{"domain", domain}, {"code", code}, {"message", message}}}}))
      << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

// ---- Human output, pinned as whole tables ------------------------------------

TEST_F(Device, HumanOutputOfTheReadingCommands) {
  const std::vector<std::pair<arguments, std::string>> cases = {
      {{"status"}, "status.txt"},
      {{"list"}, "list.txt"},
      {{"show", "led0"}, "show-led0.txt"},
      {{"show", "led1"}, "show-led1.txt"},
      {{"led", "led0", "get"}, "led-get.txt"},
  };
  for (const auto& [words, file] : cases) {
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 0) << joined(words) << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, expected_file(file)) << joined(words);
    EXPECT_EQ(outcome.err, "") << joined(words);
  }
}

// ---- JSON of the reading commands ---------------------------------------------

TEST_F(Device, StatusJson) {
  const json status = document_of({"status"});
  EXPECT_EQ(status["ir_cut_filter"], true);
  EXPECT_EQ(status["day"], true);
  EXPECT_EQ(status["lights"], 2);
  // 0x7F has its seven lowest bits set, as many as there are capabilities that have to be true
  // below.
  EXPECT_EQ(status["capability_bits"], 0x7F);
  ASSERT_EQ(status["capabilities"].size(), 7u);
  for (const auto& [name, available] : status["capabilities"].items()) {
    EXPECT_EQ(available, true) << name;
  }
}

TEST_F(Device, ListJson) {
  const json expected = {{"lights",
                          {{{"light", "led0"},
                            {"type", "IR"},
                            {"leds", 8},
                            {"enabled", true},
                            {"on", false},
                            {"day_night_sync", false},
                            {"automatic_intensity", false},
                            {"automatic_angle", false},
                            {"problem", nullptr}},
                           {{"light", "led1"},
                            {"type", "white"},
                            {"leds", 4},
                            {"enabled", true},
                            {"on", false},
                            {"day_night_sync", false},
                            {"automatic_intensity", false},
                            {"automatic_angle", false},
                            {"problem", nullptr}}}}};
  EXPECT_EQ(document_of({"list"}), expected);
}

TEST_F(Device, ShowJsonOfALightWithAngleControl) {
  // Everything show reads, for a light where nothing is null. The light starts at the upper end of
  // its intensity, 100 of 0..100, and at the lower end of its angle, 10 of 10..60. The parentheses
  // in std::vector<int>(8, 100) matter: they make eight elements of 100, where braces would make
  // the two elements 8 and 100.
  const json expected = {
      {"light", "led0"},
      {"type", "IR"},
      {"leds", 8},
      {"enabled", true},
      {"on", false},
      {"intensity", 100},
      {"valid_intensity", {{"lower", 0}, {"upper", 100}}},
      {"manual_intensity", 100},
      {"automatic_intensity", false},
      {"day_night_sync", false},
      {"day_night_sync_enabled", true},
      {"uses_day_night", false},
      {"angle", 10},
      {"valid_angle", {{"lower", 10}, {"upper", 60}}},
      {"manual_angle", 10},
      {"automatic_angle", false},
      {"manual_led_intensities", std::vector<int>(8, 100)},
      {"automatic_led_intensities", std::vector<int>(8, 100)},
  };
  EXPECT_EQ(show("led0"), expected);
}

TEST_F(Device, ShowJsonGivesNullForWhatTheLightDoesNotSupport) {
  const json light = show("led1");
  // led1 has no angle control. Its angle members have to stay in the document as null, so that a
  // script finds the same keys for both lights.
  for (const char* key : {"angle", "valid_angle", "manual_angle", "automatic_angle"}) {
    EXPECT_TRUE(light[key].is_null()) << key;
  }
  EXPECT_EQ(light["valid_intensity"], (json{{"lower", 0}, {"upper", 255}}));
  EXPECT_EQ(light["manual_led_intensities"], std::vector<int>(4, 255));
}

TEST_F(Device, JsonMembersKeepTheirOrder) {
  const run_outcome outcome = tool({"--json", "show", "led0"});
  // json sorts its keys when it parses, so only the raw text shows the order written. The quotes
  // belong to the search: "intensity" with its opening quote does not fit valid_intensity or
  // manual_intensity, which have other text before the word.
  EXPECT_LT(outcome.out.find("\"light\""), outcome.out.find("\"type\""));
  EXPECT_LT(outcome.out.find("\"intensity\""), outcome.out.find("\"angle\""));
}

// ---- --fields and --terse ----------------------------------------------------------

TEST_F(Device, FieldsChooseTheColumnsAndTerseDropsTheTable) {
  // Eighteen fields separated by tabs, in the order of show's JSON members. A range such as 0 to
  // 100 and a list of LED intensities have blanks inside and stay one field each.
  const std::string led0 =
      "led0\tIR\t8\tyes\tno\t100\t0 to 100\t100\tno\tno\tyes\tno\t10\t10 to "
      "60\t10\tno\t100 100 100 100 100 100 100 100\t100 100 100 100 100 "
      "100 100 100\n";
  // A table column is as wide as its widest cell plus two blanks: TYPE and white give 5 + 2, so IR
  // is followed by five blanks. Terse output leaves out header and padding, and an empty problem
  // still has its tab after the light. What JSON gives as null is the text "not supported" here.
  const std::vector<std::pair<arguments, std::string>> cases = {
      {{"list", "--terse"},
       "led0\tIR\t8\tyes\tno\tno\tno\tno\nled1\twhite\t4\tyes\tno\tno\tno\tno\n"},
      {{"list", "--fields", "type,light"}, "TYPE   LIGHT\nIR     led0\nwhite  led1\n"},
      {{"list", "--terse", "--fields", "light,problem"}, "led0\t\nled1\t\n"},
      {{"show", "led0", "--terse"}, led0},
      {{"show", "led0", "--fields", "manual_intensity,light"},
       "Manual intensity  100\nLight             led0\n"},
      {{"show", "led1", "--terse", "--fields", "leds,valid_intensity,angle,manual_led_intensities"},
       "4\t0 to 255\tnot supported\t255 255 255 255\n"},
  };
  for (const auto& [words, out] : cases) {
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 0) << joined(words) << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, out) << joined(words);
    EXPECT_EQ(outcome.err, "") << joined(words);
  }
}

// With --json, --fields chooses the members, in its order.
TEST_F(Device, FieldsChooseTheJsonMembers) {
  EXPECT_EQ(
      document_of({"list", "--fields", "leds,light"}),
      (json{{"lights", {{{"leds", 8}, {"light", "led0"}}, {{"leds", 4}, {"light", "led1"}}}}}));
  EXPECT_EQ(document_of({"show", "led1", "--fields", "angle,type"}),
            (json{{"angle", nullptr}, {"type", "white"}}));
  const std::string out = tool({"--json", "show", "led1", "--fields", "angle,type"}).out;
  EXPECT_LT(out.find("\"angle\""), out.find("\"type\"")) << out;
}

// ---- get: one value, as show has it ------------------------------------------------

TEST_F(Device, GetPrintsTheValueShowHas) {
  struct row {
    arguments words;
    std::string text;
    json document;
  };
  const row cases[] = {
      {{"led0", "type"}, "IR\n", "IR"},
      {{"led0", "leds"}, "8\n", 8},
      {{"led0", "enabled"}, "yes\n", true},
      {{"led0", "on"}, "no\n", false},
      {{"led0", "intensity"}, "100\n", 100},
      {{"led1", "valid-intensity"}, "0 to 255\n", {{"lower", 0}, {"upper", 255}}},
      {{"led0", "valid-angle"}, "10 to 60\n", {{"lower", 10}, {"upper", 60}}},
      {{"led0", "day-night-sync-enabled"}, "yes\n", true},
      {{"led1", "manual-led-intensities"}, "255 255 255 255\n", {255, 255, 255, 255}},
  };
  for (const row& c : cases) {
    arguments words = {"get"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const run_outcome text = tool(words);
    EXPECT_EQ(text.status, 0) << joined(words) << "\n" << text.err;
    EXPECT_EQ(text.out, c.text) << joined(words);
    EXPECT_EQ(document_of(words), c.document) << joined(words);
  }
  // Every setting that show lists, under show's key.
  const json light = show("led0");
  for (const char* name : {"manual-intensity", "automatic-angle", "uses-day-night", "angle"}) {
    // Settings are typed with hyphens and JSON keys have underscores: manual-intensity is looked
    // up as manual_intensity.
    std::string key = name;
    std::replace(key.begin(), key.end(), '-', '_');
    EXPECT_EQ(document_of({"get", "led0", name}), light[key]) << name;
  }
}

// What show lists as not supported, get reports as the refusal it is.
TEST_F(Device, GetReportsWhatTheLightDoesNotSupport) {
  const run_outcome outcome = tool({"get", "led1", "manual-angle"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tarselctl: reading manual angle of led1: Feature not supported\n");
  expect_error(tool({"--json", "get", "led1", "angle"}), "tarsel-error-quark", 3,
               "Feature not supported");
}

// ---- Settings, each read back --------------------------------------------------

struct setting_case {
  arguments set;  // after "set led0"
  std::string confirmation;
  json expected;  // members of "show led0" afterwards
};

TEST_F(Device, EverySettingIsReadBack) {
  // Side effects are part of the rows. While intensity is not automatic, manual-intensity 40
  // becomes the intensity in use as well, and manual-angle 25 the angle; automatic-angle moves the
  // angle from 10 to 60. The confirmation gives a yes-or-no value in one spelling, so active on is
  // answered with "set to yes".
  const std::vector<setting_case> cases = {
      {{"intensity", "42"}, "led0: intensity set to 42\n", {{"intensity", 42}}},
      {{"enabled", "no"}, "led0: enabled set to no\n", {{"enabled", false}}},
      {{"manual-on", "yes"}, "led0: manual-on set to yes\n", {{"on", true}}},
      {{"automatic-intensity", "yes"},
       "led0: automatic-intensity set to yes\n",
       {{"automatic_intensity", true}, {"intensity", 0}}},  // by day the lower bound
      {{"day-night-sync-enabled", "no"},
       "led0: day-night-sync-enabled set to no\n",
       {{"day_night_sync_enabled", false}}},
      {{"angle", "30"}, "led0: angle set to 30\n", {{"angle", 30}}},
      {{"active", "on"}, "led0: active set to yes\n", {{"on", true}}},
      {{"manual-intensity", "40"},
       "led0: manual-intensity set to 40\n",
       {{"manual_intensity", 40}, {"intensity", 40}}},
      {{"automatic-angle", "yes"},
       "led0: automatic-angle set to yes\n",
       {{"automatic_angle", true}, {"angle", 60}}},
      {{"manual-angle", "25"},
       "led0: manual-angle set to 25\n",
       {{"manual_angle", 25}, {"angle", 25}}},
      {{"day-night-sync", "yes"},
       "led0: day-night-sync set to yes\n",
       {{"day_night_sync", true}, {"uses_day_night", true}}},
  };
  for (const auto& [words, confirmation, expected] : cases) {
    // Without a reset the rows would build on each other: automatic-intensity from an earlier row
    // would still be on when manual-intensity 40 expects to see 40 as the intensity in use.
    reset_device();
    arguments command = {"set", "led0"};
    command.insert(command.end(), words.begin(), words.end());
    const run_outcome outcome = tool(command);
    EXPECT_EQ(outcome.status, 0) << joined(command) << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, confirmation);
    // Read by a new process, so the value must have been kept by the service and not by the tool.
    const json light = show("led0");
    for (const auto& [key, value] : expected.items()) {
      EXPECT_EQ(light[key], value) << joined(command) << ": " << key;
    }
  }
}

TEST_F(Device, SetJsonNamesLightSettingAndValue) {
  EXPECT_EQ(document_of({"set", "led0", "manual-intensity", "40"}),
            (json{{"light", "led0"}, {"setting", "manual-intensity"}, {"value", 40}}));
  EXPECT_EQ(document_of({"set", "led1", "enabled", "no"}),
            (json{{"light", "led1"}, {"setting", "enabled"}, {"value", false}}));
  EXPECT_EQ(document_of({"set", "led0", "power-intensity", "0.25"}),
            (json{{"light", "led0"}, {"setting", "power-intensity"}, {"value", 0.25}}));
}

TEST_F(Device, ChangesShowInTheList) {
  ASSERT_EQ(tool({"set", "led1", "enabled", "no"}).status, 0);
  ASSERT_EQ(tool({"set", "led1", "automatic-intensity", "yes"}).status, 0);
  const json lights = document_of({"list"})["lights"];
  EXPECT_EQ(lights[1]["enabled"], false);
  EXPECT_EQ(lights[1]["automatic_intensity"], true);
  EXPECT_EQ(lights[0]["enabled"], true);
}

// ---- LEDs -------------------------------------------------------------------------

TEST_F(Device, OneLedIsSetAndReadBack) {
  const run_outcome set = tool({"led", "led0", "set", "3", "75"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "led0: LED 3 manual intensity set to 75\n");

  EXPECT_EQ(document_of({"led", "led0", "get", "3"}),
            (json{{"light", "led0"}, {"type", "manual"}, {"index", 3}, {"intensity", 75}}));
  EXPECT_EQ(tool({"led", "led0", "get", "3"}).out, "LED  MANUAL INTENSITY\n3    75\n");
  const std::vector<int> manual = {100, 100, 100, 75, 100, 100, 100, 100};
  EXPECT_EQ(document_of({"led", "led0", "get"})["intensities"], manual);
  EXPECT_EQ(document_of({"led", "led0", "get", "--automatic"})["intensities"],
            std::vector<int>(8, 100));
}

TEST_F(Device, AllLedsAreSetAndReadBack) {
  const run_outcome set = tool({"led", "led1", "set-all", "10,20", "30", "40", "--automatic"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "led1: automatic intensities of 4 LEDs set to 10 20 30 40\n");

  const std::vector<int> automatic = {10, 20, 30, 40};
  EXPECT_EQ(document_of({"led", "led1", "get", "--automatic"}),
            (json{{"light", "led1"}, {"type", "automatic"}, {"intensities", automatic}}));
  EXPECT_EQ(show("led1")["automatic_led_intensities"], automatic);
  EXPECT_EQ(show("led1")["manual_led_intensities"], std::vector<int>(4, 255));
  EXPECT_EQ(document_of({"led", "led1", "set-all", "1,2,3,4"}),
            (json{{"light", "led1"}, {"type", "manual"}, {"intensities", {1, 2, 3, 4}}}));
}

// ---- Standard output that fails ---------------------------------------------------

// The command is carried out (a setting is made) but its result is lost: the
// tool says so and ends with status 4.
TEST_F(Device, OutputThatCannotBeWrittenEndsWithStatus4) {
  struct row {
    arguments words;
    standard_output output;
    std::string reason;
  };
  const row cases[] = {
      {{"show", "led0"}, standard_output::full_device, "No space left on device"},
      {{"--json", "show", "led0"}, standard_output::full_device, "No space left on device"},
      {{"list"}, standard_output::closed, "Bad file descriptor"},
      {{"set", "led0", "intensity", "5"}, standard_output::full_device, "No space left on device"},
      {{"--json", "led", "led0", "set", "1", "5"}, standard_output::closed, "Bad file descriptor"},
  };
  for (const row& c : cases) {
    const run_outcome outcome = run_tool(c.words, sim_environment::bus().address(), c.output);
    EXPECT_EQ(outcome.status, 4) << joined(c.words);
    EXPECT_EQ(outcome.err, "tarselctl: cannot write standard output: " + c.reason + "\n")
        << joined(c.words);
  }
  // 5 comes from the set row, whose confirmation could not be written: status 4 does not mean that
  // nothing was changed.
  EXPECT_EQ(show("led0")["intensity"], 5);
}

// ---- Refusals: status 1, the service's error ---------------------------------------

struct refusal_case {
  arguments words;
  // As text a refusal reads "tarselctl: ", what_failed, ": " and message. The JSON document has
  // domain, code and message and leaves what_failed out.
  std::string what_failed;
  std::string domain;
  int code;
  std::string message;
};

// The two domains number their errors separately. Code 4 is an invalid light identifier from the
// library and a light without angle control from the logic service, so a code means nothing
// without its domain.
constexpr const char* library = "tarsel-error-quark";
constexpr const char* logic = "tarsel-logic-error-quark";

// Values are chosen so that the tool's own checks let them through and the service decides.
// 1,2,3,256 has the four values led1 needs, so the count is right and only 256 is outside 0..255.
// show led9 --fields light asks only for the identifier, which the user typed, yet the type is
// read and the unknown light is refused.
const std::vector<refusal_case> refusal_cases = {
    {{"set", "led0", "intensity", "1000"},
     "setting intensity of led0",
     library,
     5,
     "Invalid intensity value"},
    {{"set", "led0", "angle", "5"},
     "setting angle of led0",
     library,
     7,
     "Invalid angle of illumination value"},
    {{"set", "led1", "angle", "20"}, "setting angle of led1", library, 3, "Feature not supported"},
    {{"set", "led0", "power-intensity", "1.5"},
     "setting power-intensity of led0",
     library,
     5,
     "Invalid intensity value"},
    {{"show", "led9"}, "reading type of led9", library, 4, "Invalid light identifier"},
    {{"show", "led9", "--fields", "light"},
     "reading type of led9",
     library,
     4,
     "Invalid light identifier"},
    {{"led", "led1", "set-all", "1,2,3,256"},
     "setting the LEDs of led1",
     library,
     5,
     "Invalid intensity value"},
    {{"set", "led0", "manual-intensity", "1000"},
     "setting manual-intensity of led0",
     logic,
     2,
     "Intensity 1000 outside 0..100 of led0"},
    {{"set", "led1", "manual-angle", "20"},
     "setting manual-angle of led1",
     logic,
     4,
     "led1 has no angle of illumination control"},
    {{"set", "led9", "active", "yes"}, "setting active of led9", logic, 1, "No light \"led9\""},
};

TEST_F(Device, RefusalsEndWithStatus1) {
  for (const auto& [words, what_failed, domain, code, message] : refusal_cases) {
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 1) << joined(words);
    EXPECT_EQ(outcome.out, "") << joined(words);
    EXPECT_EQ(outcome.err, "tarselctl: " + what_failed + ": " + message + "\n") << joined(words);
  }
}

TEST_F(Device, RefusalsWithJsonAreOneErrorDocument) {
  for (const auto& [tool_words, what_failed, domain, code, message] : refusal_cases) {
    // Built front to back: GCC 12 optimising reports a false
    // -Wnull-dereference for an insertion at the front.
    arguments words{"--json"};
    words.insert(words.end(), tool_words.begin(), tool_words.end());
    const run_outcome outcome = tool(words);
    EXPECT_EQ(outcome.status, 1) << joined(words);
    expect_error(outcome, domain, code, message);
  }
}

// An LED the light does not have, or a number of intensities other than its
// LEDs, is the user's mistake, told with the LEDs there are; the controller
// would call it an unknown light or an invalid intensity.
TEST_F(Device, LedIndexOrCountOutsideTheLightIsBadUsage) {
  struct row {
    arguments words;
    std::string err;
  };
  // The numbers lie just outside: led0 has LEDs 0 to 7, so 8 is the first one too many, and -1 is
  // below the first of led1. For set-all the values are counted across all words, so 1,2 and 3,4
  // and 5 are five for a light with four.
  const row cases[] = {
      {{"led", "led0", "get", "8"},
       "tarselctl: reading LED 8 of led0: led0 has no LED 8; its 8 LEDs are numbered 0 to 7\n"},
      {{"led", "led0", "set", "8", "5"},
       "tarselctl: setting LED 8 of led0: led0 has no LED 8; its 8 LEDs are numbered 0 to 7\n"},
      {{"led", "led1", "get", "-1", "--automatic"},
       "tarselctl: reading LED -1 of led1: led1 has no LED -1; its 4 LEDs are numbered 0 to 3\n"},
      {{"led", "led1", "set", "4", "5"},
       "tarselctl: setting LED 4 of led1: led1 has no LED 4; its 4 LEDs are numbered 0 to 3\n"},
      {{"led", "led0", "set-all", "1,2,3"},
       "tarselctl: setting the LEDs of led0: led0 has 8 LEDs; give one intensity for each, not "
       "3\n"},
      {{"led", "led1", "set-all", "1,2", "3,4", "5", "--automatic"},
       "tarselctl: setting the LEDs of led1: led1 has 4 LEDs; give one intensity for each, not "
       "5\n"},
  };
  for (const row& c : cases) {
    const run_outcome outcome = tool(c.words);
    EXPECT_EQ(outcome.status, 2) << joined(c.words);
    EXPECT_EQ(outcome.out, "") << joined(c.words);
    EXPECT_EQ(outcome.err, c.err) << joined(c.words);
  }
  const run_outcome document = tool({"--json", "led", "led0", "set", "8", "5"});
  EXPECT_EQ(document.status, 2);
  expect_error(document, "tarselctl", 2, "led0 has no LED 8; its 8 LEDs are numbered 0 to 7");
  EXPECT_EQ(show("led1")["automatic_led_intensities"], std::vector<int>(4, 255));  // none sent
  // An unknown light fails on its LED count, as the service says.
  const run_outcome unknown = tool({"led", "led9", "get", "0"});
  // Status 1 and not 2: the tool learns that led9 does not exist only from the service's refusal,
  // while a bad index is found by comparing with a count it did get.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "tarselctl: reading LED 0 of led9: Invalid light identifier\n");
}

TEST_F(Device, WithoutALightCardLightsAreRefused) {
  // Nothing in the test puts the card back; that is left to the reset in the next test's SetUp.
  // With no card, status still succeeds and counts 0 lights, while a call for a light is refused.
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(false));
  const json status = document_of({"status"});
  EXPECT_EQ(status["lights"], 0);
  EXPECT_EQ(status["capability_bits"], 0);

  const run_outcome outcome = tool({"--json", "show", "led0"});
  EXPECT_EQ(outcome.status, 1);
  expect_error(outcome, library, 8, "No card detected");

  // The inventory is empty, no failure: the table says nothing, the reason
  // goes to standard error.
  const run_outcome list = tool({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "LIGHT  TYPE  LEDS  ENABLED  ON  DAY/NIGHT SYNC  AUTO INTENSITY  AUTO ANGLE\n");
  EXPECT_EQ(list.err, "tarselctl: the controller lists no lights: No card detected\n");
  EXPECT_EQ(document_of({"list"}), (json{{"lights", json::array()}}));
}

TEST_F(Device, StatusTellsNight) {
  ASSERT_TRUE(sim_environment::bus().set_day(false));
  EXPECT_EQ(document_of({"status"})["day"], false);
  EXPECT_NE(tool({"status"}).out.find("Time of day             night\n"), std::string::npos);
}

// One setting the controller refuses as unsupported does not fail show; any
// other refusal does.
TEST_F(Device, ShowFailsOnlyForRefusalsOtherThanUnsupported) {
  // fail_next takes the controller's own numbers, which differ from the library's codes: the
  // controller's 5 arrives as the library's 3, not supported, and its 6 as the library's 8, no
  // card.
  ASSERT_TRUE(sim_environment::bus().fail_next("GetIntensity", 5));  // not supported
  const json light = show("led0");
  EXPECT_TRUE(light["intensity"].is_null());
  EXPECT_EQ(light["manual_intensity"], 100);

  ASSERT_TRUE(sim_environment::bus().fail_next("GetIntensity", 6));  // no card
  const run_outcome outcome = tool({"show", "led0"});
  EXPECT_EQ(outcome.status, 1);
  // The type had been read before the intensity failed, yet nothing of it may be printed: show
  // writes its table only when all reads are through.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tarselctl: reading intensity of led0: No card detected\n");
}

// ---- Nobody answering: status 3 --------------------------------------------------

struct bus_error_case {
  int code;
  int status;
};

// The logic service's bus errors reach the tool unchanged; those that mean no
// answer end with status 3, the others with 1.
TEST_F(Device, LogicServiceBusErrorsByKind) {
  // The first six codes mean that no answer came: no owner of the name, no reply, a time-out or a
  // lost connection. In the last three somebody did answer and refused.
  const std::vector<bus_error_case> cases = {
      {G_DBUS_ERROR_SERVICE_UNKNOWN, 3}, {G_DBUS_ERROR_NAME_HAS_NO_OWNER, 3},
      {G_DBUS_ERROR_NO_REPLY, 3},        {G_DBUS_ERROR_TIMEOUT, 3},
      {G_DBUS_ERROR_TIMED_OUT, 3},       {G_DBUS_ERROR_DISCONNECTED, 3},
      {G_DBUS_ERROR_ACCESS_DENIED, 1},   {G_DBUS_ERROR_INVALID_ARGS, 1},
      {G_DBUS_ERROR_FAILED, 1},
  };
  const char* domain = g_quark_to_string(G_DBUS_ERROR);
  for (const auto& [code, status] : cases) {
    // Armed anew for every row, since one armed failure serves one call. The tool has to pass
    // domain and code through as they are, which is what the last two checks compare.
    fail_next_in_domain("SetManualIntensity", domain, code);
    const run_outcome outcome = tool({"--json", "set", "led0", "manual-intensity", "40"});
    EXPECT_EQ(outcome.status, status) << "code " << code;
    const json error = json::parse(outcome.out)["error"];
    EXPECT_EQ(error["domain"], domain);
    EXPECT_EQ(error["code"], code);
  }
}

// The library reports the controller's proxy failure as its proxy error.
TEST_F(Device, ControllerProxyFailureEndsWithStatus3) {
  // The type is the first thing show reads, so the armed failure meets the first call. The
  // controller's 1 becomes the library's 2, the same error as without a bus, and so the same
  // status 3.
  ASSERT_TRUE(sim_environment::bus().fail_next("GetLEDType", 1));
  const run_outcome outcome = tool({"--json", "show", "led0"});
  EXPECT_EQ(outcome.status, 3);
  expect_error(outcome, library, 2, "Failure to obtain proxy object");
}

// A bus without the services: the logic service's answer says nobody is
// there (3); the library turns the controller's into its internal error (1).
TEST(EmptyBus, LogicServiceUnreachableControllerInternal) {
  GError* error = nullptr;
  const auto bus = tarsel::bus::private_bus::create("tarsel-sim", &error);
  // start is tried only on a bus that was created, and the message is read only if an error was
  // set. The bus runs with no service on it, unlike no_bus, where not even a connection can be
  // made.
  ASSERT_TRUE(bus && bus->start(&error)) << (error ? error->message : "");

  const run_outcome logic_call = run_tool({"set", "led0", "active", "yes"}, bus->address());
  EXPECT_EQ(logic_call.status, 3) << logic_call.err;
  EXPECT_EQ(logic_call.err.rfind("tarselctl: setting active of led0: ", 0), 0u) << logic_call.err;

  const run_outcome controller_call = run_tool({"--json", "status"}, bus->address());
  // 1 and not 3, because the library reports its code 10 here and the tool goes by the error it is
  // given: 10 does not say that nobody answered.
  EXPECT_EQ(controller_call.status, 1);
  expect_error(controller_call, library, 10, "Unspecified internal error");
}

// ---- The library's diagnostic lines ------------------------------------------------

TEST_F(Device, LibraryDiagnosticsStayOffStandardOutput) {
  ASSERT_TRUE(sim_environment::bus().fail_next("GetAllLED", 9));
  const run_outcome quiet = tool({"--json", "list"});
  EXPECT_EQ(quiet.status, 1);
  expect_error(quiet, library, 10, "Unspecified internal error");

  // Armed again because the quiet run used up the first failure.
  ASSERT_TRUE(sim_environment::bus().fail_next("GetAllLED", 9));
  const run_outcome verbose = tool({"--json", "--verbose", "list"});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_NO_THROW(json::parse(verbose.out)) << verbose.out;
  EXPECT_EQ(verbose.err,
            "tarselctl: library: Failed to get LED info (Unspecified internal error)\n");
}

// ---- Under `tarsel-sim run`, as the demo runs it -------------------------------------

// tarsel-sim run -- tarselctl <words>
run_outcome run_under_simulator(const arguments& words) {
  arguments simulator_words{"run", "--"};
  // The result reads tarsel-sim run -- tarselctl words. The -- ends the simulator's own options,
  // so that an option among the words reaches the tool. The status returned is the simulator's,
  // which has to be the tool's status passed on.
  const arguments tool = tarsel::test::build_program_command(TARSELCTL_PATH, words);
  simulator_words.insert(simulator_words.end(), tool.begin(), tool.end());
  return run_program(tarsel::test::build_program_command(TARSEL_SIM_PATH, simulator_words));
}

TEST(RunMode, StatusAndExitStatusPassThrough) {
  const run_outcome status = run_under_simulator({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, expected_file("status.txt"));

  const run_outcome refused = run_under_simulator({"set", "led0", "intensity", "1000"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tarselctl: setting intensity of led0: Invalid intensity value\n");
}

// ---- Text from the service that would act on the terminal ------------------------

// What the type holds, as the device file writes it (\n and \\ are the key
// file's escapes), as the service sends it, and as the tool shows it.
constexpr const char* hostile_type_in_file = "\x1b]0;owned\x07\x1b[2J\\nX\\\\\\t\xc2\x9b";
// The three forms have to change together. The bytes c2 9b at the end are U+009B in UTF-8, a
// control character above ASCII; the tab and the backslash test that the escaping can be undone,
// the newline that a value cannot break its line.
constexpr const char* hostile_type = "\x1b]0;owned\x07\x1b[2J\nX\\\t\xc2\x9b";
constexpr const char* hostile_type_shown = R"(\x1b]0;owned\x07\x1b[2J\x0aX\\\x09\xc2\x9b)";

// Bytes that a terminal takes as control: C0 but the line ends, DEL, C1.
bool has_controls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, 0xc2 would be negative and count as smaller than 0x20; as unsigned
    // char the ranges hold.
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return true;
    // The controls U+0080 to U+009F are c2 followed by 80 to 9f in UTF-8. c2 9b is therefore one,
    // while c2 a0 and above are not. The length is checked first, so that a c2 at the very end
    // does not lead to a read past the text.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

// Writes a device file with one light whose type holds control characters. Every tool() call
// starts a simulator of its own with that file, so the calls of a test share nothing but the file.
class HostileDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* folder = g_dir_make_tmp("tarselctl-test-XXXXXX", nullptr);
    // Checked before the copy, because a std::string cannot be built from a null pointer. The name
    // is GLib's allocation: copied, then released with g_free.
    ASSERT_NE(folder, nullptr);
    folder_ = folder;
    g_free(folder);
    device_ = folder_ + "/hostile.ini";
    const std::string text =
        std::string{"[light 0]\ntype="} + hostile_type_in_file + "\nleds=2\nintensity-range=0;10\n";
    ASSERT_TRUE(g_file_set_contents(device_.c_str(), text.c_str(), -1, nullptr));
  }
  void TearDown() override {
    // The file goes first, since a folder can only be removed empty.
    g_remove(device_.c_str());
    g_rmdir(folder_.c_str());
  }

  run_outcome tool(const arguments& words) const {
    arguments simulator_words = {"run", "--device", device_, "--"};
    const arguments tool = tarsel::test::build_program_command(TARSELCTL_PATH, words);
    simulator_words.insert(simulator_words.end(), tool.begin(), tool.end());
    return run_program(tarsel::test::build_program_command(TARSEL_SIM_PATH, simulator_words));
  }

  std::string folder_;
  std::string device_;
};

TEST_F(HostileDevice, TextOutputShowsControlsEscapedOneValueOneCell) {
  const run_outcome list = tool({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_FALSE(has_controls(list.out)) << list.out;
  const std::string shown = hostile_type_shown;
  // The column is as wide as the escaped text, 42 characters, so the header's 4 letters are
  // followed by 42 - 4 + 2 = 40 blanks, the last two separating the columns. The width counts what
  // is printed, not the bytes the service sent.
  const std::string padding(shown.size() - 4 + 2, ' ');  // under the TYPE header
  EXPECT_EQ(list.out, "LIGHT  TYPE" + padding +
                          "LEDS  ENABLED  ON  DAY/NIGHT SYNC  AUTO INTENSITY  AUTO ANGLE\n"
                          "led0   " +
                          shown + "  2     yes      no  no              no              no\n");

  const run_outcome show = tool({"show", "led0"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_FALSE(has_controls(show.out)) << show.out;
  EXPECT_NE(show.out.find("\nType                       " + shown + "\n"), std::string::npos)
      << show.out;
}

// A tab or a newline in a value neither separates nor ends a line, and
// printf '%b' gives the text back, as the help says.
TEST_F(HostileDevice, TerseOutputKeepsOneValueOneFieldAndCanBeReadBack) {
  const std::string shown = hostile_type_shown;
  const run_outcome list = tool({"list", "--terse", "--fields", "light,type,leds"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "led0\t" + shown + "\t2\n");
  const run_outcome show = tool({"show", "led0", "--terse", "--fields", "type"});
  EXPECT_EQ(show.out, shown + "\n");

  const run_outcome read_back = run_program({"/bin/bash", "-c", "printf '%b' \"$1\"", "-", shown});
  EXPECT_EQ(read_back.status, 0) << read_back.err;
  EXPECT_EQ(read_back.out, hostile_type);
}

TEST_F(HostileDevice, JsonKeepsTheTextExactly) {
  const run_outcome list = tool({"--json", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  // The document escapes the controls in its raw text, the one above ASCII included, and parsing
  // gives back the same bytes.
  EXPECT_FALSE(has_controls(list.out)) << list.out;
  EXPECT_EQ(json::parse(list.out)["lights"][0]["type"], hostile_type);
}

// ---- monitor ---------------------------------------------------------------------

// Generous: under valgrind or emulation a round of reads takes far longer
// than here.
constexpr int line_timeout_ms = 30'000;
// The bound on SIGINT and SIGTERM is a second; this only keeps a broken
// monitor from hanging the test. A call on a frozen bus waits 25 s or more.
constexpr int exit_timeout_ms = 10'000;

// A bus of the test's own, with `tarsel-sim serve` on it that the test can
// stop and start again, as a service restart looks to a client.
class MonitoredService : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    bus_ = tarsel::bus::private_bus::create("tarselctl-monitor", &error);
    ASSERT_TRUE(bus_ && bus_->start(&error)) << (error ? error->message : "");
    start_service();
  }

  // Returns once the service answers, so that a monitor started next finds
  // it there and its first events are the device's state.
  void start_service() {
    // The service is told its bus by --address; no_bus as its surrounding address keeps it from
    // finding another. After a stop, the assignment replaces the process that has already ended.
    service_ = std::make_unique<running_program>(
        tarsel::test::build_program_command(TARSEL_SIM_PATH,
                                            {"serve", "--address", bus_->address()}),
        no_bus);
    // The clock counts microseconds, the constant milliseconds: 30'000 * 1000 is 30 s. Widening to
    // gint64 first keeps the product from being computed as int.
    const gint64 deadline = g_get_monotonic_time() + gint64{line_timeout_ms} * 1000;
    while (run_tool({"status"}, bus_->address()).status != 0) {
      ASSERT_LT(g_get_monotonic_time(), deadline) << "tarsel-sim does not answer";
      g_usleep(10'000);
    }
  }

  void stop_service() {
    service_->send(SIGTERM);
    int status = -1;
    // The wait makes sure that the service is gone before the test goes on, and status 0 that it
    // ended by itself: a death by the signal would give -1.
    ASSERT_TRUE(service_->wait_exit(status, exit_timeout_ms));
    EXPECT_EQ(status, 0);
  }

  std::unique_ptr<running_program> monitor(const arguments& words) const {
    return std::make_unique<running_program>(tool_command(words), bus_->address());
  }

  // Reads lines until each text has been in one of them; all of them.
  static std::vector<std::string> lines_until(running_program& program,
                                              std::vector<std::string> texts) {
    std::vector<std::string> lines;
    std::string line;
    // The order of the texts does not matter and one line may settle several. line_timeout_ms
    // applies to each line and not to the loop, which also ends when the output does.
    while (!texts.empty() && program.next_line(line, line_timeout_ms)) {
      lines.push_back(line);
      std::erase_if(
          texts, [&line](const std::string& text) { return line.find(text) != std::string::npos; });
    }
    // googletest evaluates the streamed message only on failure, when texts is not empty, so
    // front() has an element.
    EXPECT_TRUE(texts.empty()) << "no line with " << texts.front() << " after:\n" << joined(lines);
    return lines;
  }

  static void expect_exit_status_0(running_program& program) {
    int status = -1;
    ASSERT_TRUE(program.wait_exit(status, exit_timeout_ms)) << "still running";
    EXPECT_EQ(status, 0);
  }

  // Members are destroyed in reverse order, so the service ends before its bus; swapping the two
  // would take the bus away under a running service.
  std::unique_ptr<tarsel::bus::private_bus> bus_;
  std::unique_ptr<running_program> service_;
};

using ordered = nlohmann::ordered_json;
using events = std::vector<ordered>;

// The library's event fields, in this order, in every line.
const std::vector<std::string> event_keys = {"version", "sequence", "time",  "kind",    "initial",
                                             "light",   "setting",  "value", "previous"};

// Reads events until `done` holds for all of them so far; all of them.
events events_until(running_program& program, const std::function<bool(const events&)>& done) {
  events seen;
  std::string line;
  // done is asked before each read, so no event beyond the one that satisfied it is taken; the
  // next call continues right behind it. The first time it sees an empty list and has to cope with
  // that.
  while (!done(seen) && program.next_line(line, line_timeout_ms)) {
    seen.push_back(ordered::parse(line));
  }
  EXPECT_TRUE(done(seen)) << "not there after:\n" << ordered(seen).dump(1);
  return seen;
}

// The rest of the events, until monitor ends its output.
events events_to_the_end(running_program& program) {
  // false from next_line may mean the end of the output or 30 s of silence, so callers check
  // afterwards that the process has exited.
  events seen;
  std::string line;
  while (program.next_line(line, line_timeout_ms)) seen.push_back(ordered::parse(line));
  return seen;
}

// light null: a setting of the device.
const ordered* find_change(const events& seen, const ordered& light, const char* setting,
                           bool initial) {
  // The first match is returned as a pointer into seen, valid only until that vector grows; the
  // restart test therefore searches anew after each append.
  for (const ordered& event : seen) {
    if (event["kind"] == "changed" && event["light"] == light && event["setting"] == setting &&
        event["initial"] == initial) {
      return &event;
    }
  }
  return nullptr;
}

auto has_change(const ordered& light, const char* setting, bool initial) {
  // light is copied into the function and setting stays a pointer, so callers pass string
  // literals, which outlive it.
  return [=](const events& seen) { return find_change(seen, light, setting, initial) != nullptr; };
}

auto has_kind(const char* kind) {
  // Looks at the last event alone. As events_until asks after every event, reading stops at the
  // first one of the kind; the check for empty covers the question before the first read.
  return [=](const events& seen) { return !seen.empty() && seen.back()["kind"] == kind; };
}

void append(events& all, const events& more) {
  all.insert(all.end(), more.begin(), more.end());
}

ordered change(const ordered& value, const ordered& previous) {
  return {{"value", value}, {"previous", previous}};
}

ordered change_of(const ordered* event) {
  // A text never equals an object of value and previous, so a change that was not found shows up
  // as a failed comparison instead of a read through null.
  if (!event) return "none";
  return change((*event)["value"], (*event)["previous"]);
}

// Every line has every key of the library's events, and the sequence counts
// them from 1.
void expect_schema(const events& all) {
  // ISO 8601 with milliseconds and an offset, 10 + 1 + 8 + 4 + 6 = 29 characters.
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
  for (size_t index = 0; index < all.size(); ++index) {
    const ordered& event = all[index];
    std::vector<std::string> keys;
    for (const auto& [key, unused] : event.items()) keys.push_back(key);
    EXPECT_EQ(keys, event_keys) << event;
    EXPECT_EQ(event["version"], 1) << event;
    // Holds only for the events from the very first one without a gap, so a caller has to append
    // each batch it reads, in order.
    EXPECT_EQ(event["sequence"], index + 1) << event;
    EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(), stamp)) << event;
  }
}

TEST_F(MonitoredService, JsonLinesAreTheLibrarysEventsThroughARestart) {
  auto watching = monitor({"--json", "monitor", "--interval", "0.2"});
  events all = events_until(*watching, [](const events& seen) {
    for (const char* setting : {"intensity", "type", "valid-intensity", "manual-led-intensities"}) {
      if (!find_change(seen, "led0", setting, true)) return false;
    }
    return true;
  });
  EXPECT_EQ(all.front()["initial"], true);
  const auto added = std::find_if(all.begin(), all.end(), [](const ordered& event) {
    return event["kind"] == "light-added" && event["light"] == "led0";
  });
  ASSERT_NE(added, all.end());
  EXPECT_EQ(*added, (ordered{{"version", 1},
                             {"sequence", (*added)["sequence"]},
                             {"time", (*added)["time"]},
                             {"kind", "light-added"},
                             {"initial", true},
                             {"light", "led0"},
                             {"setting", nullptr},
                             {"value", nullptr},
                             {"previous", nullptr}}));
  const ordered* day = find_change(all, nullptr, "day", true);
  EXPECT_EQ(change_of(day), change(true, nullptr));
  const ordered* intensity = find_change(all, "led0", "intensity", true);
  ASSERT_TRUE(intensity);
  EXPECT_LT((*added)["sequence"], (*intensity)["sequence"]);
  // i, s, (ii) and ai, as their JSON forms.
  EXPECT_EQ(change_of(intensity), change(100, nullptr));
  EXPECT_EQ(change_of(find_change(all, "led0", "type", true)), change("IR", nullptr));
  EXPECT_EQ(change_of(find_change(all, "led0", "valid-intensity", true)),
            change({0, 100}, nullptr));
  const ordered* leds = find_change(all, "led0", "manual-led-intensities", true);
  ASSERT_TRUE(leds);
  EXPECT_TRUE((*leds)["value"].is_array() && (*leds)["value"].size() == 8) << *leds;

  ASSERT_EQ(run_tool({"set", "led0", "intensity", "42"}, bus_->address()).status, 0);
  append(all, events_until(*watching, has_change("led0", "intensity", false)));
  EXPECT_EQ(change_of(find_change(all, "led0", "intensity", false)), change(42, 100));

  stop_service();
  append(all, events_until(*watching, has_kind("service-gone")));
  start_service();
  // The previous read stopped at service-gone, so the next event in line has to be service-back.
  // The monitor keeps the last value over the outage: intensity starts again at 100 and is
  // reported as a change from 42, not as an initial value.
  const events back = events_until(*watching, has_change("led0", "intensity", false));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.front()["kind"], "service-back");
  // Back with the device as it starts: the intensity set above is gone.
  EXPECT_EQ(change_of(find_change(back, "led0", "intensity", false)), change(100, 42));
  append(all, back);
  for (const ordered& event : all) {
    if (event["kind"] != "changed") {
      EXPECT_TRUE(event["setting"].is_null() && event["value"].is_null() &&
                  event["previous"].is_null())
          << event;
    }
  }
  expect_schema(all);

  watching->send(SIGINT);
  expect_exit_status_0(*watching);
}

// One light, text lines: an ISO 8601 time stamp first, one event a line.
TEST_F(MonitoredService, TextLinesOfTheLightsAsked) {
  auto watching = monitor({"monitor", "led1", "--interval", "0.2"});
  const std::vector<std::string> start =
      lines_until(*watching, {"led1 added", "led1 type=white", "led1 valid-intensity=0 to 255",
                              "led1 enabled=yes", "day=yes"});
  ASSERT_EQ(run_tool({"set", "led1", "enabled", "no"}, bus_->address()).status, 0);
  const std::vector<std::string> change = lines_until(*watching, {"led1 enabled=no"});
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
  for (const auto* lines : {&start, &change}) {
    for (const std::string& line : *lines) {
      EXPECT_TRUE(std::regex_search(line, stamp)) << line;
      EXPECT_EQ(line.find("led0"), std::string::npos) << line;
    }
  }
  // 29 characters of time stamp and one blank come before the event.
  EXPECT_EQ(change.back().substr(30), "led1 enabled=no (was yes)");
  watching->send(SIGTERM);
  expect_exit_status_0(*watching);
}

// The initial state is no change: --count counts what comes after it.
TEST_F(MonitoredService, CountEndsAfterThatManyChanges) {
  auto watching = monitor({"--json", "monitor", "led0", "--count", "1", "--interval", "0.2"});
  // The monitor must have read intensity once before it is set; otherwise 42 would be its initial
  // value and nothing would be left to count.
  events_until(*watching, has_change("led0", "intensity", true));
  ASSERT_EQ(run_tool({"set", "led0", "intensity", "42"}, bus_->address()).status, 0);
  const events rest = events_to_the_end(*watching);
  expect_exit_status_0(*watching);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(change_of(&rest.back()), change(42, 100)) << rest.back();
  EXPECT_EQ(rest.back()["initial"], false);
  // Initial events still to come after intensity are read here as well, so all but the last have
  // to be initial; the last is the one change that --count 1 waits for.
  for (size_t index = 0; index + 1 < rest.size(); ++index) {
    EXPECT_EQ(rest[index]["initial"], true) << rest[index];
  }
}

TEST_F(MonitoredService, TimeoutWithNothingChangingEndsWithStatus5) {
  auto watching =
      monitor({"--json", "monitor", "led0", "--count", "1", "--timeout", "1", "--interval", "0.2"});
  // The initial state must not fulfil --count 1, or the monitor would end with status 0 before its
  // second is up.
  for (const ordered& event : events_to_the_end(*watching)) {
    EXPECT_EQ(event["initial"], true) << event;
  }
  int status = -1;
  ASSERT_TRUE(watching->wait_exit(status, exit_timeout_ms)) << "still running";
  EXPECT_EQ(status, 5);
}

// A reader that has gone wanted no more: monitor ends with status 4, also
// when nothing changes and it has nothing more to write.
TEST_F(MonitoredService, EndsWithStatus4WhenItsReaderGoes) {
  auto watching = monitor({"monitor", "--interval", "0.1"});
  lines_until(*watching, {"led1 added"});
  watching->close_output();
  int status = -1;
  ASSERT_TRUE(watching->wait_exit(status, exit_timeout_ms)) << "still running";
  // Status 4 also shows that the monitor ended by itself: a death by SIGPIPE would be reported as
  // -1.
  EXPECT_EQ(status, 4);

  const run_outcome written = run_tool({"monitor"}, bus_->address(), standard_output::closed_pipe);
  EXPECT_EQ(written.status, 4);
  EXPECT_EQ(written.err, "");
}

// A bus that takes calls and never answers keeps a call waiting for 25 s or
// more; SIGTERM must not wait for it.
TEST_F(MonitoredService, EndsOnSigtermWhileACallWaits) {
  auto watching = monitor({"monitor", "--interval", "0.1"});
  lines_until(*watching, {"led1 added"});
  bus_->freeze();
  g_usleep(500'000);  // the next poll is under way and waits
  watching->send(SIGTERM);
  // exit_timeout_ms is 10 s and the waiting call takes 25 s or more, so an exit within the limit
  // shows that the monitor did not wait for it.
  expect_exit_status_0(*watching);
  // Reached even when the exit check fails, since ASSERT leaves only its helper; the fixture then
  // takes down a bus that runs again.
  bus_->thaw();
}

}  // namespace
}  // namespace tarselctl_test
