// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The frame of one exported call: its time-out, the time left for setting up
// the bus connection, the diagnostic lines written once the call is done,
// and no exception escaping.
#pragma once

#include "common/bus_connection.hpp"
#include "common/diagnostic.hpp"
#include "tarsel.h"

#include <utility>

namespace tarsel::internal {

// An exported function that calls others (the capability probe) runs them in
// its own frame, so that one set-up bound holds for all of them.
class call_frame {
 public:
  call_frame();
  ~call_frame();
  call_frame(const call_frame&) = delete;
  call_frame& operator=(const call_frame&) = delete;

  // The frame of the call on this thread, or nullptr outside any.
  static call_frame* current();

  steady_clock::time_point setup_deadline() const { return setup_deadline_; }
  // The call time-out in force when the exported call began: every bus call
  // it makes keeps it.
  milliseconds timeout() const { return timeout_; }

 private:
  milliseconds timeout_;
  steady_clock::time_point setup_deadline_;
  call_frame* outer_;
};

template <typename Body>
auto run_call(GError** error, Body&& body) noexcept -> decltype(body()) {
  try {
    if (call_frame::current() != nullptr) return std::forward<Body>(body)();
    deferred_diagnostics lines;
    decltype(body()) result{};
    {
      call_frame frame;
      result = std::forward<Body>(body)();
    }
    lines.write();
    return result;
  } catch (...) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return {};
  }
}

}  // namespace tarsel::internal
