// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/setup_deadline.hpp"

namespace tarsel::internal {

// Starts the watch thread last, once the members it uses exist. The deadline is fixed beforehand,
// so a late thread start does not lengthen the limit.
setup_deadline::setup_deadline(std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  watcher_ = std::thread{[this, deadline] { watch(deadline); }};
}

setup_deadline::~setup_deadline() {
  // Without this the join could last until the deadline.
  stop();
  watcher_.join();
}

bool setup_deadline::stop() {
  bool expired = false;
  {
    const std::lock_guard lock{mutex_};
    finished_ = true;
    expired = expired_;
  }
  finished_changed_.notify_one();
  return expired;
}

void setup_deadline::watch(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock lock{mutex_};
    // The predicate is tested before the first sleep too, so a stop() that came earlier is not
    // missed.
    if (finished_changed_.wait_until(lock, deadline, [this] { return finished_; })) return;
    expired_ = true;
  }
  // Outside the lock: cancelling runs GLib's handlers, on this thread.
  g_cancellable_cancel(cancellable_.get());
}

}  // namespace tarsel::internal
