// set LIGHT SETTING VALUE: changes one setting of a light. Most settings go to
// the controller service; the policy settings go to the logic service.
#include "commands/commands.hpp"
#include "common/help.hpp"
#include "common/values.hpp"

#include <array>
#include <memory>
#include <sstream>
#include <string>

namespace tarselctl {
namespace {

// Flags travel as gboolean, which is an int, so one setter type serves both.
using int_setter = int (*)(const char*, int, GError**);

enum class value_kind { number, flag };

struct setting {
  const char* name;
  const char* summary;
  value_kind kind;
  int_setter send;
};

constexpr const char* controller_group = "Settings of the controller service";
constexpr const char* logic_group = "Settings of the logic service";

constexpr std::array<setting, 6> controller_settings = {{
    {"intensity", "Intensity of the whole light", value_kind::number, ts_set_intensity},
    {"enabled", "Enable or disable the light", value_kind::flag, ts_set_enabled},
    {"manual-on", "Switch the light on or off by hand", value_kind::flag, ts_set_manual_on},
    {"automatic-intensity", "Let the device choose the intensity", value_kind::flag,
     ts_set_automatic_intensity},
    {"day-night-sync-enabled", "Allow the light to follow day and night", value_kind::flag,
     ts_set_enable_sync_day_night},
    {"angle", "Angle of illumination", value_kind::number, ts_change_angle_of_illumination},
}};

constexpr std::array<setting, 5> logic_settings = {{
    {"active", "Activate or deactivate the light", value_kind::flag, ts_activate_light},
    {"manual-intensity", "Intensity used while the intensity is not automatic", value_kind::number,
     ts_set_manual_intensity},
    {"automatic-angle", "Let the device choose the angle of illumination", value_kind::flag,
     ts_set_automatic_angle_of_illumination},
    {"manual-angle", "Angle used while the angle is not automatic", value_kind::number,
     ts_set_manual_angle_of_illumination},
    {"day-night-sync", "Tie the light to day and night", value_kind::flag, ts_set_sync_day_night},
}};

// What the command line filled in.
struct request {
  std::string light;
  int number = 0;
  bool flag = false;
  double real = 0;
};

result confirm(const request& asked, const char* name, const json& value, const std::string& text) {
  result outcome;
  outcome.document = {{"light", asked.light}, {"setting", name}, {"value", value}};
  outcome.text = asked.light + ": " + name + " set to " + text + "\n";
  return outcome;
}

std::string failing(const request& asked, const char* name) {
  return "setting " + std::string(name) + " of " + asked.light;
}

result send_int_setting(const request& asked, const setting& chosen) {
  const bool is_flag = chosen.kind == value_kind::flag;
  const int value = is_flag ? asked.flag : asked.number;
  call_library(failing(asked, chosen.name),
               [&](GError** error) { return chosen.send(asked.light.c_str(), value, error); });
  if (is_flag) return confirm(asked, chosen.name, asked.flag, yes_no(asked.flag));
  return confirm(asked, chosen.name, asked.number, std::to_string(asked.number));
}

result send_power_intensity(const request& asked) {
  constexpr const char* name = "power-intensity";
  call_library(failing(asked, name), [&](GError** error) {
    return ts_set_power_intensity(asked.light.c_str(), asked.real, error);
  });
  std::ostringstream text;
  text << asked.real;
  return confirm(asked, name, asked.real, text.str());
}

void add_int_setting(CLI::App& command, const std::shared_ptr<request>& asked,
                     const setting& chosen, const char* group, action_slot& action) {
  CLI::App* sub = command.add_subcommand(chosen.name, chosen.summary);
  sub->group(group);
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

void add_power_setting(CLI::App& command, const std::shared_ptr<request>& asked,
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

}  // namespace

void add_set_command(CLI::App& app, action_slot& action) {
  CLI::App* command = app.add_subcommand("set", "Change one setting of a light");
  command->group(commands_group);
  auto asked = std::make_shared<request>();
  add_light_argument(*command, asked->light);
  name_subcommand(*command, "SETTING VALUE");
  for (const setting& chosen : controller_settings) {
    add_int_setting(*command, asked, chosen, controller_group, action);
  }
  add_power_setting(*command, asked, action);
  for (const setting& chosen : logic_settings) {
    add_int_setting(*command, asked, chosen, logic_group, action);
  }
}

}  // namespace tarselctl
