// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The two drivers of a call description. A description is a value that
// holds the call's inputs and has
//   using output_types = std::tuple<...>;   the C outputs, by value type
//   bool prepare(call_plan&, GError**);  the first calls, or a failure
//                                        before any (an invalid identifier)
//   bool next(const call_results&, call_plan&);  the calls that follow
//                                        those made so far, if any
//   int read(call_results&, GError**, Outputs*...);  the outcome
// The blocking driver makes each call and reads the outcome at once; the
// asynchronous one makes the calls on the library's thread and reads the
// outcome in the caller's context, in _finish. Each part runs once per call.
#pragma once

#include "common/call_frame.hpp"
#include "common/dbus_call.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarsel::internal {

// ---- Blocking -------------------------------------------------------------

// Runs the description that `make` gives, in the exported call's frame.
template <typename Make, typename... Outputs>
int run_blocking(GError** error, Make&& make, Outputs*... outputs) noexcept {
  if (!outputs_given(error, outputs...)) return 0;
  return run_call(error, [&] {
    auto description = std::forward<Make>(make)();
    call_plan plan;
    if (!description.prepare(plan, error)) return 0;
    call_results results;
    do {
      for (const call_request& request : plan) results.push_back(make_call(request));
      plan.clear();
    } while (description.next(results, plan));
    return description.read(results, error, outputs...);
  });
}

// ---- Asynchronous ---------------------------------------------------------

// What every _async function takes after its inputs.
struct async_request {
  GCancellable* cancellable;
  GAsyncReadyCallback callback;
  gpointer user_data;
};

// One asynchronous call, whatever its description: driven by async_call.cpp.
class async_operation {
 public:
  virtual ~async_operation() = default;

  // In the caller's thread, inside _async: the first calls, or the failure.
  virtual void prepare() = 0;
  // On the library's thread, once every call so far has its result.
  virtual bool next_round() = 0;
  // Without a callback: the outcome read into outputs of the operation's
  // own, for its diagnostic lines, and freed.
  virtual void drop() = 0;

  // The calls to make next, and the results of all made so far.
  call_plan plan;
  call_results results;
  // False when the call failed before any bus call, with early_error.
  bool prepared = false;
  error_ptr early_error;
  std::vector<text_ptr> early_lines;

  bool cancelled = false;
  // Set by the library's thread, with release, once the outcome is known;
  // read with acquire by the caller's context before it reads the outcome.
  // GLib's own hand-over between the threads orders them too, but in ways
  // that ThreadSanitizer cannot see.
  std::atomic<bool> outcome_known{false};
  // The one _finish that reads the outcome.
  std::atomic<bool> finished{false};
  GAsyncReadyCallback callback = nullptr;
  gpointer user_data = nullptr;
  steady_clock::time_point started = steady_clock::now();
  milliseconds timeout = call_timeout();
};

template <typename... Outputs>
class finishable_operation : public async_operation {
 public:
  virtual int finish(GError** error, Outputs*... outputs) = 0;
};

// Frees what a read may leave in outputs of the library's own: texts and
// integer arrays; a description with outputs of other kinds (lists) gives
// discard() itself.
template <typename Output>
void discard_output(Output&) {}
inline void discard_output(char*& text) {
  g_free(text);
}
inline void discard_output(int*& values) {
  g_free(values);
}

template <typename Description, typename... Outputs>
void discard_outputs(Outputs&... outputs) {
  if constexpr (requires { Description::discard(outputs...); })
    Description::discard(outputs...);
  else
    (discard_output(outputs), ...);
}

// Runs a reader in the caller's context, its lines written at its end after
// `earlier` ones.
template <typename Reader>
int read_outcome(GError** error, std::vector<text_ptr>& earlier, Reader&& reader) noexcept {
  try {
    deferred_diagnostics lines;
    lines.adopt(earlier);
    const int outcome = std::forward<Reader>(reader)();
    lines.write();
    return outcome;
  } catch (...) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return 0;
  }
}

template <typename Description, typename Outputs = typename Description::output_types>
class described_operation;

template <typename Description, typename... Outputs>
class described_operation<Description, std::tuple<Outputs...>> final
    : public finishable_operation<Outputs...> {
 public:
  explicit described_operation(Description description) : description_{std::move(description)} {}

  void prepare() override {
    deferred_diagnostics lines;
    GError* error = nullptr;
    this->prepared = description_.prepare(this->plan, &error);
    this->early_error.reset(error);
    this->early_lines = lines.take();
  }

  bool next_round() override { return description_.next(this->results, this->plan); }

  int finish(GError** error, Outputs*... outputs) override {
    return read_outcome(error, this->early_lines, [&] {
      if (!this->prepared) {
        propagate(error, std::move(this->early_error));
        return 0;
      }
      return description_.read(this->results, error, outputs...);
    });
  }

  void drop() override {
    std::tuple<Outputs...> scratch{};
    std::apply(
        [this](Outputs&... each) {
          finish(nullptr, &each...);
          discard_outputs<Description>(each...);
        },
        scratch);
  }

 private:
  Description description_;
};

// Starts `operation` for a task made in the caller's thread-default context.
void start_operation(std::shared_ptr<async_operation> operation, const async_request& async,
                     gpointer source_tag);

// Running out of memory while starting an asynchronous call ends the
// process, as GLib's allocator does: the callback could not be promised.
[[noreturn]] void out_of_memory_in_async_call() noexcept;

// Starts the description that `make` gives, asynchronously.
template <typename Make>
void start_async(gpointer source_tag, const async_request& async, Make&& make) noexcept {
  try {
    using description = std::decay_t<decltype(make())>;
    start_operation(std::make_shared<described_operation<description>>(std::forward<Make>(make)()),
                    async, source_tag);
  } catch (...) {
    out_of_memory_in_async_call();
  }
}

// Runs `work` later on the library's thread, whose thread-default context is
// library_thread_context(): what is started there (an asynchronous call, a
// signal subscription) comes back there. False when there is no such thread.
bool run_on_library_thread(std::function<void()> work);
GMainContext* library_thread_context();

// The operation of `result`, or nullptr when it is not one of `source_tag`.
async_operation* operation_of(GAsyncResult* result, gpointer source_tag);

// The outcome of an asynchronous call, with the blocking call's rules: a
// NULL output first, then a result already finished, then a cancel, then the
// description's own outcome.
template <typename... Outputs>
int finish_async(GAsyncResult* result, gpointer source_tag, GError** error,
                 Outputs*... outputs) noexcept {
  if (!outputs_given(error, outputs...)) return 0;
  auto* operation =
      dynamic_cast<finishable_operation<Outputs...>*>(operation_of(result, source_tag));
  if (operation == nullptr || !operation->outcome_known.load(std::memory_order_acquire) ||
      operation->finished.exchange(true, std::memory_order_acq_rel)) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  if (operation->cancelled) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
    return 0;
  }
  return operation->finish(error, outputs...);
}

// The tag that ties a _finish to its _async.
template <auto Function>
gpointer tag_of() {
  return reinterpret_cast<gpointer>(Function);
}

}  // namespace tarsel::internal

// Lists of C parameters and arguments that may be empty.
#define TARSEL_PARAMETERS(...) __VA_ARGS__ __VA_OPT__(, )
#define TARSEL_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define TARSEL_UNPARENTHESIZED(...) __VA_ARGS__

// Defines name(), name_async() and name_finish() from one description:
// `inputs` and `outputs` are the C parameter lists, in parentheses,
// `output_names` the outputs' names, in parentheses, and the rest an
// expression over the inputs that makes the call's description. The
// blocking function takes its inputs, then its outputs.
#define TARSEL_DEFINE_CALL(name, inputs, outputs, output_names, ...)                              \
  TARSEL_DEFINE_CALL_SIGNED(name,                                                                 \
                            (TARSEL_PARAMETERS inputs TARSEL_PARAMETERS outputs GError * *error), \
                            inputs, outputs, output_names, __VA_ARGS__)

// The same for a blocking function whose parameters, `signature`, mix its
// inputs and outputs.
#define TARSEL_DEFINE_CALL_SIGNED(name, signature, inputs, outputs, output_names, ...)          \
  extern "C" int name(TARSEL_UNPARENTHESIZED signature) noexcept {                              \
    return ::tarsel::internal::run_blocking(                                                    \
        error, [&] { return __VA_ARGS__; } TARSEL_ARGUMENTS output_names);                      \
  }                                                                                             \
  extern "C" void name##_async(TARSEL_PARAMETERS inputs GCancellable* cancellable,              \
                               GAsyncReadyCallback callback, gpointer user_data) noexcept {     \
    ::tarsel::internal::start_async(::tarsel::internal::tag_of<name##_async>(),                 \
                                    {cancellable, callback, user_data},                         \
                                    [&] { return __VA_ARGS__; });                               \
  }                                                                                             \
  extern "C" gboolean name##_finish(GAsyncResult* result,                                       \
                                    TARSEL_PARAMETERS outputs GError** error) noexcept {        \
    return ::tarsel::internal::finish_async(result, ::tarsel::internal::tag_of<name##_async>(), \
                                            error TARSEL_ARGUMENTS output_names);               \
  }
