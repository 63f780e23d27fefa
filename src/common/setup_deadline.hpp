// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Holds one step of a call's set-up (connecting to the bus, creating a proxy)
// to a time limit.
#pragma once

#include "common/glib_handles.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarsel::internal {

// Cancels its GCancellable once `limit` has passed, unless stopped before.
// The calling thread is blocked inside GLib meanwhile and runs no main
// context of its own, so the time is watched by a thread of the object's
// own. stop() lets that thread end on its own while the caller goes on; the
// object joins it when it goes, so nothing of it outlives its owner.
class setup_deadline {
 public:
  // Throws std::system_error when no thread can be started.
  explicit setup_deadline(std::chrono::steady_clock::duration limit);
  ~setup_deadline();
  setup_deadline(const setup_deadline&) = delete;
  setup_deadline& operator=(const setup_deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  // Ends the watch; true if the limit had passed and the cancellable was
  // cancelled.
  bool stop();

 private:
  void watch(std::chrono::steady_clock::time_point deadline);

  cancellable_ptr cancellable_{g_cancellable_new()};
  mutable std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  bool expired_ = false;
  std::thread watcher_;
};

}  // namespace tarsel::internal
