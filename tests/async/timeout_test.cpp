// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Asynchronous calls and the call time-out: a call that times out on the
// wire leaves nothing behind that fails later calls, and a call that was
// answered leaves nothing for its deadline to find (under valgrind and ASan a
// deadline that fires for a call already freed shows as an invalid read).
#include "harness/async_wait.hpp"
#include "light_getter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using tarsel::internal::main_context_ptr;

constexpr int default_timeout_ms = 25000;

class WireTimeout : public ScriptedDeviceTest {
 protected:
  void SetUp() override {
    ScriptedDeviceTest::SetUp();
    // Light 1 takes its getter and never answers.
    services_->on(light_object_path("led1"), "com.nofa.Corvane.Common", "GetIntensity", no_reply());
    g_main_context_push_thread_default(context_.get());
  }
  void TearDown() override {
    g_main_context_pop_thread_default(context_.get());
    ts_set_call_timeout_ms(default_timeout_ms);
    ScriptedDeviceTest::TearDown();
  }

  // Getters of `lights` at once, run until every callback has come.
  std::vector<getter_outcome> get_intensities(const std::vector<int>& lights) {
    std::vector<getter_outcome> outcomes(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
      outcomes[i].light = lights[i];
      ts_get_intensity_async(light_id(lights[i]).c_str(), nullptr, on_intensity, &outcomes[i]);
    }
    for (const getter_outcome& outcome : outcomes)
      while (outcome.callbacks == 0) g_main_context_iteration(context_.get(), TRUE);
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    return outcomes;
  }

  static void expect_answered(const std::vector<getter_outcome>& outcomes, const char* when) {
    for (const getter_outcome& outcome : outcomes) {
      EXPECT_EQ(outcome.callbacks, 1) << when;
      EXPECT_EQ(outcome.result, 1)
          << when << ", light " << outcome.light << ": " << describe(outcome.error.get());
      EXPECT_EQ(outcome.value, light_answers{outcome.light}.intensity()) << when;
    }
  }

  main_context_ptr context_{g_main_context_new()};
};

// The library ends a call out of time by cancelling a cancellable of its own,
// and uses those again: one that fired must not come back to fail the next
// call at once.
TEST_F(WireTimeout, CallsAfterTimeOutsOnTheWireStillSucceed) {
  // More than the in-flight bound, so that every place and kept cancellable
  // is used after the time-outs.
  const std::vector<int> healthy(70, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ts_set_call_timeout_ms(1000);
    for (const getter_outcome& outcome : get_intensities({1, 1, 1})) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_TRUE(g_error_matches(outcome.error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
          << describe(outcome.error.get());
    }
    // Later calls with the default time-out, which none of them reaches.
    ts_set_call_timeout_ms(default_timeout_ms);
    expect_answered(get_intensities(healthy), "after the time-outs");
  }
}

// Calls answered well before their deadline; the process lives past it, as
// a program does, and calls again.
TEST_F(WireTimeout, DeadlinesOfAnsweredCallsPassHarmlessly) {
  constexpr int timeout_ms = 2000;
  ts_set_call_timeout_ms(timeout_ms);
  expect_answered(get_intensities({0, 2, 3}), "before the deadline");
  run_for(context_.get(), std::chrono::milliseconds{2 * timeout_ms});
  expect_answered(get_intensities({0, 2, 3}), "after the first calls' deadline");
  run_for(context_.get(), std::chrono::milliseconds{2 * timeout_ms});
}

}  // namespace
