// led LIGHT get|set|set-all: the intensities of single LEDs of a light, manual
// ones unless --automatic is given.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

struct request {
  std::string light;
  bool automatic = false;
  std::optional<int> index;
  int intensity = 0;
  std::vector<std::string> intensity_lists;

  TarselIntensityType type() const {
    return automatic ? TARSEL_INTENSITY_AUTOMATIC : TARSEL_INTENSITY_MANUAL;
  }
  const char* type_name() const { return automatic ? "automatic" : "manual"; }
};

json document_of(const request& asked) {
  return {{"light", asked.light}, {"type", asked.type_name()}};
}

result table_of(const request& asked, int first_index, const std::vector<int>& values) {
  std::vector<row> rows = {{"LED", asked.automatic ? "AUTOMATIC INTENSITY" : "MANUAL INTENSITY"}};
  for (size_t i = 0; i < values.size(); ++i) {
    rows.push_back({std::to_string(first_index + static_cast<int>(i)), std::to_string(values[i])});
  }
  return {document_of(asked), format_table(rows)};
}

// The controller refuses an LED it does not have as an unknown light; the
// index is checked against the light's count first, so the user learns which
// LEDs there are and nothing is sent for a wrong one.
void check_index(const request& asked, int index, const std::string& what_failed) {
  int count = 0;
  call_library(what_failed, [&](GError** error) {
    return ts_get_number_of_leds(asked.light.c_str(), &count, error);
  });
  if (index >= 0 && index < count) return;
  std::string message =
      asked.light + " has no LED" + (count > 0 ? " " + std::to_string(index) : "s");
  if (count > 0) {
    message +=
        "; its " + std::to_string(count) + " LEDs are numbered 0 to " + std::to_string(count - 1);
  }
  throw failure::bad_usage(what_failed, message);
}

result get_one(const request& asked, int index) {
  const std::string what_failed = "reading LED " + std::to_string(index) + " of " + asked.light;
  check_index(asked, index, what_failed);
  int value = 0;
  call_library(what_failed, [&](GError** error) {
    return ts_get_individual_led_intensity(asked.light.c_str(), index, &value, asked.type(), error);
  });
  result outcome = table_of(asked, index, {value});
  outcome.document["index"] = index;
  outcome.document["intensity"] = value;
  return outcome;
}

result get_all(const request& asked) {
  int* raw = nullptr;
  int count = 0;
  call_library("reading the LEDs of " + asked.light, [&](GError** error) {
    return ts_get_individual_led_intensities(asked.light.c_str(), &raw, &count, asked.type(),
                                             error);
  });
  int_array_ptr array{raw};
  std::vector<int> values(array.get(), array.get() + count);
  result outcome = table_of(asked, 0, values);
  outcome.document["intensities"] = values;
  return outcome;
}

result set_one(const request& asked) {
  const int index = asked.index.value_or(0);
  const std::string what_failed = "setting LED " + std::to_string(index) + " of " + asked.light;
  check_index(asked, index, what_failed);
  call_library(what_failed, [&](GError** error) {
    return ts_set_individual_led_intensity(asked.light.c_str(), index, asked.intensity,
                                           asked.type(), error);
  });
  json document = document_of(asked);
  document["index"] = index;
  document["intensity"] = asked.intensity;
  return {document, asked.light + ": LED " + std::to_string(index) + " " + asked.type_name() +
                        " intensity set to " + std::to_string(asked.intensity) + "\n"};
}

result set_all(const request& asked) {
  const std::vector<int> values = parse_int_list(asked.intensity_lists);
  call_library("setting the LEDs of " + asked.light, [&](GError** error) {
    return ts_set_individual_led_intensities(asked.light.c_str(), values.data(),
                                             static_cast<int>(values.size()), asked.type(), error);
  });
  json document = document_of(asked);
  document["intensities"] = values;
  return {document, asked.light + ": " + asked.type_name() + " intensities of " +
                        std::to_string(values.size()) + " LEDs set to " + join_numbers(values) +
                        "\n"};
}

CLI::App* add_leaf(CLI::App& command, const char* name, const char* summary,
                   const std::shared_ptr<request>& asked) {
  CLI::App* leaf = command.add_subcommand(name, summary);
  leaf->add_flag("--automatic", asked->automatic,
                 "Use the automatic intensities instead of the manual ones");
  return leaf;
}

void add_get(CLI::App& command, const std::shared_ptr<request>& asked, action_slot& action) {
  CLI::App* leaf = add_leaf(command, "get", "Show the intensity of every LED, or of one", asked);
  leaf->add_option("index", asked->index, "Only this LED (counted from 0)")
      ->check(int_value())
      ->type_name("INDEX");
  leaf->callback([&action, asked] {
    action = [asked] { return asked->index ? get_one(*asked, *asked->index) : get_all(*asked); };
  });
}

void add_set(CLI::App& command, const std::shared_ptr<request>& asked, action_slot& action) {
  CLI::App* leaf = add_leaf(command, "set", "Set the intensity of one LED", asked);
  leaf->add_option("index", asked->index, "The LED (counted from 0)")
      ->required()
      ->check(int_value())
      ->type_name("INDEX");
  leaf->add_option("intensity", asked->intensity, "Its new intensity")
      ->required()
      ->check(int_value())
      ->type_name("VALUE");
  leaf->callback([&action, asked] { action = [asked] { return set_one(*asked); }; });
}

void add_set_all(CLI::App& command, const std::shared_ptr<request>& asked, action_slot& action) {
  CLI::App* leaf =
      add_leaf(command, "set-all", "Set the intensities of all LEDs, from LED 0 on", asked);
  leaf->add_option("intensities", asked->intensity_lists,
                   "One intensity per LED, separated by commas or blanks")
      ->required()
      ->check(int_list_value())
      ->type_name("VALUES");
  leaf->callback([&action, asked] { action = [asked] { return set_all(*asked); }; });
}

}  // namespace

void add_led_command(CLI::App& app, action_slot& action) {
  CLI::App* command =
      app.add_subcommand("led", "Show or set the intensities of single LEDs of a light");
  command->group(commands_group);
  auto asked = std::make_shared<request>();
  add_light_argument(*command, asked->light);
  add_get(*command, asked, action);
  add_set(*command, asked, action);
  add_set_all(*command, asked, action);
}

}  // namespace tarselctl
