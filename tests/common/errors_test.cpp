// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "tarsel.h"

#include <string>

namespace {

// Pins the library's error domain, the text for each code and the way an error is recorded. One
// table drives both message lookups, and the recording tests reuse the lookup for codes 1 to 10.
// Codes outside that range get one text from the lookup and a different one when recorded as an
// error.
struct code_message {
  int code;
  const char* message;
};

// The codes are plain numbers, so renumbering the library's constants cannot go unnoticed here. 0
// and 11 lie just outside the known range on either side.
constexpr code_message messages[] = {
    {1, "Unexpected argument value"},
    {2, "Failure to obtain proxy object"},
    {3, "Feature not supported"},
    {4, "Invalid light identifier"},
    {5, "Invalid intensity value"},
    {6, "Invalid intensity type"},
    {7, "Invalid angle of illumination value"},
    {8, "No card detected"},
    {9, "Wrong POE class"},
    {10, "Unspecified internal error"},
    {0, "Unexpected error code"},
    {11, "Unexpected error code"},
    {-1, "Unexpected error code"},
    {G_MININT, "Unexpected error code"},
};

TEST(ErrorDomain, IsTheQuarkOfTheDomainText) {
  EXPECT_EQ(tarsel_error_quark(), g_quark_from_static_string("tarsel-error-quark"));
  EXPECT_EQ(TARSEL_ERROR, tarsel_error_quark());
}

TEST(ErrorMessages, BothLookupsGiveTheTableText) {
  for (const auto& [code, message] : messages) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(tarsel_get_error_message(code), message);
    // Compares addresses: both functions must return the same stored string, not equal copies.
    EXPECT_EQ(ts_get_error_message(code), tarsel_get_error_message(code));
  }
}

TEST(SetError, RecordsDomainCodeAndMessage) {
  for (int code = 1; code <= 10; ++code) {
    // Starts from null in each round, since tarsel_set_error leaves an existing error alone.
    GError* error = nullptr;
    tarsel_set_error(&error, code);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, g_quark_from_static_string("tarsel-error-quark"));
    EXPECT_EQ(error->code, code);
    EXPECT_STREQ(error->message, tarsel_get_error_message(code));
    g_error_free(error);
  }
}

TEST(SetError, NullOutArgumentAndExistingErrorAreLeftAlone) {
  tarsel_set_error(nullptr, 9);

  GError* error = nullptr;
  tarsel_set_error(&error, TARSEL_ERROR_NO_CARD);
  GError* first = error;
  tarsel_set_error(&error, TARSEL_ERROR_WRONG_POE_CLASS);
  // The first error wins: the same object stays with its code, and the later code is dropped. One
  // g_error_free is therefore enough.
  EXPECT_EQ(error, first);
  EXPECT_EQ(error->code, TARSEL_ERROR_NO_CARD);
  g_error_free(error);
}

TEST(SetError, CodeOutsideTheTableStillRecordsAnError) {
  for (int code : {0, 11, -1, G_MAXINT}) {
    GError* error = nullptr;
    tarsel_set_error(&error, code);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, code);
    // The given code is kept but the text is that of code 10, so error->code 11 comes with
    // "Unspecified internal error" while looking up 11 gives "Unexpected error code".
    EXPECT_STREQ(error->message, "Unspecified internal error");
    g_error_free(error);
  }
}

}  // namespace
