/*
 * Adds the required, checked LIGHT argument to a command; parsing writes into the caller's string,
 * which must outlive it.
 */
#include "commands/commands.hpp"
#include "common/values.hpp"

namespace tarselctl {

CLI::Option* add_light_argument(CLI::App& command, std::string& light) {
  return command.add_option("light", light, "The light, such as led0 (see 'tarselctl list')")
      ->required()
      ->check(light_id_value())
      ->type_name("LIGHT");
}

}  // namespace tarselctl
