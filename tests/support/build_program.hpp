// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How the tests start programs of the build (tarsel-sim, tarselctl, probes).
// In a cross build the kernel cannot execute them and nothing is registered
// with it to do so: CTest hands the emulator that runs the tests over in
// TARSEL_TEST_EMULATOR, and they are started through it as well.
#pragma once

#include "common/glib_handles.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace tarsel::test {

// The words that run `program` with `arguments`: the emulator's first, when
// there is one.
inline std::vector<std::string> build_program_command(
    const std::string& program, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command;
  const char* emulator = g_getenv("TARSEL_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') {
    gchar** parsed = nullptr;
    GError* raw_error = nullptr;
    const bool ok = g_shell_parse_argv(emulator, nullptr, &parsed, &raw_error);
    const internal::error_ptr error{raw_error};
    const internal::strv_ptr words{parsed};
    if (!ok) throw std::invalid_argument(std::string{"TARSEL_TEST_EMULATOR: "} + error->message);
    for (gchar** word = words.get(); *word != nullptr; ++word) command.emplace_back(*word);
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace tarsel::test
