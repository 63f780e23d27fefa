// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs an asynchronous call of the library to its end as a blocking caller
// would, so that the tables written for the blocking functions take the
// asynchronous forms too:
//
//   int value;
//   via_async<ts_get_intensity_async, ts_get_intensity_finish>("led0", &value, &error);
//
// takes the inputs of _async, then the outputs of _finish and the error. The
// call is made with a main context of its own pushed, which is iterated until
// the callback has come; every call made this way is also held to the
// callback's rules: exactly once, in that context, never from inside _async.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "common/glib_handles.hpp"

#include <cstddef>
#include <tuple>
#include <utility>

namespace tarsel::test {

using async_result_ptr = internal::object_ptr<GAsyncResult>;

// Gives the result the callback got after `start(cancellable, callback,
// data)`, which calls an _async function with them.
template <typename Start>
async_result_ptr await_result(Start&& start, GCancellable* cancellable = nullptr) {
  struct waiting {
    GMainContext* context;
    bool inside_async = true;
    int callbacks = 0;
    GAsyncResult* result = nullptr;
  };
  const internal::main_context_ptr context{g_main_context_new()};
  g_main_context_push_thread_default(context.get());
  waiting state{context.get()};
  const GAsyncReadyCallback callback = [](GObject* source, GAsyncResult* result, gpointer data) {
    auto* waited = static_cast<waiting*>(data);
    EXPECT_FALSE(waited->inside_async) << "callback from inside _async";
    EXPECT_EQ(g_main_context_get_thread_default(), waited->context)
        << "callback in another context";
    EXPECT_EQ(source, nullptr);
    if (++waited->callbacks == 1) waited->result = G_ASYNC_RESULT(g_object_ref(result));
  };
  std::forward<Start>(start)(cancellable, callback, &state);
  state.inside_async = false;
  while (state.callbacks == 0) g_main_context_iteration(context.get(), TRUE);
  // A second callback would come with what is already pending.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  EXPECT_EQ(state.callbacks, 1);
  g_main_context_pop_thread_default(context.get());
  return async_result_ptr{state.result};
}

namespace detail {

template <typename Result, typename... Args>
constexpr std::size_t arity(Result (*)(Args...) noexcept) {
  return sizeof...(Args);
}
template <typename Result, typename... Args>
constexpr std::size_t arity(Result (*)(Args...)) {
  return sizeof...(Args);
}

}  // namespace detail

// The blocking shape of an _async/_finish pair: inputs, outputs, error.
template <auto async, auto finish, typename... Args>
int via_async(Args... args) {
  constexpr std::size_t inputs = detail::arity(async) - 3;
  const std::tuple<Args...> all{args...};
  const async_result_ptr result =
      await_result([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
          async(std::get<I>(all)..., cancellable, callback, data);
        }
        (std::make_index_sequence<inputs>{});
      });
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return finish(result.get(), std::get<inputs + I>(all)...);
  }
  (std::make_index_sequence<sizeof...(Args) - inputs>{});
}

}  // namespace tarsel::test
