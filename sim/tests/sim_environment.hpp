// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// One simulator for a whole gtest program:
//   static auto* const sim = ::testing::AddGlobalTestEnvironment(
//       new tarsel::sim::testing::sim_environment);
// then sim_environment::bus() in the tests, reset() in each SetUp.
#pragma once

#include "sim_fixture.hpp"
#include "support/set_up_failure.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tarsel::sim::testing {

class sim_environment : public ::testing::Environment {
 public:
  explicit sim_environment(sim_options options = {}) : options_{std::move(options)} {}

  void SetUp() override {
    std::string why;
    running_ = sim_bus::start(options_, &why);
    if (!running_) tarsel::test::fail_set_up(why);
    current() = running_.get();
  }
  void TearDown() override {
    current() = nullptr;
    running_.reset();
  }

  static sim_bus& bus() { return *current(); }

 private:
  static sim_bus*& current() {
    static sim_bus* instance = nullptr;
    return instance;
  }

  sim_options options_;
  std::unique_ptr<sim_bus> running_;
};

}  // namespace tarsel::sim::testing
