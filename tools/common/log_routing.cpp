// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/log_routing.hpp"

#include "common/terminal_text.hpp"

#include <glib.h>

#include <cstdio>
#include <string>

namespace tarselctl {
namespace {

// The level the library writes its diagnostic lines at.
constexpr int library_level = 1 << G_LOG_LEVEL_USER_SHIFT;

bool verbose = false;

bool is_library_line(const gchar* domain, GLogLevelFlags level) {
  return domain == nullptr && (level & G_LOG_LEVEL_MASK) == library_level;
}

// GLib's own rule: info and debug messages only as G_MESSAGES_DEBUG asks.
bool is_unwanted_chatter(const gchar* domain, GLogLevelFlags level) {
  return g_log_writer_default_would_drop(level, domain);
}

void write_line(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // A message may quote what a service sent.
  const std::string shown = printable(message ? message : "");
  if (is_library_line(domain, level)) {
    if (verbose) std::fprintf(stderr, "tarselctl: library: %s\n", shown.c_str());
    return;
  }
  if (is_unwanted_chatter(domain, level)) return;
  std::fprintf(stderr, "tarselctl: %s%s%s\n", domain ? domain : "", domain ? ": " : "",
               shown.c_str());
}

}  // namespace

void route_log_to_stderr() {
  g_log_set_default_handler(write_line, nullptr);
  // Messages logged the structured way bypass the handler above.
  g_log_writer_default_set_use_stderr(TRUE);
}

void set_verbose_log(bool on) {
  verbose = on;
}

}  // namespace tarselctl
