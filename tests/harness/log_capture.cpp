// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/log_capture.hpp"

// Registers a log handler for the lifetime of each log_capture and stores its messages under a
// mutex, since any thread may log.
extern "C" guint set_diagnostic_handler(GLogFunc handler, gpointer data);

namespace tarsel::test {

// Registration comes last: handler_id_ is declared after mutex_ and lines_, so both exist before
// collect can run.
log_capture::log_capture() : handler_id_{set_diagnostic_handler(collect, this)} {}

log_capture::~log_capture() {
  g_log_remove_handler(nullptr, handler_id_);
}

std::vector<std::string> log_capture::lines() const {
  std::lock_guard lock{mutex_};
  return lines_;
}

void log_capture::collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
  auto* capture = static_cast<log_capture*>(self);
  std::lock_guard lock{capture->mutex_};
  capture->lines_.emplace_back(message != nullptr ? message : "");
}

}  // namespace tarsel::test
