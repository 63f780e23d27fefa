// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The asynchronous forms of tarsel.hpp in a main loop: callbacks and
// coroutines get their outcomes in the context of the thread that started
// the call, cancelling works, and a coroutine frame destroyed while it waits
// is never resumed.
#include "cpp_test_support.hpp"
#include "harness/fake_service.hpp"

#include <coroutine>
#include <exception>
#include <thread>
#include <utility>

namespace tarsel::test {
namespace {

// A coroutine that starts at once and keeps its frame until the task goes.
class task {
 public:
  struct promise_type {
    task get_return_object() { return task{handle::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using handle = std::coroutine_handle<promise_type>;

  explicit task(handle coroutine) : coroutine_(coroutine) {}
  task(task&& other) noexcept : coroutine_(std::exchange(other.coroutine_, {})) {}
  task& operator=(task&&) = delete;
  ~task() { destroy(); }

  bool done() const { return coroutine_.done(); }
  void destroy() {
    if (coroutine_) std::exchange(coroutine_, {}).destroy();
  }

 private:
  handle coroutine_;
};

struct seen_by_coroutine {
  int intensity = 0;
  bool set = false;
  std::string refusal;
  std::string thrown;
  GMainContext* context = nullptr;
  std::thread::id thread;
};

task light_up(tarsel::light led, seen_by_coroutine& seen) {
  seen.intensity = co_await led.intensity_async();
  co_await led.set_intensity_async(seen.intensity + 1);
  seen.set = true;
  const tarsel::result<int> refused = co_await tarsel::light{"ledx"}.intensity_async(std::nothrow);
  seen.refusal = printed(refused);
  try {
    co_await tarsel::light{"led/"}.set_enabled_async(true);
  } catch (const tarsel::error& e) {
    seen.thrown = printed(e);
  }
  seen.context = g_main_context_get_thread_default();
  seen.thread = std::this_thread::get_id();
}

TEST(CppMainLoop, CoroutineAwaitsCallsInItsContext) {
  fake_service services;
  services.on("*", "*", "GetIntensity", reply_value(g_variant_new("(i)", 41)));
  services.on("*", "*", "SetIntensity", reply_empty());
  const pushed_context context;
  seen_by_coroutine seen;
  const task job = light_up(tarsel::light{"led2"}, seen);
  context.run_until([&] { return job.done(); });

  EXPECT_EQ(seen.intensity, 41);
  EXPECT_TRUE(seen.set);
  const auto sent = services.calls();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].printed, "(42,)");
  EXPECT_EQ(seen.refusal, "error tarsel-error-quark 4 tarsel: Invalid light identifier");
  EXPECT_EQ(seen.thrown, "error tarsel-error-quark 4 tarsel: Invalid light identifier");
  EXPECT_EQ(seen.context, context.get());
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

TEST(CppMainLoop, CancelledCallbackGetsOperationCanceled) {
  fake_service services;
  services.on("*", "*", "*", no_reply());
  const tarsel::result<int> outcome = via_callback<int>([](auto done) {
    tarsel::pending_call call = tarsel::light{"led1"}.intensity_async(done);
    call.cancel();
    return call;
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code(), std::errc::operation_canceled);
  EXPECT_EQ(outcome.error().domain(), "g-io-error-quark");
}

TEST(CppMainLoop, DroppedHandleLeavesTheCallGoing) {
  fake_service services;
  services.on("*", "*", "*", reply_value(g_variant_new("(i)", 9)));
  const tarsel::result<int> outcome = via_callback<int>([](auto done) {
    (void)tarsel::light{"led1"}.intensity_async(done);
    return tarsel::pending_call{};
  });
  EXPECT_EQ(printed(outcome), "value 9");
}

task wait_for_intensity(bool& resumed) {
  (void)co_await tarsel::light{"led1"}.intensity_async(std::nothrow);
  resumed = true;
}

TEST(CppMainLoop, DestroyedFrameIsNeverResumed) {
  fake_service services;
  services.on("*", "*", "*", reply_value(g_variant_new("(i)", 5)));
  services.on("*", "*", "*", no_reply(), times::once);
  const pushed_context context;
  bool resumed = false;
  task job = wait_for_intensity(resumed);
  ASSERT_FALSE(job.done());
  // Sent, so that the cancel finds it out and the later call gets the reply.
  while (services.calls().empty()) g_usleep(1000);
  // Destroying the frame cancels the call. The library takes the cancel
  // before a call started after it, so once that one's callback came, the
  // cancelled call's came before it, and must have resumed nothing.
  job.destroy();
  std::optional<tarsel::result<int>> later_outcome;
  const pending_call later = tarsel::light{"led1"}.intensity_async(
      [&](tarsel::result<int> outcome) { later_outcome.emplace(std::move(outcome)); });
  context.run_until([&] { return later_outcome.has_value(); });
  EXPECT_EQ(printed(*later_outcome), "value 5");
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace tarsel::test
