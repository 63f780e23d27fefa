// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// main() of a program whose suites each wait for time-outs (the longest for
// the bus's default, 25 s), each with the process's one shared system-bus connection in a state
// of its own (a socket that never speaks, a frozen bus daemon, ...). Each
// suite runs in a process of its own, all of them at once, so that the
// program takes about one timeout rather than one per suite. The processes
// are forked before any thread exists, so that the sanitizers and valgrind
// follow them; the program fails if any of them fails, and prints the output
// of each.
//
// With arguments the program is a plain test program instead (for
// --gtest_list_tests, or one suite by hand with its environment, such as
// TARSEL_TEST_BUS=unreachable for SetUpBoundOnAMuteSocket).
#include "harness/test_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct suite_process {
  const char* suite;
  const char* bus_mode;  // TARSEL_TEST_BUS of the process, or nullptr
};

constexpr suite_process suites[] = {
    {"SetUpBoundOnAMuteSocket", "unreachable"},
    {"SetUpBoundOnAFrozenBus", nullptr},
    {"ReplyBoundOnAFrozenBus", nullptr},
    {"ReplyBoundOfAnUnansweredCall", nullptr},
    {"NoSignalSubscription", nullptr},
    {"ProgramsConnectionThroughAStalledSetUpExitOnClose", nullptr},
    {"ProgramsConnectionThroughAStalledSetUpNoExitOnClose", nullptr},
    {"ProgramsConnectionNotBoundByTheLibrarysSetUp", nullptr},
    {"ConnectionReplacedAfterUnansweredCalls", nullptr},
};

// Far beyond what any suite needs, valgrind's pace included; a suite that
// still runs then is stopped and failed.
constexpr std::chrono::seconds give_up_after{600};

struct child {
  const char* suite;
  pid_t pid;
  int output;
  std::string text;
};

[[noreturn]] void run_suite(const suite_process& which, char* program) {
  std::string filter = std::string{"--gtest_filter="} + which.suite + ".*";
  if (which.bus_mode != nullptr) ::setenv("TARSEL_TEST_BUS", which.bus_mode, 1);
  char* arguments[] = {program, filter.data(), nullptr};
  std::exit(tarsel::test::run_all_tests(2, arguments));
}

child start(const suite_process& which, char* program) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::exit(1);
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    // A suite must not outlive a program that was stopped.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    run_suite(which, program);
  }
  ::close(fds[1]);
  return {which.suite, pid, fds[0], {}};
}

// Reads every child's output until all have closed it or time is up.
void collect_output(std::vector<child>& children) {
  const auto deadline = std::chrono::steady_clock::now() + give_up_after;
  for (;;) {
    std::vector<pollfd> open;
    std::vector<child*> readers;
    for (child& each : children) {
      if (each.output < 0) continue;
      open.push_back({each.output, POLLIN, 0});
      readers.push_back(&each);
    }
    if (open.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (::poll(open.data(), open.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].revents == 0) continue;
      child& each = *readers[i];
      char buffer[4096];
      const ssize_t count = ::read(each.output, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count > 0) {
        each.text.append(buffer, static_cast<std::size_t>(count));
      } else {
        ::close(each.output);
        each.output = -1;
      }
    }
  }
}

// The child's exit status as a line for the report; true when it passed.
bool finish(child& each) {
  if (each.output >= 0) {
    ::kill(each.pid, SIGKILL);
    ::close(each.output);
    each.text +=
        "\n(stopped: still running after " + std::to_string(give_up_after.count()) + " s)\n";
  }
  int status = 0;
  while (::waitpid(each.pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("==== %s (process %d) ====\n%s==== %s: %s ====\n\n", each.suite, each.pid,
              each.text.c_str(), each.suite, passed ? "passed" : "FAILED");
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return tarsel::test::run_all_tests(argc, argv);
  std::vector<child> children;
  for (const suite_process& which : suites) children.push_back(start(which, argv[0]));
  collect_output(children);
  bool passed = true;
  for (child& each : children) passed = finish(each) && passed;
  std::printf("%s\n", passed ? "every suite passed" : "a suite FAILED");
  return passed ? 0 : 1;
}
