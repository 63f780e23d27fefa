// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "child_setup.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tarsel::bus {

// Only async-signal-safe calls: this runs in a forked copy of a threaded
// process.
void end_with_parent(gpointer parent) {
  // Caught signals go back to their defaults, which exec would do anyway, so
  // that one arriving before exec acts on the child; ignored ones stay so.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    const bool caught = (current.sa_flags & SA_SIGINFO) != 0 ||
                        (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (!caught) continue;
    struct sigaction reset = {};
    reset.sa_handler = SIG_DFL;
    sigemptyset(&reset.sa_mask);
    sigaction(signal_number, &reset, nullptr);
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the request took effect.
  if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent))) _exit(128 + SIGTERM);
}

void terminate_child(GPid pid, int signal_number) {
  if (pid <= 0) return;
  kill(pid, signal_number);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  g_spawn_close_pid(pid);
}

}  // namespace tarsel::bus
