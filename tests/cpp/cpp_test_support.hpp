// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the C++ forms of tarsel.hpp to their end in a main context of the
// caller's own, and prints outcomes of the C and the C++ calls alike.
#pragma once

#include <gtest/gtest.h>

#include "common/glib_handles.hpp"
#include "tarsel.hpp"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarsel::test {

// A main context pushed as this thread's default for the object's life.
class pushed_context {
 public:
  pushed_context() { g_main_context_push_thread_default(context_.get()); }
  ~pushed_context() { g_main_context_pop_thread_default(context_.get()); }
  pushed_context(const pushed_context&) = delete;
  pushed_context& operator=(const pushed_context&) = delete;

  GMainContext* get() const { return context_.get(); }
  // Runs the context until done() holds; the library attaches nothing else
  // to it, so each blocking iteration is one of its callbacks.
  template <typename Done>
  void run_until(Done&& done) const {
    while (!done()) g_main_context_iteration(context_.get(), TRUE);
  }

 private:
  internal::main_context_ptr context_{g_main_context_new()};
};

// Starts a callback form with `start(callback)` and gives the result it
// delivered, checking that it came once, in this thread's context, not from
// inside the start.
template <typename T, typename Start>
tarsel::result<T> via_callback(Start&& start) {
  const pushed_context context;
  std::optional<tarsel::result<T>> outcome;
  int calls = 0;
  bool starting = true;
  const pending_call call = start([&](tarsel::result<T> delivered) {
    EXPECT_FALSE(starting) << "callback from inside the start";
    EXPECT_EQ(g_main_context_get_thread_default(), context.get());
    ++calls;
    outcome.emplace(std::move(delivered));
  });
  starting = false;
  context.run_until([&] { return calls > 0; });
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  EXPECT_EQ(calls, 1);
  return std::move(*outcome);
}

// The category a GError's code lands in on the C++ side.
inline std::string category_of(const GError& failure) {
  if (failure.domain == TARSEL_ERROR) return "tarsel";
  if (g_error_matches(&failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return "generic";
  return "tarsel-other-domain";
}

inline std::string printed(const GError& failure) {
  std::ostringstream out;
  out << "error " << g_quark_to_string(failure.domain) << " " << failure.code << " "
      << category_of(failure) << ": " << failure.message;
  return out.str();
}

inline std::string printed(const tarsel::error& failure) {
  std::ostringstream out;
  out << "error " << failure.domain() << " " << failure.code().value() << " "
      << failure.code().category().name() << ": " << failure.what();
  return out.str();
}

inline std::string printed_value(int value) {
  return std::to_string(value);
}
inline std::string printed_value(bool value) {
  return value ? "true" : "false";
}
inline std::string printed_value(const std::string& value) {
  return "'" + value + "'";
}
inline std::string printed_value(const tarsel::range& value) {
  return std::to_string(value.lower) + ".." + std::to_string(value.upper);
}
inline std::string printed_value(const std::vector<int>& values) {
  std::string text = std::to_string(values.size()) + ":";
  for (int value : values) text += " " + std::to_string(value);
  return text;
}
inline std::string printed_value(const tarsel::light_info& info) {
  std::ostringstream out;
  out << info.light_id << " " << info.type << " " << info.enabled << info.sync_day_night
      << info.state << info.automatic_intensity << info.automatic_angle << " "
      << info.number_of_leds << " " << info.failed << " " << info.message << "; ";
  return out.str();
}
inline std::string printed_value(const std::vector<tarsel::light_info>& infos) {
  std::string text = std::to_string(infos.size()) + ": ";
  for (const tarsel::light_info& info : infos) text += printed_value(info);
  return text;
}

template <typename T>
std::string printed(const tarsel::result<T>& outcome) {
  if (!outcome) return printed(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return "ok";
  } else {
    return "value " + printed_value(*outcome);
  }
}

}  // namespace tarsel::test
