// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Every signal that would end the process and can be caught (unless it was
// ignored from the start), delivered on the main loop with who sent it, from
// the moment the relay exists: nothing is left behind because a signal came
// early or was not the expected one.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace tarsel::sim {

class signal_relay {
 public:
  // sent_by_process: kill() and friends. Otherwise the kernel sent it, as the
  // terminal does to the whole foreground process group.
  using signal_handler = std::function<void(int signal_number, bool sent_by_process)>;

  // Catches the signals at once; until a handler is set they wait. One per
  // process, for its whole life (main's first object).
  signal_relay();
  ~signal_relay();
  signal_relay(const signal_relay&) = delete;
  signal_relay& operator=(const signal_relay&) = delete;

  void set_handler(signal_handler handler) { handler_ = std::move(handler); }

  // Hands the waiting signals to the handler now, not on the main loop.
  void deliver_pending();

  // Readable while a signal waits, for waits outside the main loop.
  int pending_fd() const { return pipe_[0]; }

  // SIGINT, SIGTERM and SIGHUP ask for a calm stop (and are passed on to a
  // command); any other signal the relay catches ends the program at once.
  static bool asks_to_stop(int signal_number);

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer relay);

  signal_handler handler_;
  int pipe_[2] = {-1, -1};
  guint source_ = 0;
};

}  // namespace tarsel::sim
