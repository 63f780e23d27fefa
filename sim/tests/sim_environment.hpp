// One simulator for a whole gtest program:
//   static auto* const sim = ::testing::AddGlobalTestEnvironment(
//       new tarsel::sim::testing::SimEnvironment);
// then SimEnvironment::bus() in the tests, reset() in each SetUp.
#pragma once

#include "sim_fixture.hpp"
#include "support/set_up_failure.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tarsel::sim::testing {

class SimEnvironment : public ::testing::Environment {
 public:
  explicit SimEnvironment(SimOptions options = {}) : options_{std::move(options)} {}

  void SetUp() override {
    std::string why;
    running_ = SimBus::start(options_, &why);
    if (!running_) tarsel::test::fail_set_up(why);
    current() = running_.get();
  }
  void TearDown() override {
    current() = nullptr;
    running_.reset();
  }

  static SimBus& bus() { return *current(); }

 private:
  static SimBus*& current() {
    static SimBus* instance = nullptr;
    return instance;
  }

  SimOptions options_;
  std::unique_ptr<SimBus> running_;
};

}  // namespace tarsel::sim::testing
