// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Cancels of asynchronous calls, from the caller's thread or another, at
// every step of a call's life: while the library's connection is being set
// up, while the call is out on a frozen bus, and while _async itself runs.
// Whatever is cancelled, every other call still succeeds, every call ends
// exactly once, and the library lets go of every call and thread.
#include "bus/bus_test_support.hpp"
#include "harness/async_wait.hpp"
#include "light_getter.hpp"
#include "rounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using tarsel::internal::main_context_ptr;

// Short, so that a call stuck behind a cancelled one fails in seconds rather
// than the default 25 s; far beyond what a held set-up takes once let go,
// under valgrind too.
constexpr int call_timeout_ms = 5000;
// How long the bus stays frozen while the calls wait.
constexpr auto hold = 300ms;
constexpr int call_count = 8;

// The names of the process's threads, but for those of GLib's shared thread
// pool, which stay idle for a while by design once a task has needed them.
std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator{"/proc/self/task"}) {
    std::ifstream comm{task.path() / "comm"};
    std::string name;
    std::getline(comm, name);
    if (!name.starts_with("pool")) names.insert(name);
  }
  return names;
}

// One getter, with a cancellable of its own.
struct watched_call : getter_outcome {
  GCancellable* cancellable = nullptr;  // a weak pointer once the test let go
};

// Asynchronous calls made on a context of their own, each with a cancellable.
class call_batch {
 public:
  explicit call_batch(int count) : calls_(static_cast<std::size_t>(count)) {
    g_main_context_push_thread_default(context_.get());
  }
  ~call_batch() { g_main_context_pop_thread_default(context_.get()); }
  call_batch(const call_batch&) = delete;
  call_batch& operator=(const call_batch&) = delete;

  void start() {
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      watched_call& call = calls_[i];
      call.light = static_cast<int>(i % 4);
      call.cancellable = g_cancellable_new();
      g_object_add_weak_pointer(G_OBJECT(call.cancellable),
                                reinterpret_cast<gpointer*>(&call.cancellable));
      ts_get_intensity_async(light_id(call.light).c_str(), call.cancellable, on_intensity,
                             static_cast<getter_outcome*>(&call));
    }
  }

  void cancel(std::size_t i) { g_cancellable_cancel(calls_[i].cancellable); }

  GMainContext* context() const { return context_.get(); }
  std::vector<watched_call>& calls() { return calls_; }

  // Every callback came, and nothing of the library's holds a cancellable
  // once the test lets go of them: each call has let go of its own.
  void finish_and_let_go() {
    const bool all_came = run_until(
        context(),
        [this] {
          for (const watched_call& call : calls_)
            if (call.callbacks == 0) return false;
          return true;
        },
        std::chrono::milliseconds{3 * call_timeout_ms});
    EXPECT_TRUE(all_came) << "callbacks missing after " << 3 * call_timeout_ms << " ms";
    // A second callback would come with what is pending.
    run_for(context(), 50ms);
    for (watched_call& call : calls_) {
      EXPECT_EQ(call.callbacks, 1);
      if (call.cancellable != nullptr) g_object_unref(call.cancellable);
    }
    const bool released = run_until(
        context(),
        [this] {
          for (const watched_call& call : calls_)
            if (call.cancellable != nullptr) return false;
          return true;
        },
        10s);
    EXPECT_TRUE(released) << "a call still holds its cancellable";
  }

 private:
  main_context_ptr context_{g_main_context_new()};
  std::vector<watched_call> calls_;
};

enum class situation {
  // The library's connection is being set up, held by a frozen bus.
  held_set_up,
  // The connection is up; the calls are out on a frozen bus.
  frozen_bus,
};

enum class canceller { this_thread, another_thread, random_instants };

struct cancel_pattern {
  const char* name;
  bool (*cancelled)(std::size_t index, std::size_t count);
  canceller by = canceller::this_thread;
};

const cancel_pattern patterns[] = {
    {"First", [](std::size_t i, std::size_t) { return i == 0; }},
    {"Odd", [](std::size_t i, std::size_t) { return i % 2 == 1; }},
    {"AllButTheLast", [](std::size_t i, std::size_t count) { return i + 1 < count; }},
    {"FirstFromAnotherThread", [](std::size_t i, std::size_t) { return i == 0; },
     canceller::another_thread},
    {"AllButTheLastFromAnotherThread",
     [](std::size_t i, std::size_t count) { return i + 1 < count; }, canceller::another_thread},
    // Half of the calls, each at an instant drawn from the hold and the
    // moments after it, when the call may be set up, out, answered or done.
    {"EvenAtRandomInstants", [](std::size_t i, std::size_t) { return i % 2 == 0; },
     canceller::random_instants},
};

struct cancel_case {
  situation where;
  cancel_pattern pattern;
};

void PrintTo(const cancel_case& each, std::ostream* out) {
  *out << (each.where == situation::held_set_up ? "held set-up, " : "frozen bus, ")
       << each.pattern.name;
}

class CancelPatterns : public ScriptedDeviceTest,
                       public ::testing::WithParamInterface<cancel_case> {
 protected:
  void SetUp() override {
    ScriptedDeviceTest::SetUp();
    ts_set_call_timeout_ms(call_timeout_ms);
    // The library's thread and connection exist before the case begins.
    int value = 0;
    ASSERT_EQ((via_async<ts_get_intensity_async, ts_get_intensity_finish>("led1", &value, nullptr)),
              1);
  }
  void TearDown() override {
    if (test_bus() != nullptr) test_bus()->thaw();
    ts_set_call_timeout_ms(25000);
    ScriptedDeviceTest::TearDown();
  }

  // A new bus daemon: the library's connection closed, the next call sets
  // up another.
  void restart_bus() {
    services_.reset();
    test_bus()->stop();
    test_bus()->start();
    start_device();
  }
};

TEST_P(CancelPatterns, OthersSucceedAndEveryCallEndsOnce) {
  const cancel_case& each = GetParam();
  if (each.where == situation::held_set_up) restart_bus();
  test_bus()->freeze();
  const std::multiset<std::string> threads_before = thread_names();
  call_batch batch{call_count};
  const std::size_t count = batch.calls().size();
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < count; ++i)
    if (each.pattern.cancelled(i, count)) chosen.push_back(i);

  batch.start();
  std::thread canceller_thread;
  if (each.pattern.by == canceller::random_instants) {
    std::mt19937 random{static_cast<unsigned>(count + chosen.size())};
    std::vector<std::chrono::microseconds> instants;
    std::uniform_int_distribution<long> within{0, 2 * std::chrono::microseconds{hold}.count()};
    for (std::size_t i = 0; i < chosen.size(); ++i) instants.emplace_back(within(random));
    canceller_thread = std::thread{[&batch, chosen, instants, began = steady_clock::now()] {
      for (std::size_t i = 0; i < chosen.size(); ++i) {
        std::this_thread::sleep_until(began + instants[i]);
        batch.cancel(chosen[i]);
      }
    }};
  }
  run_for(batch.context(), hold / 2);
  if (each.pattern.by == canceller::this_thread)
    for (std::size_t i : chosen) batch.cancel(i);
  if (each.pattern.by == canceller::another_thread)
    std::thread{[&] {
      for (std::size_t i : chosen) batch.cancel(i);
    }}.join();
  run_for(batch.context(), hold / 2);
  test_bus()->thaw();
  if (canceller_thread.joinable()) canceller_thread.join();
  batch.finish_and_let_go();

  for (std::size_t i = 0; i < count; ++i) {
    const watched_call& call = batch.calls()[i];
    SCOPED_TRACE("call " + std::to_string(i));
    const bool was_cancelled = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
    if (!was_cancelled)
      EXPECT_TRUE(ended_with_its_answer(call)) << call.result << " " << describe(call.error.get());
    else if (each.pattern.by == canceller::random_instants)
      EXPECT_TRUE(ended_cancelled(call) || ended_with_its_answer(call))
          << call.result << " " << describe(call.error.get());
    else  // cancelled while nothing could answer
      EXPECT_TRUE(ended_cancelled(call)) << call.result << " " << describe(call.error.get());
  }
  // No thread is left that was not there before the calls: the set-up's, if
  // one was started, has ended (one that ended meanwhile, such as the set-up
  // of the warm-up call, is no longer counted).
  EXPECT_TRUE(run_until(
      batch.context(),
      [&] {
        const std::multiset<std::string> now = thread_names();
        return std::includes(threads_before.begin(), threads_before.end(), now.begin(), now.end());
      },
      10s))
      << ::testing::PrintToString(thread_names()) << ", before the calls "
      << ::testing::PrintToString(threads_before);
}

std::vector<cancel_case> every_case() {
  std::vector<cancel_case> all;
  for (situation where : {situation::held_set_up, situation::frozen_bus})
    for (const cancel_pattern& pattern : patterns) all.push_back({where, pattern});
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Each, CancelPatterns, ::testing::ValuesIn(every_case()), [](const auto& test) {
      return std::string{test.param.where == situation::held_set_up ? "HeldSetUp" : "FrozenBus"} +
             test.param.pattern.name;
    });

// ---- A cancel from another thread while _async runs ------------------------

// The cancel lands at every point of _async and of the call's start on the
// library's thread: before, during and after the handler is connected, and
// after the outcome. Every call ends in one callback, cancelled or with its
// answer, and lets go of its cancellable (a call that missed the handler's
// disconnect kept itself, and the cancellable, for ever).
class CancelRace : public ScriptedDeviceTest {};

TEST_F(CancelRace, FromAnotherThreadWhileAsyncRunsEndsOnceAndLetsGo) {
  const int rounds = race_rounds(300);
  main_context_ptr context{g_main_context_new()};
  g_main_context_push_thread_default(context.get());
  std::mt19937 random{26};
  // Up to some times what _async and the start on the library's thread take.
  std::uniform_int_distribution<long> spin_ns{0, 100000};
  for (int round = 0; round < rounds; ++round) {
    watched_call call;
    call.light = round % 4;
    call.cancellable = g_cancellable_new();
    g_object_add_weak_pointer(G_OBJECT(call.cancellable),
                              reinterpret_cast<gpointer*>(&call.cancellable));
    std::atomic<bool> go{false};
    const std::chrono::nanoseconds delay{spin_ns(random)};
    std::thread canceller{[&, delay] {
      while (!go) {
      }
      const auto at = steady_clock::now() + delay;
      while (steady_clock::now() < at) {
      }
      g_cancellable_cancel(call.cancellable);
    }};
    go = true;
    ts_get_intensity_async(light_id(call.light).c_str(), call.cancellable, on_intensity,
                           static_cast<getter_outcome*>(&call));
    canceller.join();
    ASSERT_TRUE(run_until(
        context.get(), [&] { return call.callbacks > 0; }, 10s))
        << round;
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    ASSERT_EQ(call.callbacks, 1) << round;
    EXPECT_TRUE(ended_cancelled(call) || ended_with_its_answer(call))
        << round << ": " << call.result << " " << describe(call.error.get());
    g_object_unref(call.cancellable);
    ASSERT_TRUE(run_until(
        context.get(), [&] { return call.cancellable == nullptr; }, 10s))
        << "round " << round << ": the call still holds its cancellable";
  }
  g_main_context_pop_thread_default(context.get());
}

// ---- A cancel before the call ----------------------------------------------

// A cancellable already cancelled sends nothing; the callback still comes
// through the loop with the cancel.
TEST(AsyncCancel, AlreadyCancelledSendsNothing) {
  fake_service controller;
  const tarsel::internal::cancellable_ptr cancellable{g_cancellable_new()};
  g_cancellable_cancel(cancellable.get());
  const async_result_ptr result =
      await_result([](GCancellable* c, GAsyncReadyCallback callback,
                      gpointer data) { ts_set_intensity_async("led1", 5, c, callback, data); },
                   cancellable.get());
  GError* error = nullptr;
  EXPECT_FALSE(ts_set_intensity_finish(result.get(), &error));
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
  g_clear_error(&error);
  EXPECT_TRUE(controller.all_calls().empty());
}

}  // namespace
