// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The calls in flight on the library's connection: the bound of 64 places,
// the wait for a place within a call's time-out, places given back whatever
// races them, the connection replaced after unanswered calls, and a call in
// flight when the bus goes. Short time-outs of the program's choice keep
// calls that are never answered short.
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using tarsel::internal::cancellable_ptr;
using tarsel::internal::main_context_ptr;

constexpr const char* common = "com.nofa.Corvane.Common";
constexpr int places = 64;

double seconds(steady_clock::duration took) {
  return std::chrono::duration<double>(took).count();
}

// Asynchronous getters made from one context of their own, each with a
// cancellable, and how each ended.
class getter_batch {
 public:
  getter_batch() : context_{g_main_context_new()} {}
  getter_batch(const getter_batch&) = delete;
  getter_batch& operator=(const getter_batch&) = delete;

  void start(const char* light_id, int count) {
    g_main_context_push_thread_default(context_.get());
    for (int i = 0; i < count; ++i) {
      calls_.push_back(std::make_unique<call>());
      calls_.back()->owner = this;
      calls_.back()->cancellable.reset(g_cancellable_new());
      ts_get_intensity_async(light_id, calls_.back()->cancellable.get(), finished,
                             calls_.back().get());
      ++pending_;
    }
    g_main_context_pop_thread_default(context_.get());
  }

  void cancel(std::size_t index) { g_cancellable_cancel(calls_.at(index)->cancellable.get()); }
  void cancel_all() {
    for (std::size_t i = 0; i < calls_.size(); ++i) cancel(i);
  }
  // Dispatches what is ready, without waiting.
  void run_ready() {
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
  }
  void run_until_done() {
    while (pending_ > 0) g_main_context_iteration(context_.get(), TRUE);
  }

  std::size_t size() const { return calls_.size(); }
  int result(std::size_t index) const { return calls_.at(index)->result; }
  const GError* error(std::size_t index) const { return calls_.at(index)->error.get(); }
  int value(std::size_t index) const { return calls_.at(index)->value; }

 private:
  struct call {
    getter_batch* owner = nullptr;
    cancellable_ptr cancellable;
    int result = -1;
    int value = 0;
    error_ptr error;
  };

  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* each = static_cast<call*>(data);
    GError* raw_error = nullptr;
    each->result = ts_get_intensity_finish(result, &each->value, &raw_error);
    each->error.reset(raw_error);
    --each->owner->pending_;
  }

  main_context_ptr context_;
  std::vector<std::unique_ptr<call>> calls_;
  int pending_ = 0;
};

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

class CallsInFlight : public ScriptedDeviceTest {
 protected:
  void SetUp() override {
    ScriptedDeviceTest::SetUp();
    never_answer("led1");
  }
  void TearDown() override {
    ts_set_call_timeout_ms(25000);
    ScriptedDeviceTest::TearDown();
  }

  void never_answer(const char* light_id) {
    services_->on(light_object_path(light_id), common, "GetIntensity", no_reply());
  }

  // The calls to `light_id` that reached the fake, and their senders.
  std::vector<recorded_call> calls_to(const char* light_id) const {
    std::vector<recorded_call> to_light;
    for (recorded_call& each : services_->calls())
      if (each.path == light_object_path(light_id)) to_light.push_back(std::move(each));
    return to_light;
  }

  // Waits (up to 10 s) until `count` calls to `light_id` have arrived.
  bool arrived(const char* light_id, std::size_t count) const {
    const auto give_up = steady_clock::now() + 10s;
    while (calls_to(light_id).size() < count && steady_clock::now() < give_up)
      std::this_thread::sleep_for(2ms);
    return calls_to(light_id).size() >= count;
  }
};

// More calls than places to a light that never answers: the service sees
// 64 of them and no more, while the rest wait, asynchronous ones and
// blocking ones made after them in the same line (with a time-out of their
// own, shorter than that of the calls ahead, so they end without a place).
TEST_F(CallsInFlight, NeverMoreThan64AreSentAtOnce) {
  ts_set_call_timeout_ms(20000);
  getter_batch asynchronous;
  asynchronous.start("led1", 100);
  ASSERT_TRUE(arrived("led1", places));
  ts_set_call_timeout_ms(2000);
  std::vector<std::thread> blocking;
  for (int i = 0; i < 10; ++i)
    blocking.emplace_back([] {
      int value = 0;
      EXPECT_EQ(ts_get_intensity("led1", &value, nullptr), 0);
    });
  for (std::thread& each : blocking) each.join();
  EXPECT_EQ(calls_to("led1").size(), static_cast<std::size_t>(places));
  asynchronous.cancel_all();
  asynchronous.run_until_done();
}

// A call that waits for a place waits within its own time-out: it ends
// within it, long before the 64 calls ahead of it give their places back.
TEST_F(CallsInFlight, ACallWaitingForAPlaceEndsWithinItsOwnTimeOut) {
  ts_set_call_timeout_ms(20000);
  getter_batch ahead;
  ahead.start("led1", places);
  ASSERT_TRUE(arrived("led1", places));
  ts_set_call_timeout_ms(1000);
  const struct {
    const char* form;
    int (*call)();
  } forms[] = {
      {"blocking",
       [] {
         int value = 0;
         return ts_get_intensity("led2", &value, nullptr);
       }},
      {"asynchronous",
       [] {
         getter_batch waiting;
         waiting.start("led2", 1);
         waiting.run_until_done();
         return waiting.result(0);
       }},
  };
  for (const auto& each : forms) {
    SCOPED_TRACE(each.form);
    const auto began = steady_clock::now();
    EXPECT_EQ(each.call(), 0);
    const auto took = steady_clock::now() - began;
    EXPECT_GE(took, 900ms) << seconds(took) << " s";
    EXPECT_LT(took, 1s + 8s) << seconds(took) << " s, where the calls ahead take 20 s";
  }
  EXPECT_TRUE(calls_to("led2").empty()) << "sent without a place";
  ahead.cancel_all();
  ahead.run_until_done();
}

// The bus keeps 128 replies pending per connection however long the caller
// waits: after 64 unanswered calls the library replaces its connection, so
// that two batches of them leave later calls working, each batch and the
// calls after on a connection of its own.
TEST_F(CallsInFlight, AfterTwoBatchesOf64UnansweredCallsLaterCallsWorkOnANewConnection) {
  // Time enough for each batch's set-up, in the slow runs too.
  ts_set_call_timeout_ms(1500);
  std::set<std::string> senders;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    services_->clear_calls();
    getter_batch unanswered;
    unanswered.start("led1", places);
    unanswered.run_until_done();
    for (std::size_t i = 0; i < unanswered.size(); ++i)
      EXPECT_TRUE(g_error_matches(unanswered.error(i), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
          << describe(unanswered.error(i));
    const std::vector<recorded_call> sent = calls_to("led1");
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(places));
    senders.insert(sent.front().sender);
  }
  services_->clear_calls();
  expect_every_call_succeeds("after two batches of unanswered calls");
  ASSERT_FALSE(services_->calls().empty());
  senders.insert(services_->calls().front().sender);
  EXPECT_EQ(senders.size(), 3u) << "the batches and the calls after on three connections";
}

// Rounds of more calls than places, every other one cancelled while the
// places are handed on, leave every place free: 64 calls after them to a
// light that never answers are all sent at once, long before any of them
// could give its place up.
TEST_F(CallsInFlight, CancelsRacingTheGrantOfAPlaceLeaveEveryPlaceFree) {
  const char* wanted = std::getenv("TARSEL_CONCURRENCY_ROUNDS");
  const int rounds = wanted != nullptr ? std::max(std::atoi(wanted), 2) : 25;
  for (int round = 0; round < rounds; ++round) {
    getter_batch half_cancelled;
    half_cancelled.start("led3", 160);
    for (std::size_t i = 1; i < half_cancelled.size(); i += 2) {
      half_cancelled.cancel(i);
      half_cancelled.run_ready();
    }
    half_cancelled.run_until_done();
    for (std::size_t i = 0; i < half_cancelled.size(); i += 2)
      ASSERT_EQ(half_cancelled.result(i), 1)
          << "round " << round << ", call " << i << ": " << describe(half_cancelled.error(i));
  }
  ts_set_call_timeout_ms(20000);
  getter_batch after;
  after.start("led1", places);
  EXPECT_TRUE(arrived("led1", places)) << calls_to("led1").size() << " of 64 sent";
  after.cancel_all();
  after.run_until_done();
}

// The bus goes while a call waits for its answer: the call is made once
// more, on a new connection that cannot be had, and ends with the proxy
// error, as a blocking call does.
TEST_F(CallsInFlight, AnAsynchronousCallInFlightWhenTheBusGoesEndsWithTheProxyError) {
  ts_set_call_timeout_ms(5000);
  getter_batch in_flight;
  in_flight.start("led1", 2);
  ASSERT_TRUE(arrived("led1", 2));
  const log_capture diagnostics;
  test_bus()->stop();
  services_.reset();
  in_flight.run_until_done();
  for (std::size_t i = 0; i < in_flight.size(); ++i)
    EXPECT_TRUE(g_error_matches(in_flight.error(i), TARSEL_ERROR, TARSEL_ERROR_PROXY))
        << describe(in_flight.error(i));
  const std::vector<std::string> lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_TRUE(line.starts_with("Failed to create proxy object (")) << line;
}

// While the connection is set up (the bus frozen), calls wait in one line;
// the first is cancelled. The asynchronous calls behind it and a blocking
// call made after the cancel all get the connection once the bus goes on.
TEST_F(CallsInFlight, ABlockingCallBehindACancelledHeadGetsTheHeldSetUp) {
  // A set-up of its own, whatever ran in this process before.
  services_.reset();
  test_bus()->stop();
  test_bus()->start();
  start_device();
  std::this_thread::sleep_for(100ms);  // GDBus sees the old connection close
  test_bus()->freeze();
  getter_batch waiting;
  waiting.start("led1", 1);
  waiting.start("led2", 1);
  waiting.start("led3", 1);
  waiting.cancel(0);
  waiting.run_ready();
  int blocking_result = -1;
  int blocking_value = 0;
  std::thread blocking{
      [&] { blocking_result = ts_get_intensity("led0", &blocking_value, nullptr); }};
  std::this_thread::sleep_for(300ms);
  test_bus()->thaw();
  waiting.run_until_done();
  blocking.join();
  EXPECT_TRUE(cancelled(waiting.error(0))) << describe(waiting.error(0));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(waiting.result(i), 1) << i << ": " << describe(waiting.error(i));
    EXPECT_EQ(waiting.value(i), light_answers{static_cast<int>(i) + 1}.intensity());
  }
  EXPECT_EQ(blocking_result, 1);
  EXPECT_EQ(blocking_value, light_answers{0}.intensity());
}

}  // namespace
