// SIGINT and SIGTERM, delivered on the main loop with who sent them.
#pragma once

#include <glib.h>

#include <functional>

namespace tarsel::sim {

class SignalRelay {
 public:
  // sent_by_process: kill() and friends. Otherwise the kernel sent it, as the
  // terminal does to the whole foreground process group.
  using Handler = std::function<void(int signal_number, bool sent_by_process)>;

  explicit SignalRelay(Handler handler);
  ~SignalRelay();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer relay);

  Handler handler_;
  int pipe_[2] = {-1, -1};
  guint source_ = 0;
};

}  // namespace tarsel::sim
