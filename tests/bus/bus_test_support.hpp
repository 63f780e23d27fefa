// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of the tests that run the library against the fake services.
#pragma once

#include <gtest/gtest.h>

#include "harness/fake_service.hpp"
#include "tarsel.h"

#include <string>

namespace tarsel::test {

inline constexpr const char* common = "com.nofa.Corvane.Common";
inline constexpr const char* zoom = "com.nofa.Corvane.Zoom";
inline constexpr const char* power = "com.nofa.Corvane.Power";
inline constexpr const char* properties = "org.freedesktop.DBus.Properties";
inline constexpr const char* root_path = "/com/nofa/Corvane";

inline std::string light_path(const std::string& number_part) {
  return "/com/nofa/Corvane/led/" + number_part;
}

inline constexpr gboolean both_flags[] = {TRUE, FALSE};

// A value no reply of the fake produces, to show an output was left alone.
inline constexpr int untouched = 0x5a5a5a;

// Checks that *error holds the library's error of that code with its fixed
// message, then clears it.
inline void expect_tarsel_error(GError*& error, int code) {
  ASSERT_NE(error, nullptr) << "expected error " << code;
  EXPECT_EQ(error->domain, g_quark_from_static_string("tarsel-error-quark"));
  EXPECT_EQ(error->code, code) << error->message;
  EXPECT_STREQ(error->message, tarsel_get_error_message(code));
  g_clear_error(&error);
}

// A fixture with the fake controller on the bus and an error out-argument
// that every test leaves empty.
class ControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
  }

  // The one call the library sent, checked for its address and arguments.
  void expect_one_call(const std::string& path, const std::string& interface,
                       const std::string& member, const std::string& printed_arguments) {
    const auto sent = controller.calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, path);
    EXPECT_EQ(sent[0].interface, interface);
    EXPECT_EQ(sent[0].member, member);
    EXPECT_EQ(sent[0].printed, printed_arguments);
    controller.clear_calls();
  }

  void expect_nothing_sent() { EXPECT_TRUE(controller.all_calls().empty()); }

  fake_service controller;
  GError* error = nullptr;
};

}  // namespace tarsel::test
