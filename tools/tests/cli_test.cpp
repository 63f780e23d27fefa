// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What tarselctl does without any service: help, version, usage errors
// (status 2, nothing sent) and an unreachable bus (status 3).
#include "run_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace tarselctl_test {
namespace {

using arguments = std::vector<std::string>;

// Built front to back: GCC 12 optimising reports a false -Wnull-dereference
// for an insertion at the front.
arguments with_json(const arguments& words) {
  // --json goes in front of the command, so even the empty word list becomes {"--json"} and still
  // has to fail for lack of a command. Words behind a '--' keep their meaning: {"status", "--",
  // "--json"} becomes --json status -- --json, where the first flag asks for JSON and the last is
  // still the mistake reported.
  arguments with{"--json"};
  with.insert(with.end(), words.begin(), words.end());
  return with;
}

// Checks the form of an error document, not its wording; a caller that cares about the message
// searches the raw output itself. The domain tells whose numbering the code belongs to:
// "tarselctl" with 2 for the tool's own usage errors, "tarsel-error-quark" for the library's
// codes. A fatal failure in here leaves only this helper, and the calling test goes on with its
// next check.
void expect_error_document(const run_outcome& outcome, const std::string& domain, int code) {
  // parse accepts nothing but white space after the document, so a stray line, a second document
  // or empty output throws, and googletest counts the exception as a failure of the calling test.
  const auto document = nlohmann::json::parse(outcome.out);  // the whole of stdout
  // operator[] on a const document needs a key that exists, so a missing "error" has to end the
  // helper before the key is read.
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
        "4  the result could not be written", "5  monitor --timeout: nothing changed"}) {
    EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
  }
}

// Every command and setting answers --help with its whole command line.
TEST(Help, EveryCommandHasHelp) {
  // Left the words, right a piece of the usage line expected. Rows for whole commands include the
  // tarselctl [OPTIONS] beginning; rows for one setting or LED command start at the command's name
  // and show which value it takes, such as N, X or yes|no.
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
      {{"get"}, "tarselctl [OPTIONS] get LIGHT SETTING"},
      {{"get", "led0", "valid-angle"}, "get LIGHT valid-angle"},
      {{"monitor"}, "tarselctl [OPTIONS] monitor [LIGHT...]"},
      {{"help"}, "tarselctl [OPTIONS] help [COMMAND...]"},
  };
  for (const auto& [command, usage] : cases) {
    arguments words = command;
    // --help goes last, behind words that are incomplete on their own: set led0 intensity ends
    // with status 2 for its missing value in usage_cases, while set led0 intensity --help has to
    // print help and end with 0. Help therefore has to win over the check for required arguments.
    words.push_back("--help");
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 0) << joined(words);
    EXPECT_NE(outcome.out.find("Usage: "), std::string::npos) << joined(words);
    EXPECT_NE(outcome.out.find(usage), std::string::npos) << joined(words) << "\n" << outcome.out;
    EXPECT_EQ(outcome.err, "") << joined(words);
  }
}

// message is a piece of the error text that has to read the same on standard error and inside the
// raw JSON on standard output, because both table tests search for it unparsed. A double quote, a
// backslash or a line break in it would be escaped in JSON and not be found.
struct usage_case {
  arguments words;
  std::string message;
};

// Rows sit just outside the limits where there are any: 0.09 and 3601 for an interval of 0.1 to
// 3600 seconds, 0 and 86401 for a timeout, 0 for a count. Each has to be refused from the words
// alone, and for the same reason when --json is put in front of it.
const std::vector<usage_case> usage_cases = {
    {{}, "a command is required"},
    {{"bogus"},
     "unknown command 'bogus'; the commands are list, status, show, get, set, led, "
     "monitor, help"},
    {{"--bogus", "status"}, "--bogus"},
    {{"show"}, "light is required"},
    {{"show", "led0", "extra"}, "not expected: extra"},
    {{"show", "ledx"}, "'ledx' is not a light identifier"},
    {{"show", "led-1"}, "'led-1' is not a light identifier"},
    {{"show", "led+1"}, "'led+1' is not a light identifier"},
    {{"show", "lamp0"}, "'lamp0' is not a light identifier"},
    {{"set", "led0"}, "a setting is required"},
    {{"set", "led0", "brightness", "5"},
     "unknown setting 'brightness'; the settings are intensity, enabled, manual-on,"},
    {{"get", "led0"}, "a setting is required"},
    {{"get", "led0", "brightness"}, "unknown setting 'brightness'; the settings are type, leds,"},
    {{"get", "led0", "intensity", "5"}, "not expected: 5"},
    {{"led", "led0", "bogus"}, "unknown command 'bogus'; the commands are get, set, set-all"},
    {{"help", "bogus"}, "unknown command 'bogus'; the commands are list, status,"},
    {{"help", "set", "brightness"}, "unknown setting 'brightness'"},
    {{"--json=1", "status"}, "--json takes no value: '--json=1'"},
    {{"status", "--verbose=no"}, "--verbose takes no value: '--verbose=no'"},
    {{"led", "led0", "get", "--automatic=yes"}, "--automatic takes no value"},
    {{"status", "--", "--json"}, "'--json' after '--' is no option; options go before '--'"},
    {{"show", "--", "-v", "led0"}, "'-v' after '--' is no option"},
    {{"monitor", "--interval", "0.09"}, "expected seconds from 0.1 to 3600, not '0.09'"},
    {{"monitor", "--interval", "soon"}, "expected seconds from 0.1 to 3600, not 'soon'"},
    {{"monitor", "--interval", "3601"}, "not '3601'"},
    {{"monitor", "--count", "0"}, "expected a whole number above 0, not '0'"},
    {{"monitor", "--count", "1.5"}, "expected a whole number above 0, not '1.5'"},
    {{"monitor", "--timeout", "0"}, "expected seconds above 0 and at most 86400, not '0'"},
    {{"monitor", "--timeout", "86401"}, "not '86401'"},
    {{"monitor", "led0", "lamp0"}, "'lamp0' is not a light identifier"},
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
    {{"list", "--fields", "bogus"},
     "--fields: unknown field 'bogus'; the fields are light, type, leds, enabled,"},
    {{"show", "led0", "--fields", "valid-intensity"},  // get's name, not the field's
     "unknown field 'valid-intensity'; the fields are light, type, leds,"},
    {{"show", "led0", "--fields", "type,,leds"},
     "expected field names separated by commas, not 'type,,leds'"},
    {{"list", "--fields", ""}, "expected field names separated by commas, not ''"},
    {{"list", "--fields", "light,type,light"}, "field 'light' is given twice"},
    {{"list", "--fields"}, "--fields"},
    {{"list", "--terse=yes"}, "--terse takes no value"},
};

TEST(BadUsage, ReportedOnStandardErrorWithStatus2) {
  for (const auto& [words, message] : usage_cases) {
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 2) << joined(words);
    EXPECT_EQ(outcome.out, "") << joined(words);
    // rfind with position 0 looks at the start of the text only, which makes it a test for the
    // prefix; text before it, such as a diagnostic line of the library, gives npos.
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
    // The exit status and the code in the document are both 2 here. That is no general rule:
    // without a bus the status is 3 while the document carries the library's code 2.
    expect_error_document(outcome, "tarselctl", 2);
    EXPECT_NE(outcome.out.find(message), std::string::npos) << outcome.out;
  }
}

// Before anything is sent: without a bus the status would be 3.
TEST(BadUsage, TerseAndJsonExcludeEachOther) {
  // Both orders of the two flags, and both places for --json, before and after the command. The
  // elements name their type because a range-for cannot deduce one from nested braces alone.
  for (const arguments& words :
       {arguments{"--json", "list", "--terse"}, arguments{"show", "led0", "--terse", "--json"}}) {
    const run_outcome outcome = run_without_bus(words);
    EXPECT_EQ(outcome.status, 2) << joined(words);
    expect_error_document(outcome, "tarselctl", 2);
    EXPECT_NE(outcome.out.find("--terse and --json exclude each other"), std::string::npos)
        << outcome.out;
  }
}

TEST(BadUsage, JsonFlagMayFollowTheCommand) {
  // The bad value abc stands before the flag, yet the error has to come out as JSON: the tool
  // cannot settle the form of its output before it has seen all the words.
  const run_outcome outcome = run_without_bus({"set", "led0", "intensity", "abc", "--json"});
  EXPECT_EQ(outcome.status, 2);
  expect_error_document(outcome, "tarselctl", 2);
}

// One command of each way into the library: both services, every call shape.
struct unreachable_case {
  arguments words;
  // What the tool was doing, without the prefix before it and the reason after it: "reading type
  // of led0" is expected as "tarselctl: reading type of led0: Failure to obtain proxy object".
  std::string what_failed;
};

// show names the first thing it reads, the type, and set names the setting as typed, with its
// hyphens, where get writes manual-angle as "manual angle". The led rows name the LED operation
// asked for, although the tool also asks for the number of LEDs when an index or a list is given.
const std::vector<unreachable_case> unreachable_cases = {
    {{"list"}, "reading the light inventory"},
    {{"status"}, "reading whether there is an IR cut filter"},
    {{"show", "led0"}, "reading type of led0"},
    {{"set", "led0", "intensity", "5"}, "setting intensity of led0"},
    {{"set", "led0", "automatic-intensity", "yes"}, "setting automatic-intensity of led0"},
    {{"set", "led0", "power-intensity", "0.5"}, "setting power-intensity of led0"},
    {{"set", "led0", "manual-intensity", "5"}, "setting manual-intensity of led0"},
    {{"set", "led0", "day-night-sync", "no"}, "setting day-night-sync of led0"},
    {{"get", "led0", "manual-angle"}, "reading manual angle of led0"},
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
    // 2 is the library's code for a proxy that could not be had, not the exit status; the helper
    // checks that a message is there, not which.
    expect_error_document(outcome, "tarsel-error-quark", 2);
  }
}

// Output that cannot be written is no success; a failure keeps its status. A
// pipe whose reader has gone wanted no more: no message for it.
TEST(OutputFailure, IsReportedAndEndsWithStatus4) {
  struct row {
    arguments words;
    standard_output output;
    int status;
    std::string err;
  };
  const std::string prefix = "tarselctl: cannot write standard output: ";
  // The status column shows which failure wins. --help and --version would have ended with 0, so
  // the lost output makes it 4; --json status fails with 3 for want of a bus and --json bogus with
  // 2, and both keep that although their error document is lost too. With a closed pipe the status
  // follows the same rule and only the message is left out.
  const row cases[] = {
      {{"--help"}, standard_output::full_device, 4, prefix + "No space left on device\n"},
      {{"--version"}, standard_output::closed, 4, prefix + "Bad file descriptor\n"},
      {{"--json", "status"}, standard_output::full_device, 3, prefix + "No space left on device\n"},
      {{"--json", "bogus"}, standard_output::closed, 2, prefix + "Bad file descriptor\n"},
      {{"--help"}, standard_output::closed_pipe, 4, ""},
      {{"help", "set"}, standard_output::closed_pipe, 4, ""},
      {{"--json", "status"}, standard_output::closed_pipe, 3, ""},
  };
  for (const row& c : cases) {
    const run_outcome outcome = run_tool(c.words, no_bus, c.output);
    EXPECT_EQ(outcome.status, c.status) << joined(c.words);
    EXPECT_EQ(outcome.err, c.err) << joined(c.words);
  }
}

// Invocations whose whole standard output or standard error a pattern
// describes (ECMAScript, searched).
TEST(Invocations, StatusAndOutput) {
  // out and err are patterns, not texts: "^$" asks for an empty stream, and a pattern without
  // anchors may fit anywhere in it.
  struct invocation {
    arguments words;
    int status;
    std::string out;
    std::string err;
  };
  // The double quotes are part of the pattern, so it fits a JSON string of three numbers such as
  // "1.20.3" without fixing the version itself.
  const std::string version = R"("[0-9]+\.[0-9]+\.[0-9]+")";
  const std::string version_document =
      "^\\{\n  \"tarselctl\": " + version + ",\n  \"libtarsel\": " + version + "\n\\}\n$";
  // [\s\S] stands for any character including a line end, which a plain dot does not match in
  // ECMAScript; it lets one pattern span the lines between two that are checked.
  const std::string any = R"([\s\S]*)";
  // The table also settles how words are read. Behind '--', -5 is a value and not an option, so
  // led led0 set -- 1 -5 gets as far as the call and ends with 3 instead of 2. With --json a help
  // text is one JSON string, hence the opening quote and the escaped line ends in its pattern.
  // monitor without a bus runs until its time is up and ends with 5.
  const invocation cases[] = {
      {{"--version", "--json"}, 0, version_document, "^$"},
      {{"--json", "--version"}, 0, version_document, "^$"},
      {{"help"},
       0,
       R"(^Controls the lights of the device\.\nUsage: tarselctl \[OPTIONS\] COMMAND\n)",
       "^$"},
      {{"--help"},
       0,
       "\n  get LIGHT SETTING +Print one setting of a light\n" + any +
           "\n  monitor \\[LIGHT\\.\\.\\.\\] +Print the changes" + any +
           "\n  help \\[COMMAND\\.\\.\\.\\] +Explain",
       "^$"},
      {{"help", "set"},
       0,
       R"(Usage: tarselctl \[OPTIONS\] set LIGHT SETTING VALUE\n)" + any +
           R"(\n  intensity N +Intensity of the whole light\n  enabled yes\|no +)" + any +
           R"(\n  power-intensity X +)" + any + R"(\n  manual-angle N +)" + any +
           R"(\nValues:\n  yes\|no  yes, no, on, off, true, false, 1 or 0\n  N +a whole number)",
       "^$"},
      {{"help", "set", "enabled"},
       0,
       R"(Usage: tarselctl \[OPTIONS\] set LIGHT enabled yes\|no\n)",
       "^$"},
      {{"help", "led", "set"},
       0,
       R"(Usage: tarselctl \[OPTIONS\] led LIGHT set INDEX VALUE\n)",
       "^$"},
      {{"led", "--help"},
       0,
       R"(\n  get \[INDEX\] +Show the intensity)" + any + R"(\n  set INDEX VALUE +)" + any +
           R"(\n  set-all VALUES\.\.\. +)",
       "^$"},
      {{"get", "--help"},
       0,
       R"(\n  type +Type: text\n  leds +LEDs: N\n  enabled +Enabled: yes\|no\n)" + any +
           R"(\n  valid-intensity +Valid intensity: LOWER to UPPER\n)" + any +
           R"(\n  automatic-led-intensities +Automatic LED intensities: N N \.\.\.\n)" + any +
           R"(JSON \{"lower": 0, "upper": 100\} or null)",
       "^$"},
      {{"list", "--help"},
       0,
       R"(\n  --fields NAMES +Only these fields)" + any +
           R"(\nFields, for --fields \(the members of each light in --json\):\n  light, type, )" +
           any + R"(a tab is written \\x09, a newline \\x0a,)",
       "^$"},
      {{"monitor", "--help"},
       0,
       R"(\n  --interval SECONDS +Seconds between rounds of reads \(default 5\)\n)"
       R"(  --count N +End after N events past the initial state\n)"
       R"(  --timeout SECONDS +End with status 5 after SECONDS without one\n)" +
           any + R"(--timeout with status 5 once SECONDS pass without one)",
       "^$"},
      {{"--json", "help", "list"},
       0,
       R"(^"List the lights with their state\\nUsage: tarselctl \[OPTIONS\] list\\n)",
       "^$"},
      {{"get", "led0", "intensity"},
       3,
       "^$",
       "^tarselctl: reading intensity of led0: Failure to obtain proxy object\n$"},
      {{"led", "led0", "set", "--", "1", "-5"},
       3,
       "^$",
       "^tarselctl: setting LED 1 of led0: Failure to obtain proxy object\n$"},
      // No bus is an event, the service gone, not a failure (on a slow
      // machine the time may pass before it is printed).
      {{"monitor", "--count", "1", "--timeout", "0.5"},
       5,
       R"(^(\S+ service gone\n)?$)",
       "^tarselctl: nothing changed within 0.5 s\n$"},
      {{"--json", "monitor", "--timeout", "0.5"},
       5,
       R"(^(\{"version":1,"sequence":1,"time":"[^"]+","kind":"service-gone","initial":true,)"
       R"("light":null,"setting":null,"value":null,"previous":null\}\n)?$)",
       "^$"},
  };
  for (const invocation& c : cases) {
    const run_outcome outcome = run_without_bus(c.words);
    EXPECT_EQ(outcome.status, c.status) << joined(c.words) << "\n" << outcome.err;
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex(c.out))) << joined(c.words) << "\n"
                                                                   << outcome.out;
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(c.err))) << joined(c.words) << "\n"
                                                                   << outcome.err;
  }
}

TEST(NoBus, VerboseShowsLibraryDiagnosticsOnStandardError) {
  const run_outcome outcome = run_without_bus({"--json", "--verbose", "show", "led0"});
  EXPECT_EQ(outcome.status, 3);
  expect_error_document(outcome, "tarsel-error-quark", 2);
  // The text stops at the opening parenthesis, so the detail that follows is left open; the
  // document on standard output must be unaffected by --verbose.
  EXPECT_NE(outcome.err.find("tarselctl: library: Failed to create proxy object ("),
            std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace tarselctl_test
