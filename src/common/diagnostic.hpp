// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's diagnostic lines: GLib log, no log domain, the first
// user-defined level. Every format starts with "%s" and an empty prefix, so
// that a handler may put its own prefix in front.
#pragma once

#include "common/glib_handles.hpp"

#include <glib.h>

#include <vector>

namespace tarsel::internal {

// Writes a line, or queues it for the end of the exported call that runs on
// this thread.
void diagnostic(const char* format, ...) G_GNUC_PRINTF(1, 2);

// Collects the lines of one exported call. They are written by write(), once
// the call holds no lock and no state of the library's: a log handler may
// then do anything, call the library included.
class deferred_diagnostics {
 public:
  deferred_diagnostics();
  ~deferred_diagnostics();
  deferred_diagnostics(const deferred_diagnostics&) = delete;
  deferred_diagnostics& operator=(const deferred_diagnostics&) = delete;

  // Ends the collection and writes what was collected, or hands it on to
  // the collection this one runs in. Lines not written are dropped.
  void write();
  // Ends the collection and hands its lines over, unwritten: an asynchronous
  // call writes them later, in the caller's context.
  std::vector<text_ptr> take();
  // Lines collected earlier, which go before those collected from now on.
  void adopt(std::vector<text_ptr>& lines);

 private:
  friend void diagnostic(const char* format, ...);
  std::vector<text_ptr> lines_;
  deferred_diagnostics* outer_;
  bool collecting_ = true;
};

// Whether this thread is inside a log handler called for one of the
// library's lines. GLib treats a message logged from inside a handler as
// fatal, so such a call writes no line and makes nothing that logs.
bool inside_diagnostic_handler();

}  // namespace tarsel::internal

// A macro, so that the compiler checks each format against its arguments.
#define TARSEL_DIAGNOSTIC(format, ...) \
  ::tarsel::internal::diagnostic("%s" format, "" __VA_OPT__(, ) __VA_ARGS__)
