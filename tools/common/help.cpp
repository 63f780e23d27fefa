// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/help.hpp"

#include <glib.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace tarselctl {
namespace {

// Prefers the type name over the option's own name. An optional positional of type LIGHT that
// takes several values becomes "[LIGHT...]".
std::string positional_word(const CLI::Option* positional) {
  std::string word = positional->get_type_name();
  if (word.empty()) word = positional->get_name();
  if (positional->get_expected_max() > 1) word += "...";
  return positional->get_required() ? word : "[" + word + "]";
}

std::vector<const CLI::App*> subcommands_of(const CLI::App* app) {
  std::vector<const CLI::App*> found;
  // The filter that accepts everything yields the declared subcommands; without a filter CLI11
  // returns only those parsed from the command line.
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
    found.push_back(sub);
  }
  return found;
}

bool has_subcommands(const CLI::App* app) {
  return !subcommands_of(app).empty();
}

}  // namespace

// Keyed by the App's address, so lookups must pass the same object. Naming it again replaces the
// placeholder.
void help_formatter::name_subcommand(const CLI::App* command, std::string placeholder) {
  placeholders_[command] = std::move(placeholder);
}

// Only the top level, which has no parent, shows [OPTIONS].
std::string help_formatter::words_of(const CLI::App* level) const {
  std::string words = level->get_name();
  if (!level->get_parent()) words += " [OPTIONS]";
  for (const CLI::Option* positional :
       level->get_options([](const CLI::Option* option) { return option->get_positional(); })) {
    // Two appends: GCC 12 optimising reports a false -Wrestrict for a literal
    // + a temporary string.
    words += ' ';
    words += positional_word(positional);
  }
  return words;
}

// Recurses up to the top level, so a parent's positionals stand before the subcommand's name, as
// they are typed.
std::string help_formatter::command_line_of(const CLI::App* level) const {
  const CLI::App* parent = level->get_parent();
  return (parent ? command_line_of(parent) + " " : std::string()) + words_of(level);
}

std::string help_formatter::placeholder_of(const CLI::App* command) const {
  auto named = placeholders_.find(command);
  return named == placeholders_.end() ? "COMMAND" : named->second;
}

// Takes the placeholder's first word in lower case: "SETTING VALUE" gives "setting". Without a
// space the whole placeholder is used.
std::string help_formatter::subcommand_word(const CLI::App* command) const {
  std::string word = placeholder_of(command);
  word = word.substr(0, word.find(' '));
  for (char& c : word) c = g_ascii_tolower(c);
  return word;
}

std::string help_formatter::make_usage(const CLI::App* app, std::string) const {
  std::string line = get_label("Usage") + ": " + command_line_of(app);
  if (has_subcommands(app)) line += " " + placeholder_of(app);
  return line + "\n";
}

// Shows the words from this level down only, as the parents already stand in the usage line.
std::string help_formatter::make_subcommand(const CLI::App* sub) const {
  std::string words = words_of(sub);
  if (has_subcommands(sub)) words += " " + placeholder_of(sub);
  std::ostringstream out;
  CLI::detail::format_help(out, words, sub->get_description(), column_width_);
  return out.str();
}

// Does nothing when the command uses another kind of formatter.
void name_subcommand(CLI::App& command, std::string placeholder) {
  auto formatter = std::dynamic_pointer_cast<help_formatter>(command.get_formatter());
  if (formatter) formatter->name_subcommand(&command, std::move(placeholder));
}

// The fallback matches what the default placeholder COMMAND gives.
std::string subcommand_word(const CLI::App& command) {
  auto formatter = std::dynamic_pointer_cast<help_formatter>(command.get_formatter());
  return formatter ? formatter->subcommand_word(&command) : "command";
}

// `width` includes the indent, which every line gets. With width 7 and an indent of two spaces,
// "aa bb cc" puts "aa bb" on the first line (4 + 1 + 2 = 7) and "cc" on the next. A word that is
// too long is not split, runs of white space collapse, and no newline ends the text.
std::string wrapped(const std::string& text, std::size_t width, const std::string& indent) {
  std::istringstream words{text};
  std::string lines;
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines += line + '\n';
      line.clear();
    }
    line += line.empty() ? indent + word : " " + word;
  }
  return lines + line;
}

// Searches direct subcommands only, by exact name; null when there is none.
const CLI::App* find_subcommand(const CLI::App& command, const std::string& name) {
  for (const CLI::App* sub : subcommands_of(&command)) {
    if (sub->get_name() == name) return sub;
  }
  return nullptr;
}

// The plural just adds an s, so the placeholder's first word must allow that: "unknown command
// 'x'; the commands are list, show".
std::string unknown_subcommand(const CLI::App& command, const std::string& word) {
  const std::string kind = subcommand_word(command);
  std::string names;
  for (const CLI::App* sub : subcommands_of(&command)) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  return "unknown " + kind + " '" + word + "'; the " + kind + "s are " + names;
}

}  // namespace tarselctl
