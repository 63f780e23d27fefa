// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim_process.hpp"

#include "support/build_program.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace tarsel::sim {
namespace {

// The simulator keeps ignoring what it was started ignoring (a test runner
// started in the background ignores SIGINT and SIGQUIT): it gets the
// defaults, so that the signals the tests send act on it.
void default_signals(gpointer) {
  // Runs in the child between fork and exec, so only async-signal-safe calls belong here. Ignored
  // signals stay ignored across exec, which is why they are put back before it.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // The system lets no process change these two.
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      sigaction(signal_number, &action, nullptr);
    }
  }
  // The blocked mask survives exec too; a signal blocked in it would stay pending instead of
  // acting.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

subprocess_ptr start_sim(const std::vector<std::string>& arguments, GError** error,
                         const sim_start& how) {
  const launcher_ptr launcher{g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE |
      (how.input_pipe ? G_SUBPROCESS_FLAGS_STDIN_PIPE : G_SUBPROCESS_FLAGS_NONE)))};
  g_subprocess_launcher_set_child_setup(launcher.get(), default_signals, nullptr, nullptr);
  // Left empty, the child inherits the test's own value.
  if (!how.tmpdir.empty()) {
    g_subprocess_launcher_setenv(launcher.get(), "TMPDIR", how.tmpdir.c_str(), TRUE);
  }
  if (!how.bus_address.empty()) {
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", how.bus_address.c_str(),
                                 TRUE);
  }
  const std::vector<std::string> command =
      tarsel::test::build_program_command(TARSEL_SIM_EXECUTABLE, arguments);
  // Borrows the characters of command, which has to outlive the spawn; the array ends with a null.
  std::vector<const gchar*> argv;
  for (const std::string& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return subprocess_ptr{g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error)};
}

// Valid only once the process has been waited for. Exit status 3 gives 3, death by SIGTERM (15)
// gives 143.
int status_of(GSubprocess* process) {
  return g_subprocess_get_if_signaled(process) ? 128 + g_subprocess_get_term_sig(process)
                                               : g_subprocess_get_exit_status(process);
}

finished_run run_sim(const std::vector<std::string>& arguments, const sim_start& how) {
  GError* raw = nullptr;
  const subprocess_ptr process = start_sim(arguments, &raw, how);
  const error_ptr start_error{raw};
  EXPECT_TRUE(process) << (start_error ? start_error->message : "");
  // EXPECT_TRUE records the failure but does not return; the result keeps status -1.
  if (!process) return {};
  gchar* out = nullptr;
  gchar* err = nullptr;
  // Drains both pipes together, so neither can fill and stall the child, and waits for its end,
  // which status_of needs.
  g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, &err, nullptr);
  const text_ptr out_owner{out};
  const text_ptr err_owner{err};
  return finished_run{status_of(process.get()), out ? out : "", err ? err : ""};
}

}  // namespace tarsel::sim
