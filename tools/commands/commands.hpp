// The commands of tarselctl. Each add_* function registers one command (with
// its subcommands) on the tool's parser; when the command line selects it,
// its callback stores what to run in the action slot.
#pragma once

#include "common/output.hpp"

#include "common/cli11.hpp"

#include <functional>
#include <string>

namespace tarselctl {

using action_slot = std::function<result()>;

inline constexpr const char* commands_group = "Commands";

void add_list_command(CLI::App& app, action_slot& action);
void add_status_command(CLI::App& app, action_slot& action);
void add_show_command(CLI::App& app, action_slot& action);
void add_set_command(CLI::App& app, action_slot& action);
void add_led_command(CLI::App& app, action_slot& action);

// Shared by the commands: the LIGHT argument, checked before anything is sent.
CLI::Option* add_light_argument(CLI::App& command, std::string& light);

}  // namespace tarselctl
