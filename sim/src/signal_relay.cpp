#include "signal_relay.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace tarsel::sim {

namespace {

int relay_write_end = -1;
constexpr int relayed_signals[] = {SIGINT, SIGTERM};

void on_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const unsigned char message[2] = {static_cast<unsigned char>(signal_number),
                                    static_cast<unsigned char>(info->si_code <= 0 ? 1 : 0)};
  [[maybe_unused]] const ssize_t written = write(relay_write_end, message, sizeof message);
  errno = saved_errno;
}

}  // namespace

SignalRelay::SignalRelay(Handler handler) : handler_{std::move(handler)} {
  g_unix_open_pipe(pipe_, FD_CLOEXEC, nullptr);
  g_unix_set_fd_nonblocking(pipe_[0], TRUE, nullptr);
  g_unix_set_fd_nonblocking(pipe_[1], TRUE, nullptr);
  relay_write_end = pipe_[1];
  source_ = g_unix_fd_add(pipe_[0], G_IO_IN, on_readable, this);
  struct sigaction action = {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : relayed_signals) sigaction(signal_number, &action, nullptr);
}

SignalRelay::~SignalRelay() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  for (int signal_number : relayed_signals) sigaction(signal_number, &action, nullptr);
  g_source_remove(source_);
  relay_write_end = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

gboolean SignalRelay::on_readable(gint fd, GIOCondition, gpointer relay) {
  unsigned char message[2];
  while (read(fd, message, sizeof message) == sizeof message) {
    static_cast<SignalRelay*>(relay)->handler_(message[0], message[1] != 0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace tarsel::sim
