// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/diagnostic.hpp"

#include <cstdarg>
#include <iterator>
#include <utility>

// Formats diagnostic lines and either hands them to the GLib log at once or queues them on the
// calling thread's innermost collection. Collections nest as a stack through outer_, so they have
// to end on the thread that opened them, innermost first. The stack top and the handler flag are
// thread-local, which is why no lock guards them.
extern "C" void tarsel_internal_log_line(const char* line);

namespace tarsel::internal {
namespace {

thread_local deferred_diagnostics* collecting_call = nullptr;
thread_local bool in_handler = false;

void write_line(const char* line) {
  // A line that the program's handler for one of ours causes is dropped.
  if (in_handler) return;
  in_handler = true;
  tarsel_internal_log_line(line);
  in_handler = false;
}

}  // namespace

void diagnostic(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  text_ptr line{g_strdup_vprintf(format, arguments)};
  va_end(arguments);
  if (collecting_call != nullptr)
    collecting_call->lines_.push_back(std::move(line));
  else
    write_line(line.get());
}

deferred_diagnostics::deferred_diagnostics() : outer_{collecting_call} {
  collecting_call = this;
}

deferred_diagnostics::~deferred_diagnostics() {
  if (collecting_) collecting_call = outer_;
}

void deferred_diagnostics::write() {
  if (!collecting_) return;
  // The collection ends before a line goes out, so a handler that calls back into the library
  // cannot append to lines_ while the loop walks it.
  collecting_ = false;
  collecting_call = outer_;
  // Within an enclosing collection the lines go on to it.
  for (text_ptr& line : lines_) {
    if (outer_ != nullptr)
      outer_->lines_.push_back(std::move(line));
    else
      write_line(line.get());
  }
  lines_.clear();
}

std::vector<text_ptr> deferred_diagnostics::take() {
  if (collecting_) {
    collecting_ = false;
    collecting_call = outer_;
  }
  return std::move(lines_);
}

void deferred_diagnostics::adopt(std::vector<text_ptr>& lines) {
  // Inserting at the front keeps the order of time: adopting [a, b] into [c] gives [a, b, c].
  lines_.insert(lines_.begin(), std::make_move_iterator(lines.begin()),
                std::make_move_iterator(lines.end()));
  lines.clear();
}

bool inside_diagnostic_handler() {
  return in_handler;
}

}  // namespace tarsel::internal
