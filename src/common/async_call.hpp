// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The asynchronous form of every exported call: the same body as the
// blocking function, run first to learn which bus calls it makes, which the
// library's own thread then makes without blocking anyone, and run again in
// the caller's context with their outcomes when the caller finishes.
#pragma once

#include "common/call_frame.hpp"
#include "common/dbus_call.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace tarsel::internal {

// One asynchronous call, whatever its outputs: driven by async_call.cpp.
class async_operation {
 public:
  virtual ~async_operation() = default;

  // Runs the body with outputs of its own, its diagnostic lines thrown away
  // (record) or written (drop, for a call whose outcome nobody asks for).
  virtual void record() = 0;
  virtual void drop() = 0;

  call_recording recording;
  bool cancelled = false;
  // Set by the library's thread, with release, once the outcome is known;
  // read with acquire by the caller's context before it reads the outcome.
  // GLib's own hand-over between the threads orders them too, but in ways
  // that ThreadSanitizer cannot see.
  std::atomic<bool> outcome_known{false};
  GAsyncReadyCallback callback = nullptr;
  gpointer user_data = nullptr;
  steady_clock::time_point started = steady_clock::now();
};

// The tag that ties a _finish to its _async.
template <auto Function>
gpointer tag_of() {
  return reinterpret_cast<gpointer>(Function);
}

// Starts `operation` for a task made in the caller's thread-default context.
void start_operation(std::shared_ptr<async_operation> operation, GCancellable* cancellable,
                     GAsyncReadyCallback callback, gpointer user_data, gpointer source_tag);

// The operation of `result`, or nullptr when it is not one of `source_tag`.
async_operation* operation_of(GAsyncResult* result, gpointer source_tag);

// Runs `body` in a call frame with the recording active, then writes its
// lines: with every call known, this gives the blocking call's outcome.
template <typename Body>
int replay(call_recording& recording, GError** error, Body&& body) {
  return run_call(error, [&] {
    call_recording::run active{recording};
    return std::forward<Body>(body)();
  });
}

// What a body may leave in outputs of the library's own: texts and integer
// arrays are freed; lists need the cleanup their function gives.
template <typename Output>
void free_output(Output&) {}
inline void free_output(char*& text) {
  g_free(text);
}
inline void free_output(int*& values) {
  g_free(values);
}

template <typename... Outputs>
class typed_operation final : public async_operation {
 public:
  using body_type = std::function<int(GError**, Outputs*...)>;
  using cleanup_type = std::function<void(Outputs&...)>;

  typed_operation(body_type body, cleanup_type cleanup)
      : body_{std::move(body)}, cleanup_{std::move(cleanup)} {}

  void record() override { run_scratch(false); }
  void drop() override { run_scratch(true); }

  int finish(GError** error, Outputs*... outputs) {
    return replay(recording, error, [&] { return body_(error, outputs...); });
  }

 private:
  void run_scratch(bool write_lines) {
    std::tuple<Outputs...> scratch{};
    GError* ignored = nullptr;
    {
      deferred_diagnostics lines;
      std::apply(
          [&](Outputs&... each) {
            replay(recording, &ignored, [&] { return body_(&ignored, &each...); });
          },
          scratch);
      if (write_lines) lines.write();
    }
    g_clear_error(&ignored);
    if (cleanup_)
      std::apply(cleanup_, scratch);
    else
      std::apply([](Outputs&... each) { (free_output(each), ...); }, scratch);
  }

  body_type body_;
  cleanup_type cleanup_;
};

// Starts an asynchronous call of `body` (int (GError **, Outputs *...)),
// which holds copies of its inputs. `cleanup` frees what the body may leave
// in outputs of its own.
template <typename... Outputs, typename Body>
void start_async(gpointer source_tag, GCancellable* cancellable, GAsyncReadyCallback callback,
                 gpointer user_data, Body&& body,
                 typename typed_operation<Outputs...>::cleanup_type cleanup = {}) noexcept {
  try {
    start_operation(
        std::make_shared<typed_operation<Outputs...>>(std::forward<Body>(body), std::move(cleanup)),
        cancellable, callback, user_data, source_tag);
  } catch (...) {
    // Out of memory: nothing was started, so the callback cannot come.
  }
}

// The outcome of an asynchronous call, with the blocking call's rules: a
// NULL output first, then a cancel, then the body's own outcome.
template <typename... Outputs>
int finish_async(GAsyncResult* result, gpointer source_tag, GError** error,
                 Outputs*... outputs) noexcept {
  if (!outputs_given(error, outputs...)) return 0;
  auto* operation = dynamic_cast<typed_operation<Outputs...>*>(operation_of(result, source_tag));
  if (operation == nullptr) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  if (!operation->outcome_known.load(std::memory_order_acquire)) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  if (operation->cancelled) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
    return 0;
  }
  return operation->finish(error, outputs...);
}

}  // namespace tarsel::internal
