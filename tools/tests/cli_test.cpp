// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What tarselctl does without any service: help, version, usage errors
// (status 2, nothing sent) and an unreachable bus (status 3).
#include "run_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarselctl_test {
namespace {

using arguments = std::vector<std::string>;

// Built front to back: GCC 12 optimising reports a false -Wnull-dereference
// for an insertion at the front.
arguments with_json(const arguments& words) {
  arguments with{"--json"};
  with.insert(with.end(), words.begin(), words.end());
  return with;
}

void expect_error_document(const run_outcome& outcome, const std::string& domain, int code) {
  const auto document = nlohmann::json::parse(outcome.out);  // the whole of stdout
  ASSERT_TRUE(document.contains("error")) << outcome.out;
  const auto& error = document["error"];
  EXPECT_EQ(error.size(), 3u) << outcome.out;
  EXPECT_EQ(error["domain"], domain);
  EXPECT_EQ(error["code"], code);
  EXPECT_FALSE(error["message"].get<std::string>().empty());
}

TEST(Version, NamesToolAndLibrary) {
  const run_outcome outcome = run_without_bus({"--version"});
  EXPECT_EQ(outcome.status, 0);
  const std::string version = TARSELCTL_VERSION;
  EXPECT_EQ(outcome.out, "tarselctl " + version + "\nlibtarsel " + version + "\n");
}

TEST(Help, ToolHelpListsCommandsAndExitStatuses) {
  const run_outcome outcome = run_without_bus({"--help"});
  EXPECT_EQ(outcome.status, 0);
  for (const char* text :
       {"list", "status", "show", "set", "led", "--json", "--verbose", "--version", "0  success",
        "1  the service refused", "2  bad usage", "3  the service or the bus could not be reached",
        "4  the result could not be written"}) {
    EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
  }
}

// Every command and setting answers --help with its whole command line.
TEST(Help, EveryCommandHasHelp) {
  const std::vector<std::pair<arguments, std::string>> cases = {
      {{"list"}, "tarselctl [OPTIONS] list"},
      {{"status"}, "tarselctl [OPTIONS] status"},
      {{"show"}, "tarselctl [OPTIONS] show LIGHT"},
      {{"set"}, "tarselctl [OPTIONS] set LIGHT SETTING VALUE"},
      {{"set", "led0", "intensity"}, "set LIGHT intensity N"},
      {{"set", "led0", "enabled"}, "set LIGHT enabled yes|no"},
      {{"set", "led0", "manual-on"}, "set LIGHT manual-on yes|no"},
      {{"set", "led0", "automatic-intensity"}, "set LIGHT automatic-intensity yes|no"},
      {{"set", "led0", "day-night-sync-enabled"}, "set LIGHT day-night-sync-enabled yes|no"},
      {{"set", "led0", "angle"}, "set LIGHT angle N"},
      {{"set", "led0", "power-intensity"}, "set LIGHT power-intensity X"},
      {{"set", "led0", "active"}, "set LIGHT active yes|no"},
      {{"set", "led0", "manual-intensity"}, "set LIGHT manual-intensity N"},
      {{"set", "led0", "automatic-angle"}, "set LIGHT automatic-angle yes|no"},
      {{"set", "led0", "manual-angle"}, "set LIGHT manual-angle N"},
      {{"set", "led0", "day-night-sync"}, "set LIGHT day-night-sync yes|no"},
      {{"led"}, "tarselctl [OPTIONS] led LIGHT COMMAND"},
      {{"led", "led0", "get"}, "led LIGHT get [INDEX]"},
      {{"led", "led0", "set"}, "led LIGHT set INDEX VALUE"},
      {{"led", "led0", "set-all"}, "led LIGHT set-all VALUES..."},
  };
  for (const auto& [command, usage] : cases) {
    arguments words = command;
    words.push_back("--help");
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 0) << joined(words);
    EXPECT_NE(outcome.out.find("Usage: "), std::string::npos) << joined(words);
    EXPECT_NE(outcome.out.find(usage), std::string::npos) << joined(words) << "\n" << outcome.out;
    EXPECT_EQ(outcome.err, "") << joined(words);
  }
}

struct usage_case {
  arguments words;
  std::string message;
};

const std::vector<usage_case> usage_cases = {
    {{}, "a command is required"},
    {{"bogus"}, "not expected: bogus"},
    {{"--bogus", "status"}, "--bogus"},
    {{"show"}, "light is required"},
    {{"show", "led0", "extra"}, "not expected: extra"},
    {{"show", "ledx"}, "'ledx' is not a light identifier"},
    {{"show", "led-1"}, "'led-1' is not a light identifier"},
    {{"show", "led+1"}, "'led+1' is not a light identifier"},
    {{"show", "lamp0"}, "'lamp0' is not a light identifier"},
    {{"set", "led0"}, "a setting is required"},
    {{"set", "led0", "brightness", "5"}, "not expected"},
    {{"set", "led0", "intensity"}, "value is required"},
    {{"set", "led0", "intensity", "abc"}, "expected a whole number, not 'abc'"},
    {{"set", "led0", "intensity", "1.5"}, "expected a whole number, not '1.5'"},
    {{"set", "led0", "intensity", "99999999999"}, "'99999999999' is out of range"},
    {{"set", "led0", "manual-angle", "0x10"}, "expected a whole number, not '0x10'"},
    {{"set", "led0", "enabled", "maybe"}, "expected yes or no, not 'maybe'"},
    {{"set", "led0", "active", "2"}, "expected yes or no, not '2'"},
    {{"set", "led0", "power-intensity", "nan"}, "expected a number, not 'nan'"},
    {{"set", "led0", "power-intensity", "half"}, "expected a number, not 'half'"},
    {{"led", "led0"}, "a command is required"},
    {{"led", "led0", "set", "1"}, "intensity is required"},
    {{"led", "led0", "set", "x", "1"}, "expected a whole number, not 'x'"},
    {{"led", "led0", "set-all"}, "intensities is required"},
    {{"led", "led0", "set-all", "1,,2"}, "expected a whole number, not ''"},
    {{"led", "led0", "set-all", "1,2,"}, "expected a whole number, not ''"},
    {{"led", "led0", "get", "--manual"}, "--manual"},
};

TEST(BadUsage, ReportedOnStandardErrorWithStatus2) {
  for (const auto& [words, message] : usage_cases) {
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 2) << joined(words);
    EXPECT_EQ(outcome.out, "") << joined(words);
    EXPECT_EQ(outcome.err.rfind("tarselctl: bad usage: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(message), std::string::npos) << joined(words) << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
  }
}

TEST(BadUsage, WithJsonIsOneErrorDocument) {
  for (const auto& [words, message] : usage_cases) {
    const run_outcome outcome = run_without_bus(with_json(words));
    EXPECT_EQ(outcome.status, 2) << joined(words);
    EXPECT_EQ(outcome.err, "") << joined(words);
    expect_error_document(outcome, "tarselctl", 2);
    EXPECT_NE(outcome.out.find(message), std::string::npos) << outcome.out;
  }
}

TEST(BadUsage, JsonFlagMayFollowTheCommand) {
  const run_outcome outcome = run_without_bus({"set", "led0", "intensity", "abc", "--json"});
  EXPECT_EQ(outcome.status, 2);
  expect_error_document(outcome, "tarselctl", 2);
}

// One command of each way into the library: both services, every call shape.
struct unreachable_case {
  arguments words;
  std::string what_failed;
};

const std::vector<unreachable_case> unreachable_cases = {
    {{"list"}, "reading the light inventory"},
    {{"status"}, "reading whether there is an IR cut filter"},
    {{"show", "led0"}, "reading type of led0"},
    {{"set", "led0", "intensity", "5"}, "setting intensity of led0"},
    {{"set", "led0", "automatic-intensity", "yes"}, "setting automatic-intensity of led0"},
    {{"set", "led0", "power-intensity", "0.5"}, "setting power-intensity of led0"},
    {{"set", "led0", "manual-intensity", "5"}, "setting manual-intensity of led0"},
    {{"set", "led0", "day-night-sync", "no"}, "setting day-night-sync of led0"},
    {{"led", "led0", "get"}, "reading the LEDs of led0"},
    {{"led", "led0", "get", "1"}, "reading LED 1 of led0"},
    {{"led", "led0", "set", "1", "5", "--automatic"}, "setting LED 1 of led0"},
    {{"led", "led0", "set-all", "1,2,3"}, "setting the LEDs of led0"},
};

TEST(NoBus, ReportedWithStatus3) {
  for (const auto& [words, what_failed] : unreachable_cases) {
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 3) << joined(words);
    EXPECT_EQ(outcome.out, "") << joined(words);
    EXPECT_EQ(outcome.err, "tarselctl: " + what_failed + ": Failure to obtain proxy object\n")
        << joined(words);
  }
}

// The library's diagnostic line must not reach standard output, which holds
// exactly the error document.
TEST(NoBus, WithJsonIsOneErrorDocument) {
  for (const auto& [words, what_failed] : unreachable_cases) {
    const run_outcome outcome = run_without_bus(with_json(words));
    EXPECT_EQ(outcome.status, 3) << joined(words);
    EXPECT_EQ(outcome.err, "") << joined(words);
    expect_error_document(outcome, "tarsel-error-quark", 2);
  }
}

// Output that cannot be written is no success; a failure keeps its status.
TEST(OutputFailure, IsReportedAndEndsWithStatus4) {
  struct row {
    arguments words;
    standard_output output;
    int status;
    std::string reason;
  };
  const row cases[] = {
      {{"--help"}, standard_output::full_device, 4, "No space left on device"},
      {{"--version"}, standard_output::closed, 4, "Bad file descriptor"},
      {{"--json", "status"}, standard_output::full_device, 3, "No space left on device"},
      {{"--json", "bogus"}, standard_output::closed, 2, "Bad file descriptor"},
  };
  for (const row& c : cases) {
    const run_outcome outcome = run_tool(c.words, no_bus, c.output);
    EXPECT_EQ(outcome.status, c.status) << joined(c.words);
    EXPECT_EQ(outcome.err, "tarselctl: cannot write standard output: " + c.reason + "\n")
        << joined(c.words);
  }
}

TEST(NoBus, VerboseShowsLibraryDiagnosticsOnStandardError) {
  const run_outcome outcome = run_without_bus({"--json", "--verbose", "show", "led0"});
  EXPECT_EQ(outcome.status, 3);
  expect_error_document(outcome, "tarsel-error-quark", 2);
  EXPECT_NE(outcome.err.find("tarselctl: library: Failed to create proxy object ("),
            std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace tarselctl_test
