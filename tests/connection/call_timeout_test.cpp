// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The call time-out a program chooses: the values it takes, and which calls
// a change applies to. (What it bounds, on a mute or frozen bus, is in
// call_bounds_test.cpp.)
#include "harness/async_wait.hpp"
#include "harness/fake_service.hpp"
#include "program_run.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

double seconds(steady_clock::duration took) {
  return std::chrono::duration<double>(took).count();
}

std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

// In a probe of its own: the tests run with criticals fatal.
TEST(CallTimeout, OutOfRangeValuesAreIgnoredWithACriticalAndTheRangeIsTaken) {
  const struct {
    const char* value;
    int in_force;  // afterwards
  } cases[] = {
      {"2000", 2000}, {"0", 2000},        {"-1", 2000},      {"25001", 2000},
      {"1", 1},       {"-2147483648", 1}, {"2147483647", 1}, {"25000", 25000},
  };
  std::vector<std::string> words;
  std::vector<std::string> expected;
  int ignored = 0;
  int before = 25000;
  for (const auto& [value, in_force] : cases) {
    words.push_back(std::string{"timeout="} + value);
    expected.push_back(words.back() + " " + std::to_string(in_force));
    ignored += in_force == before && std::to_string(in_force) != value;
    before = in_force;
  }
  const program_run probe = run_program(probe_command(TARSEL_LIBRARY_PROBE, words), {"G_DEBUG"});
  EXPECT_EQ(probe.status, 0) << probe.errors;
  EXPECT_EQ(lines_of(probe.output), expected) << probe.errors;
  EXPECT_EQ(count_of(probe.errors, "CRITICAL"), static_cast<std::size_t>(ignored)) << probe.errors;

  // Fatal, as any critical is where a program asks for it.
  const program_run fatal =
      run_program(probe_command(TARSEL_LIBRARY_PROBE, {"timeout=0"}), {"G_DEBUG=fatal-criticals"});
  EXPECT_NE(fatal.status, 0) << fatal.output;
  EXPECT_EQ(count_of(fatal.errors, "CRITICAL"), 1u) << fatal.errors;
}

class CallTimeoutChange : public ScriptedDeviceTest {
 protected:
  void SetUp() override {
    ScriptedDeviceTest::SetUp();
    services_->on(light_object_path("led1"), "com.nofa.Corvane.Common", "GetIntensity", no_reply());
  }
  void TearDown() override {
    ts_set_call_timeout_ms(25000);
    ScriptedDeviceTest::TearDown();
  }
};

// A call keeps the time-out in force when it began; a later change applies
// to the calls after it. Each bound has ten seconds of slack for the slow
// runs, well short of the longer time-out.
TEST_F(CallTimeoutChange, AppliesToCallsMadeAfterItAndNotToOneAlreadyMade) {
  int value = 0;
  // The connection first, so that the short time-out meets the service only.
  ASSERT_EQ(ts_get_intensity("led3", &value, nullptr), 1);
  ts_set_call_timeout_ms(500);
  EXPECT_EQ(ts_get_call_timeout_ms(), 500);
  GError* raw_error = nullptr;
  auto began = steady_clock::now();
  EXPECT_EQ(ts_get_intensity("led1", &value, &raw_error), 0);
  auto took = steady_clock::now() - began;
  error_ptr error{raw_error};
  EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
      << describe(error.get());
  EXPECT_GE(took, 450ms) << seconds(took) << " s";
  EXPECT_LT(took, 500ms + 10s) << seconds(took) << " s";

  ts_set_call_timeout_ms(2000);
  began = steady_clock::now();
  const async_result_ptr result =
      await_result([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        ts_get_intensity_async("led1", cancellable, callback, data);
        ts_set_call_timeout_ms(25000);
      });
  took = steady_clock::now() - began;
  raw_error = nullptr;
  EXPECT_EQ(ts_get_intensity_finish(result.get(), &value, &raw_error), 0);
  error.reset(raw_error);
  EXPECT_TRUE(g_error_matches(error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
      << describe(error.get());
  EXPECT_GE(took, 1900ms) << seconds(took) << " s";
  EXPECT_LT(took, 2s + 10s) << seconds(took) << " s";
  EXPECT_EQ(ts_get_call_timeout_ms(), 25000);
}

// Each bus call of a function has a time-out of its own: the light count's
// first call answered after 1 s and its second never, with T = 2 s, takes
// both (more than one time-out in all) and stays within (2 + 1) x T.
TEST_F(CallTimeoutChange, EachBusCallOfAFunctionHasATimeOutOfItsOwn) {
  services_->on_get_property(
      light_object_path("led0"), "com.nofa.Corvane.Common", "CardDetected",
      reply_delayed(1s, reply_value(g_variant_new("(v)", g_variant_new_boolean(TRUE)))));
  services_->on("/com/nofa/Corvane", "com.nofa.Corvane.Common", "GetNbrOfLEDs", no_reply());
  int value = 0;
  ASSERT_EQ(ts_get_intensity("led3", &value, nullptr), 1);
  ts_set_call_timeout_ms(2000);
  const struct {
    const char* form;
    int (*call)(int*, GError**);
  } forms[] = {
      {"blocking", ts_get_number_of_lights},
      {"asynchronous",
       [](int* count, GError** e) {
         return via_async<ts_get_number_of_lights_async, ts_get_number_of_lights_finish>(count, e);
       }},
  };
  // Both at once, each on a thread of its own.
  struct outcome {
    int result = -1;
    error_ptr error;
    steady_clock::duration took{};
  } outcomes[std::size(forms)];
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(forms); ++i)
    threads.emplace_back([&forms, &outcomes, i] {
      int count = 0;
      GError* raw_error = nullptr;
      const auto began = steady_clock::now();
      outcomes[i].result = forms[i].call(&count, &raw_error);
      outcomes[i].took = steady_clock::now() - began;
      outcomes[i].error.reset(raw_error);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    SCOPED_TRACE(forms[i].form);
    EXPECT_EQ(outcomes[i].result, 0);
    EXPECT_TRUE(g_error_matches(outcomes[i].error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
        << describe(outcomes[i].error.get());
    EXPECT_GE(outcomes[i].took, 2900ms) << seconds(outcomes[i].took) << " s";
    EXPECT_LT(outcomes[i].took, 3 * 2s + 10s) << seconds(outcomes[i].took) << " s";
  }
}

}  // namespace
