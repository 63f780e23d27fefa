// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/*
 * libtarsel from C++: types over the C interface of tarsel.h, in this one
 * header and inline, so there is no second library to link or package.
 * Builds as C++17, C++20 and C++23; the asynchronous calls are awaitable from
 * C++20 on. Everything lies in the inline namespace tarsel::v1.
 *
 *   tarsel::light led{"led0"};            // touches no bus; a bad identifier
 *   int value = led.intensity();          // fails at the first call (errc 4)
 *   led.set_intensity(value + 1);
 *   for (const tarsel::light_info& each : tarsel::lights()) ...
 *
 * Naming: ts_get_X(id, ...) is tarsel::light{id}.X(...) and ts_set_X is
 * set_X(...), with shorter names where the C one repeats itself
 * (angle_of_illumination is angle, individual_led is led, the valid ranges
 * are valid_intensities() and valid_angles(), ts_activate_light is
 * activate(), ts_get_light_status is status()). The device-wide calls are
 * free functions: lights(), number_of_lights(), ir_cut_filter_available(),
 * is_day(), capabilities() (which never fails, so has no std::nothrow form),
 * and set_call_timeout() and call_timeout() for the process's call time-out.
 * A watch of lights is a tarsel::watch (ts_watch_new), its events
 * tarsel::watch_event values.
 *
 * Each call comes in these forms, the same name throughout:
 *  - X(args) returns the value and throws tarsel::error on failure (only when
 *    exceptions are enabled);
 *  - X(args, std::nothrow) returns tarsel::result<T>, the value or the
 *    tarsel::error, and throws nothing for a failed call (only running out
 *    of memory throws std::bad_alloc, as any container does); these, and
 *    the callback form below, are all there is under -fno-exceptions;
 *  - X_async(args, callback) starts the C asynchronous form and returns a
 *    tarsel::pending_call at once; the callback gets a tarsel::result<T>,
 *    exactly once, in the thread-default main context of the calling
 *    thread, as the C callbacks do;
 *  - from C++20, co_await X_async(args) gives the value (or throws) and
 *    co_await X_async(args, std::nothrow) the result, resuming the coroutine
 *    in that same context.
 * A type that is made by a call that can fail (tarsel::watch) has a
 * constructor that throws and, as its std::nothrow form, a static
 * create(args, std::nothrow) returning tarsel::result of the type.
 *
 * Errors: tarsel::error is a std::system_error whose what() is the GError's
 * message exactly as the C function gives it. The library's errors are in
 * tarsel::library_category() (e.code() == tarsel::errc::invalid_light_id);
 * any other domain's (the logic service's, the bus's) are in
 * tarsel::other_domain_category() with the GError's code, e.domain() naming
 * the domain; a cancelled call compares equal to
 * std::errc::operation_canceled (its code is in std::generic_category(),
 * its domain GIO's). The categories and tarsel::error have default
 * visibility, so a program and shared objects built with
 * -fvisibility=hidden agree on them.
 *
 * Callbacks: no exception crosses into C. An exception that leaves a
 * callback of this header, an asynchronous call's or a watch's, ends the
 * process through std::terminate(), as one that leaves the function of a
 * std::thread does. A coroutine frame destroyed while it waits for a call
 * cancels the call and is never resumed; destroy it in the thread that runs
 * its context.
 */
#ifndef TARSEL_HPP
#define TARSEL_HPP

#include "tarsel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define TARSEL_HPP_EXCEPTIONS 1
#else
#define TARSEL_HPP_EXCEPTIONS 0
#endif

#if __cplusplus >= 202002L && defined(__cpp_impl_coroutine) && __has_include(<coroutine>)
#include <coroutine>
#define TARSEL_HPP_COROUTINES 1
#else
#define TARSEL_HPP_COROUTINES 0
#endif

namespace tarsel {
inline namespace v1 {

// ---- Errors -----------------------------------------------------------------

// The codes of the library's domain, TARSEL_ERROR, with the values of
// TarselError.
enum class errc : int {
  invalid_argument = TARSEL_ERROR_INVALID_ARGUMENT,
  proxy = TARSEL_ERROR_PROXY,
  not_supported = TARSEL_ERROR_NOT_SUPPORTED,
  invalid_light_id = TARSEL_ERROR_INVALID_LIGHT_ID,
  invalid_intensity = TARSEL_ERROR_INVALID_INTENSITY,
  invalid_intensity_type = TARSEL_ERROR_INVALID_INTENSITY_TYPE,
  invalid_angle = TARSEL_ERROR_INVALID_ANGLE,
  no_card = TARSEL_ERROR_NO_CARD,
  wrong_poe_class = TARSEL_ERROR_WRONG_POE_CLASS,
  internal = TARSEL_ERROR_INTERNAL,
};

namespace detail {

// Default visibility and inline: each object that includes the header holds
// a copy, and the dynamic linker binds every one of them to one instance.
class TARSEL_API library_category_type final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarsel"; }
  std::string message(int code) const override { return tarsel_get_error_message(code); }
};

class TARSEL_API other_domain_category_type final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarsel-other-domain"; }
  std::string message(int code) const override {
    return "error " + std::to_string(code) + " of another GError domain";
  }
};

}  // namespace detail

TARSEL_API inline const std::error_category& library_category() noexcept {
  static const detail::library_category_type category;
  return category;
}

TARSEL_API inline const std::error_category& other_domain_category() noexcept {
  static const detail::other_domain_category_type category;
  return category;
}

inline std::error_code make_error_code(errc code) noexcept {
  return {static_cast<int>(code), library_category()};
}

// The failure of a call: a copy of its GError.
class TARSEL_API error : public std::system_error {
 public:
  explicit error(const GError& failure)
      : std::system_error(code_of(failure)),
        domain_(failure.domain),
        message_(failure.message ? failure.message : "") {}

  // The GError's message.
  const char* what() const noexcept override { return message_.what(); }
  // The GError's domain, e.g. "tarsel-error-quark"; static text.
  std::string_view domain() const noexcept { return g_quark_to_string(domain_); }
  GQuark domain_quark() const noexcept { return domain_; }

 private:
  static std::error_code code_of(const GError& failure) noexcept {
    if (failure.domain == TARSEL_ERROR) return {failure.code, library_category()};
    if (failure.domain == G_IO_ERROR && failure.code == G_IO_ERROR_CANCELLED)
      return std::make_error_code(std::errc::operation_canceled);
    return {failure.code, other_domain_category()};
  }

  GQuark domain_;
  // std::runtime_error's copies share one string and never throw.
  std::runtime_error message_;
};

// ---- Results ----------------------------------------------------------------

// The outcome of a call in the std::nothrow and callback forms: the value or
// the tarsel::error.
template <typename T>
class [[nodiscard]] result {
 public:
  using value_type = T;

  result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  result(v1::error failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

  bool has_value() const noexcept { return outcome_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The value; only when has_value() (else std::bad_variant_access, or
  // std::abort() without exceptions).
  const T& operator*() const& { return std::get<0>(outcome_); }
  T& operator*() & { return std::get<0>(outcome_); }
  T&& operator*() && { return std::get<0>(std::move(outcome_)); }
  const T* operator->() const { return &std::get<0>(outcome_); }
  T* operator->() { return &std::get<0>(outcome_); }

  // The failure; only when !has_value(), as above.
  const v1::error& error() const { return std::get<1>(outcome_); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }

#if TARSEL_HPP_EXCEPTIONS
  // The value, or throws the tarsel::error.
  const T& value() const& {
    return has_value() ? **this : throw error();
  }
  T& value() & {
    return has_value() ? **this : throw error();
  }
  T&& value() && {
    return has_value() ? std::move(**this) : throw error();
  }
#endif

 private:
  std::variant<T, v1::error> outcome_;
};

template <>
class [[nodiscard]] result<void> {
 public:
  using value_type = void;

  result() noexcept = default;
  result(v1::error failure) : failure_(std::move(failure)) {}

  bool has_value() const noexcept { return !failure_; }
  explicit operator bool() const noexcept { return has_value(); }
  // Only when !has_value() (else std::bad_optional_access, or std::abort()
  // without exceptions).
  const v1::error& error() const { return failure_.value(); }

#if TARSEL_HPP_EXCEPTIONS
  void value() const {
    if (failure_) throw *failure_;
  }
#endif

 private:
  std::optional<v1::error> failure_;
};

// ---- Values -----------------------------------------------------------------

// A valid range, the numbers in the service's order (lower is not checked to
// be at most upper).
struct range {
  int lower = 0;
  int upper = 0;

  friend bool operator==(const range& a, const range& b) noexcept {
    return a.lower == b.lower && a.upper == b.upper;
  }
  friend bool operator!=(const range& a, const range& b) noexcept { return !(a == b); }
};

// Which of a LED's two intensities a call applies to.
enum class intensity_type : int {
  manual = TARSEL_INTENSITY_MANUAL,
  automatic = TARSEL_INTENSITY_AUTOMATIC,
};

enum class capability : unsigned {
  automatic_intensity = TARSEL_CAP_AUTOMATIC_INTENSITY,
  manual_intensity = TARSEL_CAP_MANUAL_INTENSITY,
  intensity = TARSEL_CAP_INTENSITY,
  individual_led_intensity = TARSEL_CAP_INDIVIDUAL_LED_INTENSITY,
  manual_angle = TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION,
  automatic_angle = TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION,
  sync_day_night = TARSEL_CAP_SYNC_DAY_NIGHT,
};

// The features the service offers, as capabilities() finds them.
class capability_set {
 public:
  constexpr capability_set() noexcept = default;
  constexpr explicit capability_set(unsigned bits) noexcept : bits_(bits) {}

  constexpr bool has(capability feature) const noexcept {
    return (bits_ & static_cast<unsigned>(feature)) != 0;
  }
  // The TarselCapability bits.
  constexpr unsigned bits() const noexcept { return bits_; }

  friend constexpr bool operator==(capability_set a, capability_set b) noexcept {
    return a.bits_ == b.bits_;
  }
  friend constexpr bool operator!=(capability_set a, capability_set b) noexcept {
    return a.bits_ != b.bits_;
  }

 private:
  unsigned bits_ = 0;
};

// One light group of the inventory. A group that could not be read
// completely has failed set and the message of the step that failed; the
// members read before it keep their values, the others are empty or false.
struct light_info {
  std::string light_id;
  std::string type;
  bool enabled = false;
  bool sync_day_night = false;
  bool state = false;
  bool automatic_intensity = false;
  bool automatic_angle = false;
  int number_of_leds = 0;
  bool failed = false;
  // "" or why the group failed; the library's static text.
  std::string_view message;
};

// An asynchronous call under way. It holds a reference to the call's
// GCancellable; cancel() cancels the call, whose callback then comes with a
// result equal to std::errc::operation_canceled (unless the outcome was
// already known). Dropping the handle does not cancel: the call goes on and
// its callback still comes.
class pending_call {
 public:
  pending_call() noexcept = default;
  // Takes over the reference.
  explicit pending_call(GCancellable* cancellable) noexcept : cancellable_(cancellable) {}
  pending_call(pending_call&& other) noexcept
      : cancellable_(std::exchange(other.cancellable_, nullptr)) {}
  pending_call& operator=(pending_call&& other) noexcept {
    std::swap(cancellable_, other.cancellable_);
    return *this;
  }
  pending_call(const pending_call&) = delete;
  pending_call& operator=(const pending_call&) = delete;
  ~pending_call() {
    if (cancellable_) g_object_unref(cancellable_);
  }

  // Safe from any thread; a cancel after the outcome is known changes nothing.
  void cancel() const noexcept {
    if (cancellable_) g_cancellable_cancel(cancellable_);
  }
  GCancellable* cancellable() const noexcept { return cancellable_; }

 private:
  GCancellable* cancellable_ = nullptr;
};

// ---- How the C calls are made -----------------------------------------------

namespace detail {

struct error_deleter {
  void operator()(GError* failure) const noexcept { g_error_free(failure); }
};

inline v1::error take_error(GError* failure) {
  // A failure without its error would be the library's fault: report it as one.
  if (!failure) tarsel_set_error(&failure, TARSEL_ERROR_INTERNAL);
  const std::unique_ptr<GError, error_deleter> owned{failure};
  return v1::error{*owned};
}

constexpr gboolean flag(bool value) noexcept {
  return value ? TRUE : FALSE;
}

// The C outputs of a call returning T, the pointers to pass for them and the
// value made of them; each frees what the C call handed over.
template <typename T>
struct output;

template <>
struct output<void> {
  std::tuple<> pointers() noexcept { return {}; }
};

template <>
struct output<int> {
  int value = 0;
  std::tuple<int*> pointers() noexcept { return {&value}; }
  int take() const noexcept { return value; }
};

template <>
struct output<bool> {
  gboolean value = FALSE;
  std::tuple<gboolean*> pointers() noexcept { return {&value}; }
  bool take() const noexcept { return value != FALSE; }
};

template <>
struct output<std::string> {
  char* value = nullptr;
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output() { g_free(value); }
  std::tuple<char**> pointers() noexcept { return {&value}; }
  std::string take() const { return value ? std::string{value} : std::string{}; }
};

template <>
struct output<range> {
  GList* ranges = nullptr;
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output() { g_list_free_full(ranges, ts_free_range_list_elem); }
  std::tuple<GList**> pointers() noexcept { return {&ranges}; }
  range take() const noexcept {
    if (!ranges) return {};
    const auto* first = static_cast<const TarselRange*>(ranges->data);
    return {first->lower, first->upper};
  }
};

template <>
struct output<std::vector<int>> {
  int* values = nullptr;
  int count = 0;
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output() { g_free(values); }
  std::tuple<int**, int*> pointers() noexcept { return {&values, &count}; }
  std::vector<int> take() const {
    return values && count > 0 ? std::vector<int>(values, values + count) : std::vector<int>{};
  }
};

template <>
struct output<std::vector<light_info>> {
  TarselLightInfo* infos = nullptr;
  int count = 0;
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output() { ts_get_light_info_free(infos, count); }
  std::tuple<TarselLightInfo**, int*> pointers() noexcept { return {&infos, &count}; }
  std::vector<light_info> take() const {
    std::vector<light_info> all;
    all.reserve(infos ? static_cast<std::size_t>(count) : 0u);
    for (int i = 0; infos && i < count; ++i) all.push_back(converted(infos[i]));
    return all;
  }
  static light_info converted(const TarselLightInfo& info) {
    return {text(info.light_id),
            text(info.type),
            info.enabled != 0,
            info.sync_day_night != 0,
            info.state != 0,
            info.automatic_intensity != 0,
            info.automatic_angle_of_illumination != 0,
            info.number_of_leds,
            info.error != 0,
            info.message ? std::string_view{info.message} : std::string_view{}};
  }
  static std::string text(const char* value) { return value ? std::string{value} : std::string{}; }
};

constexpr TarselIntensityType c_type(intensity_type type) noexcept {
  return static_cast<TarselIntensityType>(type);
}

// More values than an int counts are refused as C refuses a count of 0.
inline int c_count(const std::vector<int>& values) noexcept {
  return values.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? static_cast<int>(values.size())
             : 0;
}

// Runs call(outputs, &error), a C call that returns nonzero on success.
template <typename T, typename Call>
result<T> call(Call&& c_call) {
  output<T> out;
  GError* failure = nullptr;
  if (!std::forward<Call>(c_call)(out, &failure)) return take_error(failure);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return out.take();
  }
}

// The usual shape: c_function(inputs..., outputs..., &error).
template <typename T, auto c_function, typename... In>
result<T> call_with(In... in) {
  return call<T>([&](output<T>& out, GError** failure) {
    return std::apply([&](auto*... outputs) { return c_function(in..., outputs..., failure); },
                      out.pointers());
  });
}

// ts_X_finish(result, outputs..., &error).
template <typename T, auto finish>
result<T> finish_with(GAsyncResult* async_result) {
  return call_with<T, finish>(async_result);
}

// Its error is set only when cancelled.
inline result<capability_set> finish_capabilities(GAsyncResult* async_result) {
  GError* failure = nullptr;
  const int bits = ts_get_service_capability_finish(async_result, &failure);
  if (failure) return take_error(failure);
  return capability_set{static_cast<unsigned>(bits)};
}

template <typename T, auto finisher, typename Callback>
struct callback_call {
  Callback callback;

  // noexcept: a callback's exception ends the process here, before C.
  static void ready(GObject*, GAsyncResult* async_result, gpointer data) noexcept {
    const std::unique_ptr<callback_call> self{static_cast<callback_call*>(data)};
    self->callback(finisher(async_result));
  }
};

// start(cancellable, ready, data) calls a ts_X_async function.
template <typename T, auto finisher, typename Callback, typename Start>
pending_call start_with_callback(Callback&& callback, Start&& start) {
  using call_state = callback_call<T, finisher, std::decay_t<Callback>>;
  static_assert(std::is_invocable_v<std::decay_t<Callback>&, result<T>>,
                "the callback takes a tarsel::result of the call's value");
  pending_call handle{g_cancellable_new()};
  auto state = std::make_unique<call_state>(call_state{std::forward<Callback>(callback)});
  std::forward<Start>(start)(handle.cancellable(), &call_state::ready, state.release());
  return handle;
}

#if TARSEL_HPP_COROUTINES

// co_await of a call: starts it at the suspension, resumes the coroutine from
// its callback. Destroyed before the callback (the frame went), it cancels
// the call and the callback resumes nothing.
template <typename T, bool throwing, auto finisher, typename Start>
class awaiter {
 public:
  explicit awaiter(Start start) : start_(std::move(start)) {}
  awaiter(const awaiter&) = delete;
  awaiter& operator=(const awaiter&) = delete;
  ~awaiter() {
    if (waiting_) waiting_->abandon();
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> coroutine) {
    waiting_ = new waiting{coroutine};
    start_(waiting_->cancellable, &waiting::ready, waiting_);
  }

  std::conditional_t<throwing, T, result<T>> await_resume() {
    const std::unique_ptr<waiting> done{std::exchange(waiting_, nullptr)};
    if constexpr (!throwing) {
      return std::move(*done->outcome);
    } else if constexpr (std::is_void_v<T>) {
      done->outcome->value();
    } else {
      return std::move(*done->outcome).value();
    }
  }

 private:
  struct waiting {
    std::coroutine_handle<> coroutine;
    GCancellable* cancellable = g_cancellable_new();
    std::optional<result<T>> outcome{};

    explicit waiting(std::coroutine_handle<> waiting_coroutine) noexcept
        : coroutine(waiting_coroutine) {}
    waiting(const waiting&) = delete;
    waiting& operator=(const waiting&) = delete;
    ~waiting() { g_object_unref(cancellable); }

    void abandon() noexcept {
      coroutine = nullptr;
      // The callback may free this once the cancel is seen.
      GCancellable* kept = static_cast<GCancellable*>(g_object_ref(cancellable));
      g_cancellable_cancel(kept);
      g_object_unref(kept);
    }

    static void ready(GObject*, GAsyncResult* async_result, gpointer data) noexcept {
      auto* self = static_cast<waiting*>(data);
      if (!self->coroutine) {
        delete self;
        return;
      }
      self->outcome.emplace(finisher(async_result));
      self->coroutine.resume();
    }
  };

  Start start_;
  waiting* waiting_ = nullptr;
};

template <typename T, bool throwing, auto finisher, typename Start>
awaiter<T, throwing, finisher, Start> await_with(Start start) {
  return awaiter<T, throwing, finisher, Start>{std::move(start)};
}

// Starts c_async(light_id, inputs..., ...) with copies of its own, so that
// an awaiter may be awaited after the light and the inputs are gone.
template <auto c_async, typename... In>
struct start_for_light {
  std::string light_id;
  std::tuple<In...> inputs;
  void operator()(GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) const {
    std::apply([&](const In&... in) { c_async(light_id.c_str(), in..., cancellable, ready, data); },
               inputs);
  }
};

template <typename T, bool throwing, auto c_async, auto c_finish, typename... In>
using light_awaiter =
    awaiter<T, throwing, finish_with<T, c_finish>, start_for_light<c_async, In...>>;

struct start_led_intensities {
  std::string light_id;
  std::vector<int> values;
  TarselIntensityType type;
  void operator()(GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) const {
    ts_set_individual_led_intensities_async(light_id.c_str(), values.data(), c_count(values), type,
                                            cancellable, ready, data);
  }
};

#endif

}  // namespace detail

// ---- A light ----------------------------------------------------------------

// One light, by its identifier ("led" and a number, as in C). Making it sends
// nothing; a bad identifier fails at each call with errc::invalid_light_id,
// as the C functions do (an identifier holding a NUL byte too, which C
// cannot be given).
class light {
 public:
  explicit light(std::string light_id)
      : id_(std::move(light_id)), representable_(id_.find('\0') == std::string::npos) {}

  const std::string& id() const noexcept { return id_; }

  // -- The non-throwing forms: X(args, std::nothrow) --------------------------

  result<int> intensity(std::nothrow_t) const { return get<int, ts_get_intensity>(); }
  result<void> set_intensity(int value, std::nothrow_t) const {
    return get<void, ts_set_intensity>(value);
  }
  result<void> set_manual_on(bool on, std::nothrow_t) const {
    return get<void, ts_set_manual_on>(detail::flag(on));
  }
  result<bool> enabled(std::nothrow_t) const { return get<bool, ts_get_enabled>(); }
  result<void> set_enabled(bool enabled, std::nothrow_t) const {
    return get<void, ts_set_enabled>(detail::flag(enabled));
  }
  result<bool> sync_day_night(std::nothrow_t) const { return get<bool, ts_get_sync_day_night>(); }
  // Through the logic service.
  result<void> set_sync_day_night(bool sync, std::nothrow_t) const {
    return get<void, ts_set_sync_day_night>(detail::flag(sync));
  }
  result<int> manual_intensity(std::nothrow_t) const { return get<int, ts_get_manual_intensity>(); }
  // Through the logic service.
  result<void> set_manual_intensity(int value, std::nothrow_t) const {
    return get<void, ts_set_manual_intensity>(value);
  }
  result<int> number_of_leds(std::nothrow_t) const { return get<int, ts_get_number_of_leds>(); }
  result<bool> automatic_intensity(std::nothrow_t) const {
    return get<bool, ts_get_automatic_intensity>();
  }
  result<void> set_automatic_intensity(bool automatic, std::nothrow_t) const {
    return get<void, ts_set_automatic_intensity>(detail::flag(automatic));
  }
  result<bool> use_day_night(std::nothrow_t) const { return get<bool, ts_get_use_day_night>(); }
  result<bool> enable_sync_day_night(std::nothrow_t) const {
    return get<bool, ts_get_enable_sync_day_night>();
  }
  result<void> set_enable_sync_day_night(bool enable, std::nothrow_t) const {
    return get<void, ts_set_enable_sync_day_night>(detail::flag(enable));
  }
  result<std::string> led_type(std::nothrow_t) const { return get<std::string, ts_get_led_type>(); }
  result<bool> status(std::nothrow_t) const { return get<bool, ts_get_light_status>(); }

  result<int> led_intensity(int led_index, intensity_type type, std::nothrow_t) const {
    return detail::call<int>([&](detail::output<int>& out, GError** failure) {
      return ts_get_individual_led_intensity(c_id(), led_index, &out.value, detail::c_type(type),
                                             failure);
    });
  }
  result<void> set_led_intensity(int led_index, int value, intensity_type type,
                                 std::nothrow_t) const {
    return get<void, ts_set_individual_led_intensity>(led_index, value, detail::c_type(type));
  }
  result<std::vector<int>> led_intensities(intensity_type type, std::nothrow_t) const {
    return detail::call<std::vector<int>>(
        [&](detail::output<std::vector<int>>& out, GError** failure) {
          return ts_get_individual_led_intensities(c_id(), &out.values, &out.count,
                                                   detail::c_type(type), failure);
        });
  }
  // Element i goes to LED i.
  result<void> set_led_intensities(const std::vector<int>& values, intensity_type type,
                                   std::nothrow_t) const {
    return get<void, ts_set_individual_led_intensities>(values.data(), detail::c_count(values),
                                                        detail::c_type(type));
  }

  result<int> angle(std::nothrow_t) const {
    return get<int, ts_get_current_angle_of_illumination>();
  }
  result<void> set_angle(int value, std::nothrow_t) const {
    return get<void, ts_change_angle_of_illumination>(value);
  }
  result<int> manual_angle(std::nothrow_t) const {
    return get<int, ts_get_manual_angle_of_illumination>();
  }
  // Through the logic service.
  result<void> set_manual_angle(int value, std::nothrow_t) const {
    return get<void, ts_set_manual_angle_of_illumination>(value);
  }
  result<bool> automatic_angle(std::nothrow_t) const {
    return get<bool, ts_get_automatic_angle_of_illumination>();
  }
  // Through the logic service.
  result<void> set_automatic_angle(bool automatic, std::nothrow_t) const {
    return get<void, ts_set_automatic_angle_of_illumination>(detail::flag(automatic));
  }
  result<void> set_power_intensity(double value, std::nothrow_t) const {
    return get<void, ts_set_power_intensity>(value);
  }
  result<range> valid_intensities(std::nothrow_t) const {
    return get<range, ts_get_valid_intensity>();
  }
  result<range> valid_angles(std::nothrow_t) const {
    return get<range, ts_get_valid_angle_of_views>();
  }
  // Through the logic service.
  result<void> activate(bool on, std::nothrow_t) const {
    return get<void, ts_activate_light>(detail::flag(on));
  }

  // -- The callback forms: X_async(args, callback) ----------------------------

  template <typename Callback>
  pending_call intensity_async(Callback&& callback) const {
    return start<int, ts_get_intensity_async, ts_get_intensity_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_intensity_async(int value, Callback&& callback) const {
    return start<void, ts_set_intensity_async, ts_set_intensity_finish>(
        std::forward<Callback>(callback), value);
  }

  template <typename Callback>
  pending_call set_manual_on_async(bool on, Callback&& callback) const {
    return start<void, ts_set_manual_on_async, ts_set_manual_on_finish>(
        std::forward<Callback>(callback), detail::flag(on));
  }

  template <typename Callback>
  pending_call enabled_async(Callback&& callback) const {
    return start<bool, ts_get_enabled_async, ts_get_enabled_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_enabled_async(bool enabled, Callback&& callback) const {
    return start<void, ts_set_enabled_async, ts_set_enabled_finish>(
        std::forward<Callback>(callback), detail::flag(enabled));
  }

  template <typename Callback>
  pending_call sync_day_night_async(Callback&& callback) const {
    return start<bool, ts_get_sync_day_night_async, ts_get_sync_day_night_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_sync_day_night_async(bool sync, Callback&& callback) const {
    return start<void, ts_set_sync_day_night_async, ts_set_sync_day_night_finish>(
        std::forward<Callback>(callback), detail::flag(sync));
  }

  template <typename Callback>
  pending_call manual_intensity_async(Callback&& callback) const {
    return start<int, ts_get_manual_intensity_async, ts_get_manual_intensity_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_manual_intensity_async(int value, Callback&& callback) const {
    return start<void, ts_set_manual_intensity_async, ts_set_manual_intensity_finish>(
        std::forward<Callback>(callback), value);
  }

  template <typename Callback>
  pending_call number_of_leds_async(Callback&& callback) const {
    return start<int, ts_get_number_of_leds_async, ts_get_number_of_leds_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call automatic_intensity_async(Callback&& callback) const {
    return start<bool, ts_get_automatic_intensity_async, ts_get_automatic_intensity_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_automatic_intensity_async(bool automatic, Callback&& callback) const {
    return start<void, ts_set_automatic_intensity_async, ts_set_automatic_intensity_finish>(
        std::forward<Callback>(callback), detail::flag(automatic));
  }

  template <typename Callback>
  pending_call use_day_night_async(Callback&& callback) const {
    return start<bool, ts_get_use_day_night_async, ts_get_use_day_night_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call enable_sync_day_night_async(Callback&& callback) const {
    return start<bool, ts_get_enable_sync_day_night_async, ts_get_enable_sync_day_night_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_enable_sync_day_night_async(bool enable, Callback&& callback) const {
    return start<void, ts_set_enable_sync_day_night_async, ts_set_enable_sync_day_night_finish>(
        std::forward<Callback>(callback), detail::flag(enable));
  }

  template <typename Callback>
  pending_call led_type_async(Callback&& callback) const {
    return start<std::string, ts_get_led_type_async, ts_get_led_type_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call status_async(Callback&& callback) const {
    return start<bool, ts_get_light_status_async, ts_get_light_status_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call led_intensity_async(int led_index, intensity_type type, Callback&& callback) const {
    return start<int, ts_get_individual_led_intensity_async,
                 ts_get_individual_led_intensity_finish>(std::forward<Callback>(callback),
                                                         led_index, detail::c_type(type));
  }

  template <typename Callback>
  pending_call set_led_intensity_async(int led_index, int value, intensity_type type,
                                       Callback&& callback) const {
    return start<void, ts_set_individual_led_intensity_async,
                 ts_set_individual_led_intensity_finish>(std::forward<Callback>(callback),
                                                         led_index, value, detail::c_type(type));
  }

  template <typename Callback>
  pending_call led_intensities_async(intensity_type type, Callback&& callback) const {
    return start<std::vector<int>, ts_get_individual_led_intensities_async,
                 ts_get_individual_led_intensities_finish>(std::forward<Callback>(callback),
                                                           detail::c_type(type));
  }

  template <typename Callback>
  pending_call set_led_intensities_async(const std::vector<int>& values, intensity_type type,
                                         Callback&& callback) const {
    return start<void, ts_set_individual_led_intensities_async,
                 ts_set_individual_led_intensities_finish>(std::forward<Callback>(callback),
                                                           values.data(), detail::c_count(values),
                                                           detail::c_type(type));
  }

  template <typename Callback>
  pending_call angle_async(Callback&& callback) const {
    return start<int, ts_get_current_angle_of_illumination_async,
                 ts_get_current_angle_of_illumination_finish>(std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_angle_async(int value, Callback&& callback) const {
    return start<void, ts_change_angle_of_illumination_async,
                 ts_change_angle_of_illumination_finish>(std::forward<Callback>(callback), value);
  }

  template <typename Callback>
  pending_call manual_angle_async(Callback&& callback) const {
    return start<int, ts_get_manual_angle_of_illumination_async,
                 ts_get_manual_angle_of_illumination_finish>(std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_manual_angle_async(int value, Callback&& callback) const {
    return start<void, ts_set_manual_angle_of_illumination_async,
                 ts_set_manual_angle_of_illumination_finish>(std::forward<Callback>(callback),
                                                             value);
  }

  template <typename Callback>
  pending_call automatic_angle_async(Callback&& callback) const {
    return start<bool, ts_get_automatic_angle_of_illumination_async,
                 ts_get_automatic_angle_of_illumination_finish>(std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call set_automatic_angle_async(bool automatic, Callback&& callback) const {
    return start<void, ts_set_automatic_angle_of_illumination_async,
                 ts_set_automatic_angle_of_illumination_finish>(std::forward<Callback>(callback),
                                                                detail::flag(automatic));
  }

  template <typename Callback>
  pending_call set_power_intensity_async(double value, Callback&& callback) const {
    return start<void, ts_set_power_intensity_async, ts_set_power_intensity_finish>(
        std::forward<Callback>(callback), value);
  }

  template <typename Callback>
  pending_call valid_intensities_async(Callback&& callback) const {
    return start<range, ts_get_valid_intensity_async, ts_get_valid_intensity_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call valid_angles_async(Callback&& callback) const {
    return start<range, ts_get_valid_angle_of_views_async, ts_get_valid_angle_of_views_finish>(
        std::forward<Callback>(callback));
  }

  template <typename Callback>
  pending_call activate_async(bool on, Callback&& callback) const {
    return start<void, ts_activate_light_async, ts_activate_light_finish>(
        std::forward<Callback>(callback), detail::flag(on));
  }

#if TARSEL_HPP_COROUTINES
  // -- co_await X_async(args, std::nothrow): the result -----------------------

  auto intensity_async(std::nothrow_t) const {
    return await<int, false, ts_get_intensity_async, ts_get_intensity_finish>();
  }

  auto set_intensity_async(int value, std::nothrow_t) const {
    return await<void, false, ts_set_intensity_async, ts_set_intensity_finish>(value);
  }

  auto set_manual_on_async(bool on, std::nothrow_t) const {
    return await<void, false, ts_set_manual_on_async, ts_set_manual_on_finish>(detail::flag(on));
  }

  auto enabled_async(std::nothrow_t) const {
    return await<bool, false, ts_get_enabled_async, ts_get_enabled_finish>();
  }

  auto set_enabled_async(bool enabled, std::nothrow_t) const {
    return await<void, false, ts_set_enabled_async, ts_set_enabled_finish>(detail::flag(enabled));
  }

  auto sync_day_night_async(std::nothrow_t) const {
    return await<bool, false, ts_get_sync_day_night_async, ts_get_sync_day_night_finish>();
  }

  auto set_sync_day_night_async(bool sync, std::nothrow_t) const {
    return await<void, false, ts_set_sync_day_night_async, ts_set_sync_day_night_finish>(
        detail::flag(sync));
  }

  auto manual_intensity_async(std::nothrow_t) const {
    return await<int, false, ts_get_manual_intensity_async, ts_get_manual_intensity_finish>();
  }

  auto set_manual_intensity_async(int value, std::nothrow_t) const {
    return await<void, false, ts_set_manual_intensity_async, ts_set_manual_intensity_finish>(value);
  }

  auto number_of_leds_async(std::nothrow_t) const {
    return await<int, false, ts_get_number_of_leds_async, ts_get_number_of_leds_finish>();
  }

  auto automatic_intensity_async(std::nothrow_t) const {
    return await<bool, false, ts_get_automatic_intensity_async,
                 ts_get_automatic_intensity_finish>();
  }

  auto set_automatic_intensity_async(bool automatic, std::nothrow_t) const {
    return await<void, false, ts_set_automatic_intensity_async, ts_set_automatic_intensity_finish>(
        detail::flag(automatic));
  }

  auto use_day_night_async(std::nothrow_t) const {
    return await<bool, false, ts_get_use_day_night_async, ts_get_use_day_night_finish>();
  }

  auto enable_sync_day_night_async(std::nothrow_t) const {
    return await<bool, false, ts_get_enable_sync_day_night_async,
                 ts_get_enable_sync_day_night_finish>();
  }

  auto set_enable_sync_day_night_async(bool enable, std::nothrow_t) const {
    return await<void, false, ts_set_enable_sync_day_night_async,
                 ts_set_enable_sync_day_night_finish>(detail::flag(enable));
  }

  auto led_type_async(std::nothrow_t) const {
    return await<std::string, false, ts_get_led_type_async, ts_get_led_type_finish>();
  }

  auto status_async(std::nothrow_t) const {
    return await<bool, false, ts_get_light_status_async, ts_get_light_status_finish>();
  }

  auto led_intensity_async(int led_index, intensity_type type, std::nothrow_t) const {
    return await<int, false, ts_get_individual_led_intensity_async,
                 ts_get_individual_led_intensity_finish>(led_index, detail::c_type(type));
  }

  auto set_led_intensity_async(int led_index, int value, intensity_type type,
                               std::nothrow_t) const {
    return await<void, false, ts_set_individual_led_intensity_async,
                 ts_set_individual_led_intensity_finish>(led_index, value, detail::c_type(type));
  }

  auto led_intensities_async(intensity_type type, std::nothrow_t) const {
    return await<std::vector<int>, false, ts_get_individual_led_intensities_async,
                 ts_get_individual_led_intensities_finish>(detail::c_type(type));
  }

  auto set_led_intensities_async(const std::vector<int>& values, intensity_type type,
                                 std::nothrow_t) const {
    return await_led_intensities<false>(values, type);
  }

  auto angle_async(std::nothrow_t) const {
    return await<int, false, ts_get_current_angle_of_illumination_async,
                 ts_get_current_angle_of_illumination_finish>();
  }

  auto set_angle_async(int value, std::nothrow_t) const {
    return await<void, false, ts_change_angle_of_illumination_async,
                 ts_change_angle_of_illumination_finish>(value);
  }

  auto manual_angle_async(std::nothrow_t) const {
    return await<int, false, ts_get_manual_angle_of_illumination_async,
                 ts_get_manual_angle_of_illumination_finish>();
  }

  auto set_manual_angle_async(int value, std::nothrow_t) const {
    return await<void, false, ts_set_manual_angle_of_illumination_async,
                 ts_set_manual_angle_of_illumination_finish>(value);
  }

  auto automatic_angle_async(std::nothrow_t) const {
    return await<bool, false, ts_get_automatic_angle_of_illumination_async,
                 ts_get_automatic_angle_of_illumination_finish>();
  }

  auto set_automatic_angle_async(bool automatic, std::nothrow_t) const {
    return await<void, false, ts_set_automatic_angle_of_illumination_async,
                 ts_set_automatic_angle_of_illumination_finish>(detail::flag(automatic));
  }

  auto set_power_intensity_async(double value, std::nothrow_t) const {
    return await<void, false, ts_set_power_intensity_async, ts_set_power_intensity_finish>(value);
  }

  auto valid_intensities_async(std::nothrow_t) const {
    return await<range, false, ts_get_valid_intensity_async, ts_get_valid_intensity_finish>();
  }

  auto valid_angles_async(std::nothrow_t) const {
    return await<range, false, ts_get_valid_angle_of_views_async,
                 ts_get_valid_angle_of_views_finish>();
  }

  auto activate_async(bool on, std::nothrow_t) const {
    return await<void, false, ts_activate_light_async, ts_activate_light_finish>(detail::flag(on));
  }

#endif

#if TARSEL_HPP_EXCEPTIONS
  // -- The throwing forms: X(args) and co_await X_async(args) -----------------

  int intensity() const {
    return intensity(std::nothrow).value();
  }

  void set_intensity(int value) const {
    set_intensity(value, std::nothrow).value();
  }

  void set_manual_on(bool on) const {
    set_manual_on(on, std::nothrow).value();
  }

  bool enabled() const {
    return enabled(std::nothrow).value();
  }

  void set_enabled(bool enabled) const {
    set_enabled(enabled, std::nothrow).value();
  }

  bool sync_day_night() const {
    return sync_day_night(std::nothrow).value();
  }

  void set_sync_day_night(bool sync) const {
    set_sync_day_night(sync, std::nothrow).value();
  }

  int manual_intensity() const {
    return manual_intensity(std::nothrow).value();
  }

  void set_manual_intensity(int value) const {
    set_manual_intensity(value, std::nothrow).value();
  }

  int number_of_leds() const {
    return number_of_leds(std::nothrow).value();
  }

  bool automatic_intensity() const {
    return automatic_intensity(std::nothrow).value();
  }

  void set_automatic_intensity(bool automatic) const {
    set_automatic_intensity(automatic, std::nothrow).value();
  }

  bool use_day_night() const {
    return use_day_night(std::nothrow).value();
  }

  bool enable_sync_day_night() const {
    return enable_sync_day_night(std::nothrow).value();
  }

  void set_enable_sync_day_night(bool enable) const {
    set_enable_sync_day_night(enable, std::nothrow).value();
  }

  std::string led_type() const {
    return led_type(std::nothrow).value();
  }

  bool status() const {
    return status(std::nothrow).value();
  }

  int led_intensity(int led_index, intensity_type type) const {
    return led_intensity(led_index, type, std::nothrow).value();
  }

  void set_led_intensity(int led_index, int value, intensity_type type) const {
    set_led_intensity(led_index, value, type, std::nothrow).value();
  }

  std::vector<int> led_intensities(intensity_type type) const {
    return led_intensities(type, std::nothrow).value();
  }

  void set_led_intensities(const std::vector<int>& values, intensity_type type) const {
    set_led_intensities(values, type, std::nothrow).value();
  }

  int angle() const {
    return angle(std::nothrow).value();
  }

  void set_angle(int value) const {
    set_angle(value, std::nothrow).value();
  }

  int manual_angle() const {
    return manual_angle(std::nothrow).value();
  }

  void set_manual_angle(int value) const {
    set_manual_angle(value, std::nothrow).value();
  }

  bool automatic_angle() const {
    return automatic_angle(std::nothrow).value();
  }

  void set_automatic_angle(bool automatic) const {
    set_automatic_angle(automatic, std::nothrow).value();
  }

  void set_power_intensity(double value) const {
    set_power_intensity(value, std::nothrow).value();
  }

  range valid_intensities() const {
    return valid_intensities(std::nothrow).value();
  }

  range valid_angles() const {
    return valid_angles(std::nothrow).value();
  }

  void activate(bool on) const {
    activate(on, std::nothrow).value();
  }

#if TARSEL_HPP_COROUTINES

  auto intensity_async() const {
    return await<int, true, ts_get_intensity_async, ts_get_intensity_finish>();
  }

  auto set_intensity_async(int value) const {
    return await<void, true, ts_set_intensity_async, ts_set_intensity_finish>(value);
  }

  auto set_manual_on_async(bool on) const {
    return await<void, true, ts_set_manual_on_async, ts_set_manual_on_finish>(detail::flag(on));
  }

  auto enabled_async() const {
    return await<bool, true, ts_get_enabled_async, ts_get_enabled_finish>();
  }

  auto set_enabled_async(bool enabled) const {
    return await<void, true, ts_set_enabled_async, ts_set_enabled_finish>(detail::flag(enabled));
  }

  auto sync_day_night_async() const {
    return await<bool, true, ts_get_sync_day_night_async, ts_get_sync_day_night_finish>();
  }

  auto set_sync_day_night_async(bool sync) const {
    return await<void, true, ts_set_sync_day_night_async, ts_set_sync_day_night_finish>(
        detail::flag(sync));
  }

  auto manual_intensity_async() const {
    return await<int, true, ts_get_manual_intensity_async, ts_get_manual_intensity_finish>();
  }

  auto set_manual_intensity_async(int value) const {
    return await<void, true, ts_set_manual_intensity_async, ts_set_manual_intensity_finish>(value);
  }

  auto number_of_leds_async() const {
    return await<int, true, ts_get_number_of_leds_async, ts_get_number_of_leds_finish>();
  }

  auto automatic_intensity_async() const {
    return await<bool, true, ts_get_automatic_intensity_async, ts_get_automatic_intensity_finish>();
  }

  auto set_automatic_intensity_async(bool automatic) const {
    return await<void, true, ts_set_automatic_intensity_async, ts_set_automatic_intensity_finish>(
        detail::flag(automatic));
  }

  auto use_day_night_async() const {
    return await<bool, true, ts_get_use_day_night_async, ts_get_use_day_night_finish>();
  }

  auto enable_sync_day_night_async() const {
    return await<bool, true, ts_get_enable_sync_day_night_async,
                 ts_get_enable_sync_day_night_finish>();
  }

  auto set_enable_sync_day_night_async(bool enable) const {
    return await<void, true, ts_set_enable_sync_day_night_async,
                 ts_set_enable_sync_day_night_finish>(detail::flag(enable));
  }

  auto led_type_async() const {
    return await<std::string, true, ts_get_led_type_async, ts_get_led_type_finish>();
  }

  auto status_async() const {
    return await<bool, true, ts_get_light_status_async, ts_get_light_status_finish>();
  }

  auto led_intensity_async(int led_index, intensity_type type) const {
    return await<int, true, ts_get_individual_led_intensity_async,
                 ts_get_individual_led_intensity_finish>(led_index, detail::c_type(type));
  }

  auto set_led_intensity_async(int led_index, int value, intensity_type type) const {
    return await<void, true, ts_set_individual_led_intensity_async,
                 ts_set_individual_led_intensity_finish>(led_index, value, detail::c_type(type));
  }

  auto led_intensities_async(intensity_type type) const {
    return await<std::vector<int>, true, ts_get_individual_led_intensities_async,
                 ts_get_individual_led_intensities_finish>(detail::c_type(type));
  }

  auto set_led_intensities_async(const std::vector<int>& values, intensity_type type) const {
    return await_led_intensities<true>(values, type);
  }

  auto angle_async() const {
    return await<int, true, ts_get_current_angle_of_illumination_async,
                 ts_get_current_angle_of_illumination_finish>();
  }

  auto set_angle_async(int value) const {
    return await<void, true, ts_change_angle_of_illumination_async,
                 ts_change_angle_of_illumination_finish>(value);
  }

  auto manual_angle_async() const {
    return await<int, true, ts_get_manual_angle_of_illumination_async,
                 ts_get_manual_angle_of_illumination_finish>();
  }

  auto set_manual_angle_async(int value) const {
    return await<void, true, ts_set_manual_angle_of_illumination_async,
                 ts_set_manual_angle_of_illumination_finish>(value);
  }

  auto automatic_angle_async() const {
    return await<bool, true, ts_get_automatic_angle_of_illumination_async,
                 ts_get_automatic_angle_of_illumination_finish>();
  }

  auto set_automatic_angle_async(bool automatic) const {
    return await<void, true, ts_set_automatic_angle_of_illumination_async,
                 ts_set_automatic_angle_of_illumination_finish>(detail::flag(automatic));
  }

  auto set_power_intensity_async(double value) const {
    return await<void, true, ts_set_power_intensity_async, ts_set_power_intensity_finish>(value);
  }

  auto valid_intensities_async() const {
    return await<range, true, ts_get_valid_intensity_async, ts_get_valid_intensity_finish>();
  }

  auto valid_angles_async() const {
    return await<range, true, ts_get_valid_angle_of_views_async,
                 ts_get_valid_angle_of_views_finish>();
  }

  auto activate_async(bool on) const {
    return await<void, true, ts_activate_light_async, ts_activate_light_finish>(detail::flag(on));
  }

#endif
#endif

 private:
  const char* c_id() const noexcept {
    return representable_ ? id_.c_str() : "";
  }

  template <typename T, auto c_function, typename... In>
  result<T> get(In... in) const {
    return detail::call_with<T, c_function>(c_id(), in...);
  }

  template <typename T, auto c_async, auto c_finish, typename Callback, typename... In>
  pending_call start(Callback&& callback, In... in) const {
    return detail::start_with_callback<T, detail::finish_with<T, c_finish>>(
        std::forward<Callback>(callback),
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
          c_async(c_id(), in..., cancellable, ready, data);
        });
  }

#if TARSEL_HPP_COROUTINES
  template <typename T, bool throwing, auto c_async, auto c_finish, typename... In>
  detail::light_awaiter<T, throwing, c_async, c_finish, In...> await(In... in) const {
    return detail::light_awaiter<T, throwing, c_async, c_finish, In...>{{c_id(), {in...}}};
  }

  template <bool throwing>
  detail::awaiter<void, throwing,
                  detail::finish_with<void, ts_set_individual_led_intensities_finish>,
                  detail::start_led_intensities>
  await_led_intensities(const std::vector<int>& values, intensity_type type) const {
    return decltype(await_led_intensities<throwing>(values, type)){
        {c_id(), values, detail::c_type(type)}};
  }
#endif

  std::string id_;
  bool representable_;
};

// ---- The device -------------------------------------------------------------

namespace detail {

template <auto c_async>
struct start_device_call {
  void operator()(GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) const {
    c_async(cancellable, ready, data);
  }
};

}  // namespace detail

// Every light group, in the order of the groups' indexes (ts_get_light_info:
// the texts as the device sent them).
inline result<std::vector<light_info>> lights(std::nothrow_t) {
  return detail::call_with<std::vector<light_info>, ts_get_light_info>();
}
inline result<int> number_of_lights(std::nothrow_t) {
  return detail::call_with<int, ts_get_number_of_lights>();
}
inline result<bool> ir_cut_filter_available(std::nothrow_t) {
  return detail::call_with<bool, ts_get_ir_cut_filter_available>();
}
inline result<bool> is_day(std::nothrow_t) {
  return detail::call_with<bool, ts_get_day>();
}
// Never fails (see ts_get_service_capability).
inline capability_set capabilities() noexcept {
  return capability_set{static_cast<unsigned>(ts_get_service_capability())};
}

// The time-out of each bus call, for the whole process (see
// ts_set_call_timeout_ms): 1 ms to 25 s; a value outside is ignored.
inline void set_call_timeout(std::chrono::milliseconds timeout) noexcept {
  ts_set_call_timeout_ms(static_cast<int>(timeout.count()));
}
inline std::chrono::milliseconds call_timeout() noexcept {
  return std::chrono::milliseconds{ts_get_call_timeout_ms()};
}

template <typename Callback>
pending_call lights_async(Callback&& callback) {
  return detail::start_with_callback<
      std::vector<light_info>,
      detail::finish_with<std::vector<light_info>, ts_get_light_info_finish>>(
      std::forward<Callback>(callback), detail::start_device_call<ts_get_light_info_async>{});
}
template <typename Callback>
pending_call number_of_lights_async(Callback&& callback) {
  return detail::start_with_callback<int, detail::finish_with<int, ts_get_number_of_lights_finish>>(
      std::forward<Callback>(callback), detail::start_device_call<ts_get_number_of_lights_async>{});
}
template <typename Callback>
pending_call ir_cut_filter_available_async(Callback&& callback) {
  return detail::start_with_callback<
      bool, detail::finish_with<bool, ts_get_ir_cut_filter_available_finish>>(
      std::forward<Callback>(callback),
      detail::start_device_call<ts_get_ir_cut_filter_available_async>{});
}
template <typename Callback>
pending_call is_day_async(Callback&& callback) {
  return detail::start_with_callback<bool, detail::finish_with<bool, ts_get_day_finish>>(
      std::forward<Callback>(callback), detail::start_device_call<ts_get_day_async>{});
}
// Its only failure is a cancel.
template <typename Callback>
pending_call capabilities_async(Callback&& callback) {
  return detail::start_with_callback<capability_set, detail::finish_capabilities>(
      std::forward<Callback>(callback),
      detail::start_device_call<ts_get_service_capability_async>{});
}

#if TARSEL_HPP_COROUTINES
inline auto lights_async(std::nothrow_t) {
  return detail::await_with<std::vector<light_info>, false,
                            detail::finish_with<std::vector<light_info>, ts_get_light_info_finish>>(
      detail::start_device_call<ts_get_light_info_async>{});
}
inline auto number_of_lights_async(std::nothrow_t) {
  return detail::await_with<int, false, detail::finish_with<int, ts_get_number_of_lights_finish>>(
      detail::start_device_call<ts_get_number_of_lights_async>{});
}
inline auto ir_cut_filter_available_async(std::nothrow_t) {
  return detail::await_with<bool, false,
                            detail::finish_with<bool, ts_get_ir_cut_filter_available_finish>>(
      detail::start_device_call<ts_get_ir_cut_filter_available_async>{});
}
inline auto is_day_async(std::nothrow_t) {
  return detail::await_with<bool, false, detail::finish_with<bool, ts_get_day_finish>>(
      detail::start_device_call<ts_get_day_async>{});
}
inline auto capabilities_async(std::nothrow_t) {
  return detail::await_with<capability_set, false, detail::finish_capabilities>(
      detail::start_device_call<ts_get_service_capability_async>{});
}
#endif

#if TARSEL_HPP_EXCEPTIONS
inline std::vector<light_info> lights() {
  return lights(std::nothrow).value();
}
inline int number_of_lights() {
  return number_of_lights(std::nothrow).value();
}
inline bool ir_cut_filter_available() {
  return ir_cut_filter_available(std::nothrow).value();
}
inline bool is_day() {
  return is_day(std::nothrow).value();
}
#if TARSEL_HPP_COROUTINES
inline auto lights_async() {
  return detail::await_with<std::vector<light_info>, true,
                            detail::finish_with<std::vector<light_info>, ts_get_light_info_finish>>(
      detail::start_device_call<ts_get_light_info_async>{});
}
inline auto number_of_lights_async() {
  return detail::await_with<int, true, detail::finish_with<int, ts_get_number_of_lights_finish>>(
      detail::start_device_call<ts_get_number_of_lights_async>{});
}
inline auto ir_cut_filter_available_async() {
  return detail::await_with<bool, true,
                            detail::finish_with<bool, ts_get_ir_cut_filter_available_finish>>(
      detail::start_device_call<ts_get_ir_cut_filter_available_async>{});
}
inline auto is_day_async() {
  return detail::await_with<bool, true, detail::finish_with<bool, ts_get_day_finish>>(
      detail::start_device_call<ts_get_day_async>{});
}
inline auto capabilities_async() {
  return detail::await_with<capability_set, true, detail::finish_capabilities>(
      detail::start_device_call<ts_get_service_capability_async>{});
}
#endif
#endif

// ---- Watching for changes ---------------------------------------------------

// What a watch_event tells, with the values of TarselWatchEventKind.
enum class watch_event_kind : int {
  changed = TARSEL_WATCH_EVENT_CHANGED,
  light_added = TARSEL_WATCH_EVENT_LIGHT_ADDED,
  light_removed = TARSEL_WATCH_EVENT_LIGHT_REMOVED,
  service_gone = TARSEL_WATCH_EVENT_SERVICE_GONE,
  service_back = TARSEL_WATCH_EVENT_SERVICE_BACK,
};

// A setting's value, of its type: numbers int, flags bool, the type a
// string, LED intensities a vector, the valid ranges a range.
using setting_value = std::variant<int, bool, std::string, std::vector<int>, range>;

// One event of a watch (see TarselWatchEvent), a value of its own.
struct watch_event {
  watch_event_kind kind = watch_event_kind::changed;
  // None for the device's settings and the service's events.
  std::optional<std::string> light_id;
  // For kind changed only: the name `tarselctl get` uses, e.g. "intensity".
  std::optional<std::string> setting;
  // For kind changed only; previous is none when the setting had no value
  // yet (the initial state, a light that appeared).
  std::optional<setting_value> value;
  std::optional<setting_value> previous;
  // 1 for the watch's first event, one more for each next.
  std::uint64_t sequence = 0;
  // When the read that found it ended.
  std::chrono::system_clock::time_point time{};
  // The events of the first round of reads, which give the state the watch
  // started in.
  bool initial = false;
};

// The lights a watch reads: a list of identifiers, or tarsel::all_lights.
struct all_lights_t {
  explicit constexpr all_lights_t() = default;
};
inline constexpr all_lights_t all_lights{};

class watched_lights {
 public:
  // Every light of the device, followed as lights come and go.
  watched_lights(all_lights_t) noexcept {}
  watched_lights(std::vector<std::string> light_ids)
      : light_ids_(std::move(light_ids)), all_(false) {}
  watched_lights(std::initializer_list<std::string> light_ids)
      : light_ids_(light_ids), all_(false) {}

  bool all() const noexcept { return all_; }
  const std::vector<std::string>& light_ids() const noexcept { return light_ids_; }

 private:
  std::vector<std::string> light_ids_;
  bool all_ = true;
};

namespace detail {

inline std::optional<setting_value> setting_value_of(GVariant* value) {
  if (!value) return std::nullopt;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
    return setting_value{std::in_place_type<int>, g_variant_get_int32(value)};
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return setting_value{std::in_place_type<bool>, g_variant_get_boolean(value) != FALSE};
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    return setting_value{std::in_place_type<std::string>, g_variant_get_string(value, nullptr)};
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("ai"))) {
    gsize count = 0;
    const auto* values =
        static_cast<const gint32*>(g_variant_get_fixed_array(value, &count, sizeof(gint32)));
    return setting_value{std::in_place_type<std::vector<int>>, values, values + count};
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(ii)"))) {
    range bounds;
    g_variant_get(value, "(ii)", &bounds.lower, &bounds.upper);
    return setting_value{std::in_place_type<range>, bounds};
  }
  return std::nullopt;
}

inline std::optional<std::string> text_of(const char* text) {
  return text ? std::optional<std::string>{text} : std::nullopt;
}

inline watch_event watch_event_of(const TarselWatchEvent& event) {
  const std::chrono::microseconds since_epoch{tarsel_watch_event_get_time(&event)};
  return {static_cast<watch_event_kind>(tarsel_watch_event_get_kind(&event)),
          text_of(tarsel_watch_event_get_light_id(&event)),
          text_of(tarsel_watch_event_get_setting(&event)),
          setting_value_of(tarsel_watch_event_get_value(&event)),
          setting_value_of(tarsel_watch_event_get_previous(&event)),
          tarsel_watch_event_get_sequence(&event),
          std::chrono::system_clock::time_point{
              std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)},
          tarsel_watch_event_is_initial(&event) != FALSE};
}

// An interval that an int cannot hold is refused as C refuses one out of
// range.
inline int c_interval(std::chrono::milliseconds interval) noexcept {
  const auto count = interval.count();
  return count >= std::numeric_limits<int>::min() && count <= std::numeric_limits<int>::max()
             ? static_cast<int>(count)
             : -1;
}

// The callback, owned by the C watch from its start: freed by the destroy
// notify after its last call, so a tarsel::watch can move, or be destroyed
// inside the callback, while it runs.
template <typename Callback>
struct watch_callback {
  Callback callback;

  // noexcept: a callback's exception ends the process here, before C.
  static void deliver(const TarselWatchEvent* event, gpointer data) noexcept {
    const watch_event delivered = watch_event_of(*event);
    static_cast<watch_callback*>(data)->callback(delivered);
  }
  static void destroy(gpointer data) noexcept { delete static_cast<watch_callback*>(data); }
};

}  // namespace detail

// A watch of lights and the device (see ts_watch_new): the callback gets
// each watch_event in the thread-default main context of the thread that
// made the watch, which must run for them; the first events give the state
// as first read. The watch stops when its tarsel::watch is destroyed or
// assigned to, from any thread or inside its own callback: no callback
// starts after that. The callback is destroyed after its last call: by the
// thread that stopped the watch, or, stopped inside the callback, once the
// callback returns.
//
// Made by the constructor, which throws tarsel::error, or by
// watch::create(args, std::nothrow), which returns a tarsel::result<watch>:
// the std::nothrow form of a type that is made, not fetched, is its static
// create(). Either fails as ts_watch_new() does: a bad identifier with
// errc::invalid_light_id, an interval outside 100 ms..1 h with
// errc::invalid_argument (0 is the default, as in C).
class [[nodiscard]] watch {
 public:
  static constexpr std::chrono::milliseconds default_interval{TARSEL_WATCH_DEFAULT_INTERVAL_MS};

  // Watches nothing.
  watch() noexcept = default;
  watch(watch&& other) noexcept : watch_(std::exchange(other.watch_, nullptr)) {}
  // Stops this watch and takes the other's.
  watch& operator=(watch&& other) noexcept {
    if (this != &other) ts_watch_unref(std::exchange(watch_, std::exchange(other.watch_, nullptr)));
    return *this;
  }
  watch(const watch&) = delete;
  watch& operator=(const watch&) = delete;
  ~watch() { ts_watch_unref(watch_); }

  // The callback takes a const tarsel::watch_event&.
  template <typename Callback>
  static result<watch> create(const watched_lights& lights, std::chrono::milliseconds interval,
                              Callback&& callback, std::nothrow_t) {
    using owned_callback = detail::watch_callback<std::decay_t<Callback>>;
    static_assert(std::is_invocable_v<std::decay_t<Callback>&, const watch_event&>,
                  "the callback takes a const tarsel::watch_event&");
    auto owned = std::make_unique<owned_callback>(owned_callback{std::forward<Callback>(callback)});
    const std::vector<const char*> ids = c_ids(lights);
    GError* failure = nullptr;
    // From here the C watch owns the callback: its destroy notify frees it,
    // also when the watch cannot start.
    TarselWatch* started =
        ts_watch_new(lights.all() ? nullptr : ids.data(), detail::c_interval(interval),
                     &owned_callback::deliver, owned.release(), &owned_callback::destroy, &failure);
    if (!started) return detail::take_error(failure);
    return watch{started};
  }
  template <typename Callback>
  static result<watch> create(const watched_lights& lights, Callback&& callback, std::nothrow_t) {
    return create(lights, default_interval, std::forward<Callback>(callback), std::nothrow);
  }

#if TARSEL_HPP_EXCEPTIONS
  template <typename Callback>
  watch(const watched_lights& lights, std::chrono::milliseconds interval, Callback&& callback)
      : watch(create(lights, interval, std::forward<Callback>(callback), std::nothrow).value()) {}
  template <typename Callback>
  watch(const watched_lights& lights, Callback&& callback)
      : watch(lights, default_interval, std::forward<Callback>(callback)) {}
#endif

  // Whether it watches: false when made empty or moved from.
  explicit operator bool() const noexcept {
    return watch_ != nullptr;
  }

 private:
  explicit watch(TarselWatch* started) noexcept : watch_(started) {}

  // NULL-terminated; an identifier holding a NUL byte, which C cannot be
  // given, as "", which it refuses.
  static std::vector<const char*> c_ids(const watched_lights& lights) {
    std::vector<const char*> ids;
    ids.reserve(lights.light_ids().size() + 1);
    for (const std::string& id : lights.light_ids())
      ids.push_back(id.find('\0') == std::string::npos ? id.c_str() : "");
    ids.push_back(nullptr);
    return ids;
  }

  TarselWatch* watch_ = nullptr;
};

}  // namespace v1
}  // namespace tarsel

template <>
struct std::is_error_code_enum<tarsel::v1::errc> : std::true_type {};

#undef TARSEL_HPP_EXCEPTIONS
#undef TARSEL_HPP_COROUTINES

#endif  // TARSEL_HPP
