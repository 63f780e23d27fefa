// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Collects the library's diagnostic lines while in scope.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

// Gathers in a vector the messages passed to a log handler that the constructor registers and the
// destructor removes, so a test sees only the lines of one scope.
extern "C" guint set_diagnostic_handler(GLogFunc handler, gpointer data);

class diagnostic_capture {
 public:
  diagnostic_capture()
      : handler_{set_diagnostic_handler(&record, &lines_)} {}
  ~diagnostic_capture() { g_log_remove_handler(nullptr, handler_); }
  diagnostic_capture(const diagnostic_capture&) = delete;
  diagnostic_capture& operator=(const diagnostic_capture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer lines) {
    static_cast<std::vector<std::string>*>(lines)->emplace_back(message);
  }

  // Declared before handler_, so that the list already exists when the handler is registered with
  // its address.
  std::vector<std::string> lines_;
  guint handler_;
};
