// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarsel-sim as a child process of a test, with the signals at their
// defaults and its output collected.
#pragma once

#include "handles.hpp"

#include <string>
#include <vector>

namespace tarsel::sim {

struct finished_run {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct sim_start {
  std::string tmpdir;       // TMPDIR, unless empty
  std::string bus_address;  // DBUS_SYSTEM_BUS_ADDRESS, unless empty
  bool input_pipe = false;  // its standard input a pipe from the test
};

subprocess_ptr start_sim(const std::vector<std::string>& arguments, GError** error,
                         const sim_start& how = {});

int status_of(GSubprocess* process);

// Started and waited for; a start that fails fails the test.
finished_run run_sim(const std::vector<std::string>& arguments, const sim_start& how = {});

}  // namespace tarsel::sim
