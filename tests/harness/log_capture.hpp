// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Collects the library's diagnostic lines while alive: GLib log messages of
// no log domain at the first user-defined level (1 << G_LOG_LEVEL_USER_SHIFT).
// Other domains and levels go on to the handlers that were there before. On
// destruction the previous handling is restored; captures may nest, the
// innermost one collects.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace tarsel::test {

class log_capture {
 public:
  log_capture();
  ~log_capture();
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  // The formatted messages, in the order they were logged.
  std::vector<std::string> lines() const;

 private:
  static void collect(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer self);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  guint handler_id_;
};

}  // namespace tarsel::test
