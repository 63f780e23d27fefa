// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Light identifiers no caller should send, fed to every function that takes
// one. The fake refuses every call it receives with an error of its own, so
// each outcome shows how far the identifier got: refused by the library (code
// 4, or 2 for a number part that makes no object path) with nothing sent, or
// sent to exactly the right object or as exactly the caller's text.
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "light_calls.hpp"
#include "support/public_header.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;

constexpr int controller_refusal = 5;  // becomes TARSEL_ERROR_NOT_SUPPORTED
constexpr const char* logic_domain = "tarsel-logic-error-quark";
constexpr int logic_refusal = 1;

enum class fate { refused_id, refused_path, reaches_service };

const char* name_of(fate what) {
  switch (what) {
    case fate::refused_id:
      return "refused as an identifier";
    case fate::refused_path:
      return "refused as an object path";
    case fate::reaches_service:
      return "sent to the service";
  }
  return "?";
}

// What must become of an identifier, worked out from the identifier rule
// itself; the fixed table below states its cases independently.
fate expected_fate(service target, const char* light_id) {
  if (!tarsel_validate_light_id(light_id, nullptr)) return fate::refused_id;
  if (target == service::logic)
    return g_utf8_validate(light_id, -1, nullptr) ? fate::reaches_service : fate::refused_id;
  const bool one_element = std::strchr(light_id + 3, '/') == nullptr;
  return one_element && g_variant_is_object_path(light_object_path(light_id).c_str())
             ? fate::reaches_service
             : fate::refused_path;
}

class HostileIdentifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
    services_.emplace(std::vector<std::string>{"com.nofa.Corvane", "com.nofa.Tarsel"});
    for (const char* interface :
         {"com.nofa.Corvane.Common", "com.nofa.Corvane.Zoom", "com.nofa.Corvane.Power"})
      services_->on("*", interface, "*", reply_corvane_error(controller_refusal));
    for (const char* member : {"Get", "Set"})
      services_->on("*", "org.freedesktop.DBus.Properties", member,
                    reply_corvane_error(controller_refusal));
    services_->on("*", "com.nofa.Tarsel", "*",
                  reply_gerror(logic_domain, logic_refusal, "unknown light"));
  }

  // Calls one function with one identifier and checks the outcome against
  // `wanted`; returns false (after reporting) on any difference.
  bool check(const light_call& call, const char* light_id, fate wanted, const std::string& label) {
    services_->clear_calls();
    const log_capture diagnostics;
    GError* raw_error = nullptr;
    const int result = call.invoke(light_id, &raw_error);
    const error_ptr error{raw_error};
    const std::vector<recorded_call> sent = services_->calls();
    ++calls_made_;

    std::ostringstream problems;
    if (result != 0) problems << "returned " << result << "; ";
    const bool bus_reached = !sent.empty();
    if (bus_reached != (wanted == fate::reaches_service))
      problems << sent.size() << " call(s) reached the bus; ";
    problems << wrong_error(call.target, error.get(), wanted);
    // Only a refused proxy is logged.
    const std::size_t lines_wanted = wanted == fate::refused_path ? 1 : 0;
    if (diagnostics.lines().size() != lines_wanted)
      problems << diagnostics.lines().size() << " diagnostic line(s); ";
    if (bus_reached) problems << wrong_destination(call, light_id, sent);

    const std::string found = problems.str();
    if (found.empty()) return true;
    ADD_FAILURE() << call.name << " with " << label << " (" << name_of(wanted) << "): " << found
                  << "error was " << describe(error.get());
    return false;
  }

  int calls_made() const { return calls_made_; }

 private:
  static std::string wrong_error(service target, const GError* error, fate wanted) {
    if (error == nullptr) return "no error; ";
    GQuark domain = TARSEL_ERROR;
    int code = TARSEL_ERROR_INVALID_LIGHT_ID;
    if (wanted == fate::refused_path) code = TARSEL_ERROR_PROXY;
    if (wanted == fate::reaches_service) {
      code = target == service::logic ? logic_refusal : TARSEL_ERROR_NOT_SUPPORTED;
      if (target == service::logic) domain = g_quark_from_string(logic_domain);
    }
    return g_error_matches(error, domain, code) ? "" : "wrong error; ";
  }

  static std::string wrong_destination(const light_call& call, const char* light_id,
                                       const std::vector<recorded_call>& sent) {
    if (sent.size() != 1) return "more than one call; ";
    const recorded_call& only = sent.front();
    if (call.target == service::controller)
      return only.path == light_object_path(light_id) ? "" : "sent to " + only.path + "; ";
    if (!g_str_has_prefix(only.signature.c_str(), "(s")) return "sent " + only.signature + "; ";
    variant_ptr first{g_variant_get_child_value(only.body.get(), 0)};
    return std::string{g_variant_get_string(first.get(), nullptr)} == light_id
               ? ""
               : "sent another identifier; ";
  }

  std::optional<fake_service> services_;
  int calls_made_ = 0;
};

// Every function that takes an identifier, the asynchronous forms after the
// blocking ones.
std::vector<light_call> every_identifier_call() {
  std::vector<light_call> all{every_light_call().begin(), every_light_call().end()};
  all.insert(all.end(), every_async_light_call().begin(), every_async_light_call().end());
  return all;
}

std::string repeated(const std::string& piece, std::size_t total_bytes) {
  std::string text;
  while (text.size() + piece.size() <= total_bytes) text += piece;
  return text;
}

constexpr std::size_t long_size = 64 * 1024;

struct fixed_case {
  const char* label;
  std::optional<std::string> light_id;  // nullopt: NULL
  fate controller;
  fate logic;
};

std::vector<fixed_case> fixed_cases() {
  using enum fate;
  return {
      {"NULL", std::nullopt, refused_id, refused_id},
      {"the empty text", "", refused_id, refused_id},
      {"led alone", "led", refused_id, refused_id},
      {"led but its third letter", "lex5", refused_id, refused_id},
      {"led and blanks", "led \t\n", refused_id, refused_id},
      {"upper case", "LED1", refused_id, refused_id},
      {"a negative number", "led-1", refused_id, refused_id},
      {"a negative number beyond int", "led-99999999999", refused_id, refused_id},
      {"no digits", "ledx", refused_id, refused_id},
      {"only a sign", "led+", refused_id, refused_id},
      {"a number beyond int", "led99999999999999999999", reaches_service, reaches_service},
      {"minus zero", "led-0", refused_path, reaches_service},
      {"a plus sign", "led+7", refused_path, reaches_service},
      {"a leading blank", "led 7", refused_path, reaches_service},
      {"a leading tab", "led\t7", refused_path, reaches_service},
      {"a trailing newline", "led7\n", refused_path, reaches_service},
      {"a control character", "led7\x01", refused_path, reaches_service},
      {"escape and delete", "led7\x1b[0m\x7f", refused_path, reaches_service},
      {"a path separator", "led7/8", refused_path, reaches_service},
      {"a trailing separator", "led7/", refused_path, reaches_service},
      {"a parent step", "led7/../../..", refused_path, reaches_service},
      {"a dot", "led7.1", refused_path, reaches_service},
      {"format directives", "led7%s%n%x", refused_path, reaches_service},
      {"leading zeros", "led007", reaches_service, reaches_service},
      {"letters and underscore behind", "led7a_B", reaches_service, reaches_service},
      {"valid UTF-8 behind", "led7\xc3\xa9\xe2\x82\xac", refused_path, reaches_service},
      {"a stray byte", "led7\xff", refused_path, refused_id},
      {"a cut sequence", "led7\xc3", refused_path, refused_id},
      {"an overlong slash", "led7\xc0\xaf", refused_path, refused_id},
      {"a surrogate", "led7\xed\xa0\x80", refused_path, refused_id},
      {"invalid UTF-8 before the digits",
       "led\xff"
       "7",
       refused_id, refused_id},
      {"64 KiB of digits", "led" + repeated("7", long_size), reaches_service, reaches_service},
      {"64 KiB of letters behind a digit", "led7" + repeated("a", long_size), reaches_service,
       reaches_service},
      {"64 KiB of blanks", "led" + repeated(" ", long_size), refused_id, refused_id},
      {"64 KiB of blanks before a digit", "led" + repeated(" ", long_size) + "7", refused_path,
       reaches_service},
      {"64 KiB of text without led", repeated("x", long_size), refused_id, refused_id},
      {"64 KiB of stray bytes", "led7" + repeated("\xfe", long_size), refused_path, refused_id},
      {"64 KiB of valid UTF-8", "led7" + repeated("\xe2\x82\xac", long_size), refused_path,
       reaches_service},
      {"64 KiB of control characters", "led7" + repeated("\x01\x02\x1f", long_size), refused_path,
       reaches_service},
  };
}

TEST_F(HostileIdentifiers, EachFixedCaseEndsWhereItShould) {
  for (const fixed_case& each : fixed_cases()) {
    const char* light_id = each.light_id ? each.light_id->c_str() : nullptr;
    for (const light_call& call : every_identifier_call()) {
      const fate wanted = call.target == service::logic ? each.logic : each.controller;
      // The table and the rule must agree, or one of them is wrong.
      EXPECT_EQ(expected_fate(call.target, light_id), wanted) << each.label;
      check(call, light_id, wanted, each.label);
    }
  }
  RecordProperty("calls", calls_made());
}

// Pieces that random identifiers are made of: what the identifier rule, the
// object path rule and UTF-8 each care about, and any byte at all.
std::string random_piece(std::mt19937& random) {
  // clang-format off
  static const std::vector<std::string> pieces = {
      "led", "0", "7", "42", "-", "+",                                   // the identifier rule
      " ", "\t", "\n", "\v", "\r", "\x01", "\x1f", "\x7f",              // blanks, controls
      "/", ".", "_", "a", "Z", "\\", "%s", "%n",                         // paths, formats
      "\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",    // invalid UTF-8
      "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x92\xa1"};                   // valid UTF-8
  // clang-format on
  std::uniform_int_distribution<std::size_t> pick{0, pieces.size()};
  const std::size_t index = pick(random);
  if (index < pieces.size()) return pieces[index];
  std::uniform_int_distribution<int> any_byte{1, 255};
  return std::string(1, static_cast<char>(any_byte(random)));
}

std::string random_identifier(std::mt19937& random) {
  std::uniform_int_distribution<int> percent{0, 99};
  std::uniform_int_distribution<int> length{0, 12};
  std::string text = percent(random) < 80 ? "led" : "";
  if (percent(random) < 60) text += std::to_string(percent(random));
  for (int pieces = length(random); pieces > 0; --pieces) text += random_piece(random);
  if (percent(random) < 2) text += repeated(random_piece(random), long_size);
  return text;
}

int input_count() {
  const char* wanted = std::getenv("TARSEL_HOSTILE_INPUTS");
  return wanted != nullptr ? std::atoi(wanted) : 300;
}

TEST_F(HostileIdentifiers, RandomIdentifiersEndWhereTheRuleSays) {
  std::mt19937 random{20240611};
  std::set<fate> fates_seen;
  const int inputs = input_count();
  for (int input = 0; input < inputs; ++input) {
    const std::string light_id = random_identifier(random);
    const std::string label = "input " + std::to_string(input);
    for (const light_call& call : every_identifier_call()) {
      const fate wanted = expected_fate(call.target, light_id.c_str());
      fates_seen.insert(wanted);
      if (!check(call, light_id.c_str(), wanted, label)) break;
    }
  }
  // The generator must keep reaching every branch, or the test proves less
  // than it claims.
  EXPECT_EQ(fates_seen.size(), 3u);
  RecordProperty("inputs", inputs);
  RecordProperty("calls", calls_made());
}

// The table above covers every function of the header that takes a light
// identifier, so a new one cannot escape these tests.
TEST(HostileIdentifierCoverage, EveryFunctionTakingAnIdentifierIsCalled) {
  const std::string declarations = public_header_text();
  ASSERT_FALSE(declarations.empty()) << TARSEL_PUBLIC_HEADER;
  // Each "(const char *light_id" follows the function's name; a long
  // declaration breaks the line after the parenthesis.
  std::set<std::string> declared;
  const std::string parameter = "const char *light_id";
  for (std::size_t found = declarations.find(parameter); found != std::string::npos;
       found = declarations.find(parameter, found + 1)) {
    std::size_t at = found;
    while (at > 0 && g_ascii_isspace(declarations[at - 1])) --at;
    if (at == 0 || declarations[--at] != '(') continue;
    std::size_t start = at;
    while (start > 0 &&
           (g_ascii_isalnum(declarations[start - 1]) || declarations[start - 1] == '_'))
      --start;
    declared.insert(declarations.substr(start, at - start));
  }
  // The identifier check itself has a test of its own below.
  declared.erase("tarsel_validate_light_id");
  std::set<std::string> called;
  for (const light_call& call : every_identifier_call()) called.insert(call.name);
  EXPECT_EQ(declared, called);
}

TEST(HostileIdentifierCoverage, ValidationPointsInsideTheTextOrLeavesTheOutputAlone) {
  std::mt19937 random{7};
  for (int input = 0; input < 2000; ++input) {
    const std::string light_id = random_identifier(random);
    const char* sentinel = "untouched";
    const char* number_part = sentinel;
    const int valid = tarsel_validate_light_id(light_id.c_str(), &number_part);
    ASSERT_TRUE(valid == 0 || valid == 1);
    if (valid == 1)
      ASSERT_EQ(number_part, light_id.c_str() + 3);
    else
      ASSERT_EQ(number_part, sentinel);
  }
}

}  // namespace
