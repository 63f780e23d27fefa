// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Help text that shows a command's whole command line, with the arguments of
// the commands it sits under ("tarselctl [OPTIONS] set LIGHT intensity N").
#pragma once

#include "common/cli11.hpp"

#include <cstddef>
#include <map>
#include <string>

namespace tarselctl {

class help_formatter : public CLI::Formatter {
 public:
  // What stands for the subcommand in the usage line of `command`; "COMMAND"
  // unless set here.
  void name_subcommand(const CLI::App* command, std::string placeholder);

  // The placeholder's first word in lower case, for "a setting is required".
  std::string subcommand_word(const CLI::App* command) const;

  std::string make_usage(const CLI::App* app, std::string name) const override;

  // A command in its parent's list shows what follows it: "intensity N".
  std::string make_subcommand(const CLI::App* sub) const override;

 private:
  std::string words_of(const CLI::App* level) const;
  std::string command_line_of(const CLI::App* level) const;
  std::string placeholder_of(const CLI::App* command) const;

  std::map<const CLI::App*, std::string> placeholders_;
};

// The same, through the formatter that `command` uses, if it is ours.
void name_subcommand(CLI::App& command, std::string placeholder);
std::string subcommand_word(const CLI::App& command);

// The words of `text` filled into lines of at most `width` characters, each
// line starting with `indent`.
std::string wrapped(const std::string& text, std::size_t width, const std::string& indent = "");

// The subcommand of `command` called `name`, or nullptr.
const CLI::App* find_subcommand(const CLI::App& command, const std::string& name);

// "unknown setting 'x'; the settings are intensity, enabled, ..."
std::string unknown_subcommand(const CLI::App& command, const std::string& word);

}  // namespace tarselctl
