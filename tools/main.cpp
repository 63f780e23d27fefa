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

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

constexpr const char* exit_status_help = R"(Exit status:
  0  success
  1  the service refused the request or failed
  2  bad usage or a bad value; nothing was changed
  3  the service or the bus could not be reached
  4  the result could not be written to standard output (without a message
     when the reader of a pipe has closed it, as `| head` does)
  5  monitor --timeout: nothing changed within the time given

--json and --verbose may stand before or after the command, not after '--'.
'tarselctl help COMMAND' explains one command; 'man tarselctl' explains all.)";

struct global_options {
  bool json = false;
  bool verbose = false;
  bool version = false;
};

// The tool's version is the one it was built as; the library's is that of
// the library that runs, which may be newer.
result version_result() {
  const std::string library = std::to_string(tarsel_get_major_version()) + "." +
                              std::to_string(tarsel_get_minor_version()) + "." +
                              std::to_string(tarsel_get_micro_version());
  return {{{"tarselctl", TARSELCTL_VERSION}, {"libtarsel", library}},
          std::string("tarselctl ") + TARSELCTL_VERSION + "\nlibtarsel " + library + "\n"};
}

void add_global_options(CLI::App& app, global_options& options) {
  app.formatter(std::make_shared<help_formatter>());
  app.fallthrough();  // global options may also follow the command
  app.require_subcommand(0, 1);
  app.set_version_flag("");
  app.add_flag("--version", options.version, "Print the tool's and the library's version");
  app.add_flag("--json", options.json,
               "Print JSON on standard output: one document (monitor: one object a line)");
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

int report_usage(const CLI::App& app, const failure& error, bool as_json) {
  const int status = report(error, as_json);
  if (!as_json) std::cerr << "Try '" << path_of(innermost_command(app)) << " --help'.\n";
  return status;
}

int report_usage(const CLI::App& app, const std::string& message, bool as_json) {
  return report_usage(app, failure::bad_usage(usage_label, message), as_json);
}

// A word the innermost command does not know, where it expected one of its
// own commands or settings, is named with the ones there are.
std::string usage_message(const CLI::App& app, const CLI::ParseError& error,
                          const std::vector<std::string>& words) {
  const CLI::App& command = innermost_command(app);
  const auto* extras = dynamic_cast<const CLI::ExtrasError*>(&error);
  const bool wants_subcommand =
      !command.get_subcommands([](const CLI::App*) { return true; }).empty();
  if (!extras || !wants_subcommand) return error.what();
  // With fallthrough, words that no command took may rest with any of them.
  std::vector<std::string> left = app.remaining(true);
  for (const std::string& word : command.remaining()) left.push_back(word);
  for (const std::string& word : words) {
    if (std::find(left.begin(), left.end(), word) != left.end()) {
      return unknown_subcommand(command, word);
    }
  }
  return error.what();
}

bool asked_for_json(const CLI::App& app) {
  return app.get_option("--json")->count() > 0;
}

bool is_flag(const CLI::Option* option) {
  return option->get_expected_max() == 0;
}

// Flag names of the command and the commands below it.
void collect_flags(const CLI::App& command, std::vector<std::string>& names) {
  for (const CLI::Option* option : command.get_options(is_flag)) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    collect_flags(*sub, names);
  }
}

// What CLI11 would take but the tool does not: a value given to a flag
// ("--json=1", which CLI11 reads as true or false), and an option after "--",
// which CLI11 still takes as the option for a command without arguments.
std::string refused_words(const CLI::App& app, const std::vector<std::string>& words) {
  std::vector<std::string> flags;
  collect_flags(app, flags);
  bool after_separator = false;
  for (const std::string& word : words) {
    if (after_separator) {
      const bool is_number = word.size() > 1 && g_ascii_isdigit(word[1]);
      if (word.size() > 1 && word[0] == '-' && !is_number) {
        return "'" + word + "' after '--' is no option; options go before '--'";
      }
      continue;
    }
    if (word == "--") {
      after_separator = true;
      continue;
    }
    const std::string name = word.substr(0, word.find('='));
    if (name != word && std::find(flags.begin(), flags.end(), name) != flags.end()) {
      return name + " takes no value: '" + word + "'";
    }
  }
  return {};
}

// --json as the words before "--" have it, for a refusal before parsing.
bool json_before_separator(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--json") return true;
  }
  return false;
}

int run(CLI::App& app, const global_options& options, const action_slot& action) {
  set_verbose_log(options.verbose);
  if (options.version) {
    print_result(version_result(), options.json);
    return static_cast<int>(exit_status::success);
  }
  if (!action) {
    const std::string word = subcommand_word(innermost_command(app));
    return report_usage(app, "a " + word + " is required", options.json);
  }
  try {
    const result outcome = action();
    print_result(outcome, options.json);
    return static_cast<int>(outcome.status);
  } catch (const failure& error) {
    if (error.what_failed() == usage_label) return report_usage(app, error, options.json);
    return report(error, options.json);
  }
}

// A result that did not reach standard output is no success, even when the
// command itself was carried out.
int with_output_checked(int status) {
  std::string why;
  if (standard_output_written(why)) return status;
  if (!standard_output_reader_gone())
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
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (std::string refusal = refused_words(app, words); !refusal.empty()) {
    return report_usage(app, refusal, json_before_separator(words));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // --help
      std::ostringstream text;
      const int status = app.exit(error, text);
      write_standard_output(text.str());
      return status;
    }
    return report_usage(app, usage_message(app, error, words), asked_for_json(app));
  }
  return run(app, options, action);
}

}  // namespace
}  // namespace tarselctl

int main(int argc, char** argv) {
  tarselctl::hold_standard_descriptors();
  // A closed pipe is a failed write, reported as such, not a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  return tarselctl::with_output_checked(tarselctl::main_of_tool(argc, argv));
}
