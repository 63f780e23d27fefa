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

// Where the program's standard output goes: collected, or a place that fails.
enum class standard_output { collected, full_device, closed };

// tarselctl with its system bus at bus_address.
run_outcome run_tool(const std::vector<std::string>& arguments, const std::string& bus_address,
                     standard_output output = standard_output::collected);

inline run_outcome run_without_bus(const std::vector<std::string>& arguments) {
  return run_tool(arguments, no_bus);
}

// Any program, with the same environment; for `tarsel-sim run -- ...`.
run_outcome run_program(const std::vector<std::string>& command);

std::string expected_file(const std::string& name);

std::string joined(const std::vector<std::string>& words);

}  // namespace tarselctl_test
