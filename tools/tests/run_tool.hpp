// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs tarselctl as a child process on a given bus, or on none, and collects
// what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace tarselctl_test {

struct run_outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// An address where no bus listens: never the host's buses.
inline constexpr const char* no_bus = "unix:path=/nonexistent";

// Where the program's standard output goes: collected, or a place that fails
// (a full device, a closed descriptor, a pipe whose reader has gone).
enum class standard_output { collected, full_device, closed, closed_pipe };

// tarselctl with its system bus at bus_address.
run_outcome run_tool(const std::vector<std::string>& arguments, const std::string& bus_address,
                     standard_output output = standard_output::collected);

inline run_outcome run_without_bus(const std::vector<std::string>& arguments) {
  return run_tool(arguments, no_bus);
}

// Any program, with the same environment; for `tarsel-sim run -- ...`.
run_outcome run_program(const std::vector<std::string>& command);

// A program running on its own, its standard output readable line by line;
// ended with SIGKILL if it still runs when the object goes.
class running_program {
 public:
  running_program(const std::vector<std::string>& command, const std::string& bus_address);
  ~running_program();
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  // The next line of its standard output without its line end; false when
  // none came within timeout_ms or the output ended.
  bool next_line(std::string& line, int timeout_ms);
  void send(int signal_number) const;
  // Closes the reading end of its standard output, as `| head` does.
  void close_output();
  // Its exit status (-1 for a signal); false if it still runs after timeout_ms.
  bool wait_exit(int& status, int timeout_ms);

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

// tarselctl running on its own.
std::vector<std::string> tool_command(const std::vector<std::string>& arguments);

std::string expected_file(const std::string& name);

std::string joined(const std::vector<std::string>& words);

}  // namespace tarselctl_test
