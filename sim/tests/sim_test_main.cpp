// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The main of a test program whose tests share one simulator on a private bus.
#include "sim_environment.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarsel::sim::testing::sim_environment);
  return RUN_ALL_TESTS();
}
