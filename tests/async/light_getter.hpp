// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Asynchronous getters of the scripted device's lights (each light answers
// with a value of its own), how each ended, and the loops that wait for them.
#pragma once

#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tarsel::test {

struct getter_outcome {
  int light = 0;
  std::atomic<int> callbacks{0};
  int result = -1;
  int value = -1;
  reliability::error_ptr error;
};

// The callback of ts_get_intensity_async, with a getter_outcome.
inline void on_intensity(GObject*, GAsyncResult* result, gpointer data) {
  auto* outcome = static_cast<getter_outcome*>(data);
  GError* raw_error = nullptr;
  outcome->result = ts_get_intensity_finish(result, &outcome->value, &raw_error);
  outcome->error.reset(raw_error);
  ++outcome->callbacks;
}

inline bool ended_cancelled(const getter_outcome& outcome) {
  return outcome.result == 0 &&
         g_error_matches(outcome.error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

inline bool ended_with_its_answer(const getter_outcome& outcome) {
  return outcome.result == 1 &&
         outcome.value == reliability::light_answers{outcome.light}.intensity();
}

// Runs `context` until `done` holds or `limit` has passed; true if it holds.
inline bool run_until(GMainContext* context, const std::function<bool()>& done,
                      std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    while (g_main_context_iteration(context, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return done();
}

inline void run_for(GMainContext* context, std::chrono::steady_clock::duration span) {
  const auto until = std::chrono::steady_clock::now() + span;
  run_until(
      context, [&] { return std::chrono::steady_clock::now() >= until; },
      std::chrono::duration_cast<std::chrono::milliseconds>(span) + std::chrono::seconds{1});
}

}  // namespace tarsel::test
