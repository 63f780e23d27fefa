// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The system bus address names a socket that does not exist.
#include <gtest/gtest.h>

#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "tarsel.h"

#include <cstdlib>
#include <string>

namespace tarsel::test {
namespace {

// A text shorter than the prefix compares unequal rather than throwing, since compare() cuts the
// range at the end of the text.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Matches only the start of the line, so the rest of the reason may vary. The ASSERT guards the
// index but, on failure, returns from this helper alone: the calling test goes on.
void expect_proxy_failure_logged(const log_capture& log, size_t line = 0) {
  ASSERT_GT(log.lines().size(), line);
  EXPECT_TRUE(starts_with(log.lines()[line], "Failed to create proxy object (Could not connect"))
      << log.lines()[line];
}

TEST(UnreachableBus, ControllerCallsGiveProxyErrorWithOneLogLine) {
  log_capture log;
  GError* error = nullptr;
  // A value no call would plausibly store, so that the check below shows the failed call left the
  // output unwritten.
  int intensity = 0x5a5a5a;
  EXPECT_EQ(ts_get_intensity("led1", &intensity, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY));
  // The caller gets this general message; the cause, that the connection failed, is only in the
  // log line.
  EXPECT_STREQ(error->message, "Failure to obtain proxy object");
  g_clear_error(&error);
  EXPECT_EQ(intensity, 0x5a5a5a);
  ASSERT_EQ(log.lines().size(), 1u);
  expect_proxy_failure_logged(log);

  // A null error suppresses no logging: the count goes from 1 to 2, one line for each failed call.
  EXPECT_EQ(ts_set_intensity("led1", 3, nullptr), 0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(UnreachableBus, LogicCommandGivesProxyError) {
  log_capture log;
  GError* error = nullptr;
  EXPECT_EQ(ts_activate_light("led1", TRUE, &error), 0);
  EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY));
  g_clear_error(&error);
  ASSERT_EQ(log.lines().size(), 1u);
  expect_proxy_failure_logged(log);
}

TEST(UnreachableBus, NumberOfLightsStopsBeforeTheCardState) {
  GError* error = nullptr;
  // Starts at 5 so that the -1 expected below must have been written by the failing call.
  int count = 5;
  EXPECT_EQ(ts_get_number_of_lights(&count, &error), 0);
  EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY));
  EXPECT_EQ(count, -1);
  g_clear_error(&error);
}

TEST(UnreachableBus, InventoryLogsTwoLinesAndLeavesTheOutputsAlone) {
  log_capture log;
  GError* error = nullptr;
  // A non-null marker that is only compared, never dereferenced.
  TarselLightInfo* const no_array = reinterpret_cast<TarselLightInfo*>(&log);
  TarselLightInfo* infos = no_array;
  int count = 5;
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
  EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY));
  g_clear_error(&error);
  EXPECT_EQ(infos, no_array);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(log.lines().size(), 2u);
  expect_proxy_failure_logged(log);
  EXPECT_EQ(log.lines()[1], "Failed to get LED info (Failure to obtain proxy object)");
}

TEST(UnreachableBus, CapabilityProbeCountsEveryFeatureAsPresent) {
  log_capture log;
  // Failure does not clear the bits: 0x7F has seven set, as many as the lines logged.
  EXPECT_EQ(ts_get_service_capability(), 0x7F);
  EXPECT_EQ(log.lines().size(), 7u);
}

}  // namespace
}  // namespace tarsel::test

int main(int argc, char** argv) {
  // Must come before run_all_tests(); the final 1 replaces any inherited value.
  setenv("TARSEL_TEST_BUS", "unreachable", 1);
  return tarsel::test::run_all_tests(argc, argv);
}
