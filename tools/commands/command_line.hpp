// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of every command: its arguments, their checks and help,
// and the action it selects. The one part of the commands that needs CLI11,
// whose header costs seconds of compile time in every file that includes it.
#pragma once

#include "common/output.hpp"

#include "common/cli11.hpp"

#include <functional>

namespace tarselctl {

using action_slot = std::function<result()>;

// Registers the commands on the tool's parser; when the command line selects
// one, its callback stores what to run in `action`.
void add_commands(CLI::App& app, action_slot& action);

}  // namespace tarselctl
