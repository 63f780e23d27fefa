// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/call_frame.hpp"

namespace tarsel::internal {
namespace {

// Frames nest per thread: each remembers the one it replaces, so they must end in reverse order on
// their own thread.
thread_local call_frame* current_frame = nullptr;

}  // namespace

// timeout_ must stay declared before setup_deadline_, which is computed from it.
call_frame::call_frame()
    : timeout_{call_timeout()},
      setup_deadline_{steady_clock::now() + timeout_},
      outer_{current_frame} {
  current_frame = this;
}

call_frame::~call_frame() {
  current_frame = outer_;
}

call_frame* call_frame::current() {
  return current_frame;
}

}  // namespace tarsel::internal
