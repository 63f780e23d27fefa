// Runs one exported call so that it leaves nothing behind in the caller's
// process and lets no exception escape.
#pragma once

#include "tarsel.h"

#include <exception>
#include <utility>

namespace tarsel::internal {

// A proxy subscribes to signals and schedules idle callbacks on the thread's
// default main context. A caller that never iterates its own context would
// collect them call after call, so each call runs with a private context as
// the thread default and drains it before handing the thread back.
class private_main_context {
 public:
  private_main_context() : context_{g_main_context_new()} {
    g_main_context_push_thread_default(context_);
  }
  ~private_main_context() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  private_main_context(const private_main_context&) = delete;
  private_main_context& operator=(const private_main_context&) = delete;

 private:
  GMainContext* context_;
};

template <typename Body>
auto run_call(GError** error, Body&& body) noexcept -> decltype(body()) {
  try {
    private_main_context context;
    return std::forward<Body>(body)();
  } catch (...) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return {};
  }
}

}  // namespace tarsel::internal
