// tarselctl against the device simulator's default device.
#include "run_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarselctl_test {
namespace {

class Simulator : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!simulator_available()) GTEST_SKIP() << "the tarsel-sim target is not built";
  }
};

TEST_F(Simulator, StatusRuns) {
  const run_outcome outcome = run_in_simulator({"status"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

}  // namespace
}  // namespace tarselctl_test
