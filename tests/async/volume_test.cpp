// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Several times the in-flight bound of asynchronous calls started at once from
// one loop against a service that answers each after a delay: every call
// comes back, the ones past the bound go out in the order they were made, a
// cancel ends a call whether it waits or is out, and memory returns to its
// level afterwards.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "reliability/light_calls.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;

constexpr int in_flight_bound = 64;

// Several times the bound: fewer under valgrind and emulation, which set
// TARSEL_CONCURRENCY_ROUNDS low.
int call_count() {
  const char* wanted = std::getenv("TARSEL_CONCURRENCY_ROUNDS");
  const int rounds = wanted != nullptr ? std::atoi(wanted) : 25;
  return in_flight_bound * std::clamp(rounds / 5, 2, 5);
}

struct batch {
  int pending = 0;
  std::vector<int> successes;  // the values set, in the order of the callbacks
  int cancelled = 0;
  std::vector<std::string> other_errors;
};

struct one_call {
  batch* owner;
  int value;
};

void finished(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<one_call*>(data);
  GError* raw_error = nullptr;
  const gboolean ok = ts_set_intensity_finish(result, &raw_error);
  const error_ptr error{raw_error};
  if (ok)
    call->owner->successes.push_back(call->value);
  else if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
    ++call->owner->cancelled;
  else
    call->owner->other_errors.push_back(std::to_string(call->value) + " " + describe(error.get()));
  --call->owner->pending;
}

class AsyncVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_unreachable()) << "needs the private bus";
    controller.emplace();
    controller->on("*", "*", "SetIntensity", reply_delayed(20ms, reply_empty()));
  }

  enum class canceller { this_thread, another_thread };

  // Starts `count` setters at once on a context of their own, cancels those
  // for which `cancel` says so (right after, or from another thread while
  // they start), and runs the context until every callback has come.
  batch run(int count, bool (*cancel)(int value), canceller from = canceller::this_thread) {
    const tarsel::internal::main_context_ptr context{g_main_context_new()};
    g_main_context_push_thread_default(context.get());
    batch outcome;
    std::vector<one_call> calls(static_cast<std::size_t>(count));
    std::vector<tarsel::internal::cancellable_ptr> cancellables;
    for (int value = 0; value < count; ++value) cancellables.emplace_back(g_cancellable_new());
    // Each cancel once its call is being started, so that they meet the
    // calls inside _async as well as later.
    std::atomic<int> starting{0};
    auto cancel_chosen = [&] {
      for (int value = 0; value < count; ++value) {
        if (!cancel(value)) continue;
        while (starting.load() < value) std::this_thread::yield();
        g_cancellable_cancel(cancellables[static_cast<std::size_t>(value)].get());
      }
    };
    std::optional<std::thread> other;
    if (from == canceller::another_thread) other.emplace(cancel_chosen);
    for (int value = 0; value < count; ++value) {
      starting.store(value);
      calls[static_cast<std::size_t>(value)] = {&outcome, value};
      ts_set_intensity_async("led2", value, cancellables[static_cast<std::size_t>(value)].get(),
                             finished, &calls[static_cast<std::size_t>(value)]);
      ++outcome.pending;
    }
    if (other)
      other->join();
    else
      cancel_chosen();
    while (outcome.pending > 0) g_main_context_iteration(context.get(), TRUE);
    // A second callback would come with what is already pending.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    return outcome;
  }

  // The values of the setters that reached the fake, in order of arrival.
  std::vector<int> arrived() {
    std::vector<int> values;
    for (const recorded_call& call : controller->calls()) {
      int value = -1;
      g_variant_get(call.body.get(), "(i)", &value);
      values.push_back(value);
    }
    controller->clear_calls();
    return values;
  }

  std::optional<fake_service> controller;
};

std::vector<int> every_value(int count, bool (*keep)(int)) {
  std::vector<int> values;
  for (int value = 0; value < count; ++value)
    if (keep(value)) values.push_back(value);
  return values;
}

bool none(int) {
  return false;
}
bool all(int) {
  return true;
}
bool odd(int value) {
  return value % 2 == 1;
}
bool even(int value) {
  return value % 2 == 0;
}

std::size_t bytes_in_use() {
  return mallinfo2().uordblks;
}

TEST_F(AsyncVolume, CallsPastTheBoundAllSucceedInTheirTurn) {
  const int count = call_count();
  // The first batch warms the library's and GLib's caches up.
  run(count, none);
  arrived();
  const std::size_t before = bytes_in_use();
  const batch outcome = run(count, none);
  // The fake's record of the calls is dropped before measuring.
  const std::vector<int> sent = arrived();
  const std::size_t after = bytes_in_use();

  EXPECT_TRUE(outcome.other_errors.empty()) << outcome.other_errors.front();
  EXPECT_EQ(outcome.cancelled, 0);
  EXPECT_EQ(outcome.successes.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(sent, every_value(count, all));
  // Nothing of a finished call stays behind (a few pages of slack for the
  // allocator's own bookkeeping).
  EXPECT_LT(after, before + 64 * 1024) << before << " bytes in use before, " << after << " after";
  RecordProperty("calls", count);
}

// Run first in its process (as CTest runs it), the calls also wait for the
// library's connection to be set up, and the cancels meet calls on every
// step: waiting for the set-up, waiting for a place, sent.
TEST_F(AsyncVolume, HalfCancelledEndCancelledAndTheRestSucceedInTheirTurn) {
  const int count = call_count();
  const batch outcome = run(count, odd);

  EXPECT_TRUE(outcome.other_errors.empty())
      << outcome.other_errors.size() << " failed, the first: " << outcome.other_errors.front();
  EXPECT_EQ(outcome.cancelled, count / 2);
  std::vector<int> succeeded = outcome.successes;
  std::sort(succeeded.begin(), succeeded.end());
  EXPECT_EQ(succeeded, every_value(count, even));
  // Cancelled calls that were still waiting never went out; the others went
  // in the order they were made.
  const std::vector<int> sent = arrived();
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end())) << ::testing::PrintToString(sent);
  EXPECT_TRUE(std::includes(sent.begin(), sent.end(), succeeded.begin(), succeeded.end()));
  EXPECT_LT(sent.size(), static_cast<std::size_t>(count));
}

// Under ThreadSanitizer this holds the cancel handler's hand-over between the
// canceller's thread, the caller's and the library's: the cancels land on
// every step of a call, from before its _async returns to its reply.
TEST_F(AsyncVolume, CancelsFromAnotherThreadEndEachCallOnce) {
  const int count = call_count();
  const batch outcome = run(count, even, canceller::another_thread);

  EXPECT_TRUE(outcome.other_errors.empty())
      << outcome.other_errors.size() << " failed, the first: " << outcome.other_errors.front();
  EXPECT_EQ(outcome.pending, 0) << "calls with a callback too many";
  EXPECT_EQ(outcome.successes.size() + static_cast<std::size_t>(outcome.cancelled),
            static_cast<std::size_t>(count));
  // A cancel that comes once the outcome is known changes nothing.
  std::vector<int> succeeded = outcome.successes;
  std::sort(succeeded.begin(), succeeded.end());
  const std::vector<int> never_cancelled = every_value(count, odd);
  EXPECT_TRUE(std::includes(succeeded.begin(), succeeded.end(), never_cancelled.begin(),
                            never_cancelled.end()));
}

}  // namespace
