// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "signal_relay.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

namespace tarsel::sim {

namespace {

// Read by the handler on whichever thread the signal lands.
std::atomic<int> relay_write_end{-1};
std::atomic<pid_t> relay_process{0};
// The signals the relay took over, to give back.
int taken_signals[NSIG];
int taken_count = 0;

// Those whose default action ends the process, except the ones that report a
// fault of the program itself (SIGSEGV, SIGABRT, ...), after which nothing can
// safely be cleaned up, and SIGPIPE, which GLib's D-Bus code ignores.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    signals.push_back(signal_number);
  }
  return signals;
}

void on_signal(int signal_number, siginfo_t* info, void*) {
  // A child between fork and exec still runs this handler.
  if (getpid() != relay_process.load()) return;
  const int fd = relay_write_end.load();
  if (fd < 0) return;
  const int saved_errno = errno;
  const unsigned char message[2] = {static_cast<unsigned char>(signal_number),
                                    static_cast<unsigned char>(info->si_code <= 0 ? 1 : 0)};
  [[maybe_unused]] const ssize_t written = write(fd, message, sizeof message);
  errno = saved_errno;
}

void set_default(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started stays ignored, as under nohup,
// and the command inherits that.
void take_over(int signal_number) {
  struct sigaction previous = {};
  sigaction(signal_number, nullptr, &previous);
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  taken_signals[taken_count++] = signal_number;
}

}  // namespace

signal_relay::signal_relay() {
  g_unix_open_pipe(pipe_, FD_CLOEXEC, nullptr);
  g_unix_set_fd_nonblocking(pipe_[0], TRUE, nullptr);
  g_unix_set_fd_nonblocking(pipe_[1], TRUE, nullptr);
  relay_write_end.store(pipe_[1]);
  relay_process.store(getpid());
  source_ = g_unix_fd_add(pipe_[0], G_IO_IN, on_readable, this);
  for (int signal_number : ending_signals()) take_over(signal_number);
}

// The pipe stays open: a handler still running on another thread may write to
// it, and the end of the process closes it.
signal_relay::~signal_relay() {
  for (int index = 0; index < taken_count; ++index) set_default(taken_signals[index]);
  taken_count = 0;
  relay_write_end.store(-1);
  g_source_remove(source_);
}

bool signal_relay::asks_to_stop(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

void signal_relay::deliver_pending() {
  unsigned char message[2];
  while (read(pipe_[0], message, sizeof message) == sizeof message) {
    if (handler_) handler_(message[0], message[1] != 0);
  }
}

gboolean signal_relay::on_readable(gint, GIOCondition, gpointer relay) {
  static_cast<signal_relay*>(relay)->deliver_pending();
  return G_SOURCE_CONTINUE;
}

}  // namespace tarsel::sim
