// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The commands that drive a running simulator through its control interface
// (day, night, card, power, fail-next, calls, reset), for scripts and tests
// that should not need raw D-Bus calls. They find it on the system bus, which
// inside `tarsel-sim run` is the private bus COMMAND was given.
#pragma once

#include <string>
#include <string_view>

namespace tarsel::sim {

bool is_control_command(std::string_view word);

// argv[0] is the command's word; returns the exit status.
int run_control_command(int argc, char** argv);

// The usage lines ("  tarsel-sim day | night\n"...) and what each does, for
// the program's usage.
std::string control_usage_lines();
std::string control_summaries();

}  // namespace tarsel::sim
