// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarselctl: the device's lights at the shell prompt.
#include "commands/command_line.hpp"
#include "common/help.hpp"
#include "common/log_routing.hpp"
#include "common/output.hpp"
#include "common/standard_streams.hpp"

#include "common/cli11.hpp"
#include "tarsel.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace tarselctl {
namespace {

constexpr const char* exit_status_help = R"(Exit status:
  0  success
  1  the service refused the request or failed
  2  bad usage or a bad value; nothing was changed
  3  the service or the bus could not be reached
  4  the result could not be written to standard output

--json and --verbose may stand before or after the command.
'tarselctl COMMAND --help' explains one command; 'man tarselctl' explains all.)";

struct global_options {
  bool json = false;
  bool verbose = false;
};

// The tool's version is the one it was built as; the library's is that of
// the library that runs, which may be newer.
std::string version_text() {
  return std::string("tarselctl ") + TARSELCTL_VERSION + "\nlibtarsel " +
         std::to_string(tarsel_get_major_version()) + "." +
         std::to_string(tarsel_get_minor_version()) + "." +
         std::to_string(tarsel_get_micro_version());
}

void add_global_options(CLI::App& app, global_options& options) {
  app.formatter(std::make_shared<help_formatter>());
  app.fallthrough();  // global options may also follow the command
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", version_text(), "Print the tool's and the library's version");
  app.add_flag("--json", options.json, "Print one JSON document on standard output");
  app.add_flag("-v,--verbose", options.verbose,
               "Show the library's diagnostic lines on standard error");
  app.footer(exit_status_help);
  app.get_formatter()->column_width(34);
}

// The innermost command the user named.
const CLI::App& innermost_command(const CLI::App& app) {
  const CLI::App* current = &app;
  for (auto chosen = current->get_subcommands(); !chosen.empty();
       chosen = current->get_subcommands()) {
    current = chosen.front();
  }
  return *current;
}

// The positionals of the commands above the innermost one, as given, so the
// hint can be pasted ("tarselctl set led0 intensity --help").
std::string positionals_given(const CLI::App& command) {
  std::string words;
  for (const CLI::Option* positional :
       command.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
    const bool given = positional->count() > 0;
    words += " " + (given ? positional->results().front() : positional->get_type_name());
  }
  return words;
}

std::string path_of(const CLI::App& command) {
  if (!command.get_parent()) return command.get_name();
  std::string path = path_of(*command.get_parent());
  if (command.get_parent()->get_parent()) path += positionals_given(*command.get_parent());
  return path + " " + command.get_name();
}

int report(const failure& error, bool as_json) {
  print_failure(error, as_json);
  return static_cast<int>(error.status());
}

int report_usage(const CLI::App& app, const std::string& message, bool as_json) {
  const int status = report(failure::bad_usage("bad usage", message), as_json);
  if (!as_json) std::cerr << "Try '" << path_of(innermost_command(app)) << " --help'.\n";
  return status;
}

bool asked_for_json(const CLI::App& app) {
  return app.get_option("--json")->count() > 0;
}

int run(CLI::App& app, const global_options& options, const action_slot& action) {
  set_verbose_log(options.verbose);
  if (!action) {
    const std::string word = subcommand_word(innermost_command(app));
    return report_usage(app, "a " + word + " is required", options.json);
  }
  try {
    print_result(action(), options.json);
  } catch (const failure& error) {
    return report(error, options.json);
  }
  return static_cast<int>(exit_status::success);
}

// A result that did not reach standard output is no success, even when the
// command itself was carried out.
int with_output_checked(int status) {
  std::string why;
  if (standard_output_written(why)) return status;
  std::cerr << "tarselctl: cannot write standard output: " << why << '\n';
  return status == static_cast<int>(exit_status::success)
             ? static_cast<int>(exit_status::output_failed)
             : status;
}

int main_of_tool(int argc, char** argv) {
  route_log_to_stderr();
  CLI::App app{"Controls the lights of the device.", "tarselctl"};
  global_options options;
  action_slot action;
  add_global_options(app, options);
  add_commands(app, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // --help, --version
      std::ostringstream text;
      const int status = app.exit(error, text);
      write_standard_output(text.str());
      return status;
    }
    return report_usage(app, error.what(), asked_for_json(app));
  }
  return run(app, options, action);
}

}  // namespace
}  // namespace tarselctl

int main(int argc, char** argv) {
  tarselctl::hold_standard_descriptors();
  return tarselctl::with_output_checked(tarselctl::main_of_tool(argc, argv));
}
