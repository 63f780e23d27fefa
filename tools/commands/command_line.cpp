// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "commands/command_line.hpp"

#include "commands/commands.hpp"
#include "common/help.hpp"
#include "common/values.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

// Builds the tool's command tree on a CLI11 parser and turns the command line into one action to
// run later. Options write into a request object that the registering function shares with its
// callbacks, so the request outlives registration. When CLI11 has parsed a command, its callback
// only fills the action slot with a closure over that request; reading or changing a light happens
// when the caller runs the slot. The slot, the parser and the tables of settings are held by
// reference and must live until then.
constexpr const char* commands_group = "Commands";
constexpr const char* controller_group = "Settings of the controller service";
constexpr const char* logic_group = "Settings of the logic service";
constexpr const char* readable_group = "Settings";

constexpr const char* set_values_help = R"(Values:
  yes|no  yes, no, on, off, true, false, 1 or 0
  N       a whole number, such as 40 or -5
  X       a decimal number, such as 0.5)";

constexpr const char* get_values_help = R"(Values, one on a line (with --json one JSON value):
  N               a whole number; JSON a number
  yes|no          yes or no; JSON true or false
  LOWER to UPPER  a range such as 0 to 100, or none; JSON {"lower": 0, "upper": 100} or null
  N N ...         one intensity per LED, from LED 0 on; JSON an array of numbers
  text            the light's type, such as IR; JSON a string)";

constexpr const char* monitor_help =
    R"(Prints the state at the start (day or night, IR cut filter, card and power,
then each light and its settings), then one line for each event, each line
with an ISO 8601 time stamp: a setting's new value with the one before, a
light added or removed, the service gone or back. The library's watch reads
every setting watched once every SECONDS, and a light at once when the
service sends PropertiesChanged for it (tarsel-sim does for its D-Bus
properties, such as the manual intensity; the controller's methods send
none). --count ends monitor with status 0 after N events past the initial
state; --timeout with status 5 once SECONDS pass without one, from the start
or from the last one. SIGINT or SIGTERM end it with status 0 at once, also
while a read waits on a stalled bus. See 'man tarselctl' for the lines and
their JSON keys.)";

CLI::App* add_command(CLI::App& app, const char* name, const char* summary) {
  CLI::App* command = app.add_subcommand(name, summary);
  command->group(commands_group);
  return command;
}

// Text of a command's own above the tool's footer, which every command shows.
void add_footer(CLI::App& command, const std::string& text) {
  // CLI11 copies the parent's footer into a subcommand when it is created, so get_footer() yields
  // the tool's footer here. Subcommands added to this command after the call inherit the extended
  // text, those added before it do not.
  command.footer(text + "\n\n" + command.get_footer());
}

// The LIGHT argument, checked before anything is sent.
void add_light_argument(CLI::App& command, std::string& light) {
  // The option keeps a reference to `light` and writes to it during parsing, so callers pass a
  // string that lives in a shared_ptr which their callbacks hold as well.
  command.add_option("light", light, "The light, such as led0 (see 'tarselctl list')")
      ->required()
      ->check(light_id_value())
      ->type_name("LIGHT");
}

constexpr std::size_t help_width = 78;

// The backslashes are doubled for the C++ literal: the help shows \x09 for a tab and two
// backslashes for one backslash.
constexpr const char* terse_escapes =
    "separated by tabs. In a value a tab is written \\x09, a newline \\x0a, any "
    "other control character \\xNN and a backslash \\\\, so that a tab always "
    "separates values and a newline ends a line; printf '%b' turns them back.";

// The fields a command's --fields takes, which it shows without --fields,
// and what --terse prints.
std::string fields_help(const std::vector<std::string>& names, const std::string& members,
                        const std::string& defaults, const std::string& terse_lines) {
  // Builds three paragraphs: the indented names, the defaults and the --terse notes. Each is
  // wrapped on its own, so that the blank lines between them stay.
  return "Fields, for --fields (" + members + "):\n" +
         wrapped(join_names(names), help_width, "  ") + "\n\n" + wrapped(defaults, help_width) +
         "\n\n" +
         wrapped("--terse prints " + terse_lines +
                     ", no header: the values as the table has them, " + terse_escapes,
                 help_width);
}

// --fields and --terse; --terse is for scripts that read text, --json for
// those that read JSON: both at once is a mistake.
void add_field_options(CLI::App& command, const std::shared_ptr<field_request>& asked,
                       const std::vector<std::string>& names, action_slot& action,
                       const action_slot& command_action) {
  // CLI11 runs the check before this function, so parse_field_list sees only a list that
  // field_list_value has accepted. Without --fields the function is not run and `names` stays
  // empty, which list_lights takes as no choice made.
  command
      .add_option_function<std::string>(
          "--fields", [asked](const std::string& list) { asked->names = parse_field_list(list); },
          "Only these fields, in this order (names as in --json)")
      ->check(field_list_value(names))
      ->type_name("NAMES");
  command.add_flag("--terse", asked->terse, "Values only, separated by tabs, without a header");
  // --json belongs to the tool, not to the command, so it is looked up on the parent; this works
  // only for commands added directly to the tool's parser.
  const CLI::Option* json_flag = command.get_parent()->get_option("--json");
  // Two steps: the outer lambda runs at the end of parsing and only stores the inner one. The
  // clash of --terse with --json is thus found when the action runs, before `command_action` does
  // any work, and is thrown as a failure of the tool and not as a CLI11 parse error.
  command.callback([&action, asked, json_flag, command_action] {
    action = [asked, json_flag, command_action] {
      if (asked->terse && json_flag->count() > 0) {
        throw failure::bad_usage(usage_label, "--terse and --json exclude each other");
      }
      return command_action();
    };
  });
}

void add_list_command(CLI::App& app, action_slot& action) {
  CLI::App* command = add_command(app, "list", "List the lights with their state");
  auto asked = std::make_shared<field_request>();
  // The same request is filled by the options and read by the action; the shared_ptr in both
  // closures keeps it alive after this function returns.
  add_field_options(*command, asked, list_field_names(), action,
                    [asked] { return list_lights(*asked); });
  add_footer(*command,
             fields_help(list_field_names(), "the members of each light in --json",
                         "Without --fields the table and --terse show every field but problem, and "
                         "problem too when a light could not be read; --json has them all.",
                         "one line per light"));
}

void add_status_command(CLI::App& app, action_slot& action) {
  CLI::App* command = add_command(
      app, "status", "Show the device: IR cut filter, day or night, number of lights, features");
  // There are no arguments to carry, so the function itself goes into the slot.
  command->callback([&action] { action = show_status; });
}

void add_show_command(CLI::App& app, action_slot& action) {
  CLI::App* command = add_command(app, "show", "Show every readable setting of one light");
  auto light = std::make_shared<std::string>();
  add_light_argument(*command, *light);
  auto asked = std::make_shared<field_request>();
  // The closure holds `light` too: it is the only owner of the string the LIGHT option writes to
  // once this function has returned.
  add_field_options(*command, asked, show_field_names(), action,
                    [light, asked] { return show_light(*light, *asked); });
  add_footer(*command, fields_help(show_field_names(), "the members of --json",
                                   "Without --fields every field is shown.", "one line"));
}

void add_get_command(CLI::App& app, action_slot& action) {
  CLI::App* command = add_command(app, "get", "Print one setting of a light");
  auto light = std::make_shared<std::string>();
  add_light_argument(*command, *light);
  name_subcommand(*command, "SETTING");
  // Set before the loop, so that each setting's subcommand inherits the list of value forms and
  // shows it in its own --help.
  add_footer(*command, get_values_help);
  for (const readable_setting& chosen : readable_settings()) {
    CLI::App* sub = command->add_subcommand(
        chosen.name, std::string(chosen.label) + ": " + value_form(chosen.kind));
    sub->group(readable_group);
    // `chosen` refers to an element of the table behind the span, not to a copy, so the capture by
    // reference outlasts the loop as long as that table does.
    sub->callback([&action, light, &chosen] {
      action = [light, &chosen] { return get_setting(*light, chosen); };
    });
  }
}

void add_int_setting(CLI::App& command, const std::shared_ptr<setting_request>& asked,
                     const setting& chosen, const char* group, action_slot& action) {
  CLI::App* sub = command.add_subcommand(chosen.name, chosen.summary);
  sub->group(group);
  // A flag and a number have fields of their own in the request. Only the one for this kind is
  // written, the other keeps its default, and `chosen` goes along with the request so that
  // send_int_setting can tell the kind.
  if (chosen.kind == value_kind::flag) {
    sub->add_option("value", asked->flag, "yes or no")
        ->required()
        ->check(flag_value())
        ->type_name("yes|no");
  } else {
    sub->add_option("value", asked->number, "A whole number")
        ->required()
        ->check(int_value())
        ->type_name("N");
  }
  sub->callback([&action, asked, &chosen] {
    action = [asked, &chosen] { return send_int_setting(*asked, chosen); };
  });
}

// Registered apart from the tables because its value is a double, while the setters in a `setting`
// take an int.
void add_power_setting(CLI::App& command, const std::shared_ptr<setting_request>& asked,
                       action_slot& action) {
  CLI::App* sub =
      command.add_subcommand("power-intensity", "Power intensity, a decimal number such as 0.5");
  sub->group(controller_group);
  sub->add_option("value", asked->real, "A decimal number")
      ->required()
      ->check(real_value())
      ->type_name("X");
  sub->callback([&action, asked] { action = [asked] { return send_power_intensity(*asked); }; });
}

void add_set_command(CLI::App& app, action_slot& action) {
  CLI::App* command = add_command(app, "set", "Change one setting of a light");
  // One request serves every setting: for "set led0 power-intensity 0.5" the LIGHT argument of set
  // stores led0 in `light`, and the subcommand stores 0.5 in `real`.
  auto asked = std::make_shared<setting_request>();
  add_light_argument(*command, asked->light);
  name_subcommand(*command, "SETTING VALUE");
  // As in get, the footer comes before the subcommands, which copy it when they are created.
  add_footer(*command, set_values_help);
  for (const setting& chosen : controller_settings()) {
    add_int_setting(*command, asked, chosen, controller_group, action);
  }
  // Added between the two tables so that it comes last among the controller's settings, whose
  // group it shares.
  add_power_setting(*command, asked, action);
  for (const setting& chosen : logic_settings()) {
    add_int_setting(*command, asked, chosen, logic_group, action);
  }
}

CLI::App* add_led_leaf(CLI::App& command, const char* name, const char* summary,
                       const std::shared_ptr<led_request>& asked) {
  CLI::App* leaf = command.add_subcommand(name, summary);
  // The flag is registered on each leaf, so it is written after the leaf's name, as in "led led0
  // get --automatic".
  leaf->add_flag("--automatic", asked->automatic,
                 "Use the automatic intensities instead of the manual ones");
  return leaf;
}

void add_led_get(CLI::App& command, const std::shared_ptr<led_request>& asked,
                 action_slot& action) {
  CLI::App* leaf =
      add_led_leaf(command, "get", "Show the intensity of every LED, or of one", asked);
  // Not required: left out, the optional stays empty and get_leds reads every LED. Whether the
  // light has the LED asked for is checked later, in check_index, when the action runs.
  leaf->add_option("index", asked->index, "Only this LED (counted from 0)")
      ->check(int_value())
      ->type_name("INDEX");
  leaf->callback([&action, asked] { action = [asked] { return get_leds(*asked); }; });
}

void add_led_set(CLI::App& command, const std::shared_ptr<led_request>& asked,
                 action_slot& action) {
  CLI::App* leaf = add_led_leaf(command, "set", "Set the intensity of one LED", asked);
  // Positionals are filled in the order they are added: "set 3 50" gives index 3 and intensity 50,
  // so swapping the two options would swap their meaning.
  leaf->add_option("index", asked->index, "The LED (counted from 0)")
      ->required()
      ->check(int_value())
      ->type_name("INDEX");
  leaf->add_option("intensity", asked->intensity, "Its new intensity")
      ->required()
      ->check(int_value())
      ->type_name("VALUE");
  leaf->callback([&action, asked] { action = [asked] { return set_led(*asked); }; });
}

void add_led_set_all(CLI::App& command, const std::shared_ptr<led_request>& asked,
                     action_slot& action) {
  CLI::App* leaf =
      add_led_leaf(command, "set-all", "Set the intensities of all LEDs, from LED 0 on", asked);
  // The target is a vector, so the option takes several words: "10,20 30" arrives as the strings
  // "10,20" and "30", each checked by itself. The number of intensities is compared with the
  // light's LEDs only in set_all_leds.
  leaf->add_option("intensities", asked->intensity_lists,
                   "One intensity per LED, separated by commas or blanks")
      ->required()
      ->check(int_list_value())
      ->type_name("VALUES");
  leaf->callback([&action, asked] { action = [asked] { return set_all_leds(*asked); }; });
}

void add_led_command(CLI::App& app, action_slot& action) {
  CLI::App* command =
      add_command(app, "led", "Show or set the intensities of single LEDs of a light");
  auto asked = std::make_shared<led_request>();
  add_light_argument(*command, asked->light);
  add_led_get(*command, asked, action);
  add_led_set(*command, asked, action);
  add_led_set_all(*command, asked, action);
}

void add_monitor_command(CLI::App& app, action_slot& action) {
  CLI::App* command =
      add_command(app, "monitor", "Print the changes of the lights as they happen, until stopped");
  auto asked = std::make_shared<monitor_request>();
  // Takes any number of lights; with none the vector stays empty, which stands for every light.
  command->add_option("light", asked->lights, "Only these lights (default: every light)")
      ->check(light_id_value())
      ->type_name("LIGHT");
  // The interval, count and timeout are optionals, so that one not given stays distinct from any
  // value. Dividing by 1000.0 keeps fractions of a second in the help: 1500 ms would give 1.5,
  // where an integer division would give 1.
  command
      ->add_option("--interval", asked->interval,
                   "Seconds between rounds of reads (default " +
                       seconds_text(TARSEL_WATCH_DEFAULT_INTERVAL_MS / 1000.0) + ")")
      ->check(interval_value())
      ->type_name("SECONDS");
  command->add_option("--count", asked->count, "End after N events past the initial state")
      ->check(count_value())
      ->type_name("N");
  command->add_option("--timeout", asked->timeout, "End with status 5 after SECONDS without one")
      ->check(timeout_value())
      ->type_name("SECONDS");
  add_footer(*command, monitor_help);
  const CLI::Option* json_flag = app.get_option("--json");
  command->callback([&action, asked, json_flag] {
    action = [asked, json_flag] {
      // Copied into the request when the action runs, because monitor_lights writes its output
      // itself, line by line, and has to know the format beforehand.
      asked->json = json_flag->count() > 0;
      return monitor_lights(*asked);
    };
  });
}

// help [COMMAND...]: the help of the command the words name, as --help shows it.
result help_of(const CLI::App& app, const std::vector<std::string>& words) {
  // Walks down the tree one word at a time: "help set power-intensity" goes from the tool to set
  // and on to power-intensity. Without words the loop is skipped and the tool's own help results;
  // an unknown word ends in a usage failure that names the level reached.
  const CLI::App* command = &app;
  for (const std::string& word : words) {
    const CLI::App* sub = find_subcommand(*command, word);
    if (!sub) throw failure::bad_usage(usage_label, unknown_subcommand(*command, word));
    command = sub;
  }
  // Through the formatter: App::help() of a command gives the help of the
  // subcommand the command line chose, here "help" itself.
  std::string text =
      command->get_formatter()->make_help(command, command->get_name(), CLI::AppFormatMode::Normal);
  // The members of a braced list are evaluated from left to right, so the JSON copy is made before
  // the text is moved away. The order must stay.
  return {json(text), std::move(text)};
}

void add_help_command(CLI::App& app, action_slot& action) {
  CLI::App* command =
      add_command(app, "help", "Explain the tool, or one command (as COMMAND --help does)");
  auto words = std::make_shared<std::vector<std::string>>();
  // The words have no check of their own, since which are valid depends on the words before them;
  // help_of decides.
  command->add_option("command", *words, "The command, and its setting or subcommand")
      ->type_name("COMMAND");
  command->callback(
      [&action, &app, words] { action = [&app, words] { return help_of(app, *words); }; });
}

}  // namespace

// The parser needs its --json flag and its footer before this call: get_option throws when the
// flag is missing, and a footer set later would not reach the commands. The calls also fix the
// order in which the help lists the commands.
void add_commands(CLI::App& app, action_slot& action) {
  add_list_command(app, action);
  add_status_command(app, action);
  add_show_command(app, action);
  add_get_command(app, action);
  add_set_command(app, action);
  add_led_command(app, action);
  add_monitor_command(app, action);
  add_help_command(app, action);
}

}  // namespace tarselctl
