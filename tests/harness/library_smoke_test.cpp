// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library against the fake: one exported call end to end.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "tarsel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tarsel::test;

TEST(LibrarySmoke, GetIntensityReadsTheLightsObjectOnTheFake) {
  if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  fake_service corvane;
  corvane.on("/com/nofa/Corvane/led/3", "com.nofa.Corvane.Common", "GetIntensity",
             reply_value(g_variant_new("(i)", 42)));

  int value = -1;
  GError* error = nullptr;
  const int result = ts_get_intensity("led3", &value, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(value, 42);

  const std::vector<recorded_call> sent = corvane.calls();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/com/nofa/Corvane/led/3");
  EXPECT_EQ(sent[0].interface, "com.nofa.Corvane.Common");
  EXPECT_EQ(sent[0].member, "GetIntensity");
  EXPECT_EQ(sent[0].signature, "()");
  // Creating the proxy asked the fake for nothing else.
  EXPECT_EQ(corvane.all_calls().size(), 1u);
}

}  // namespace
