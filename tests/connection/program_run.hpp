// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs a program of the build (a probe) or of the system and collects what it
// printed, within a time limit: a probe that hangs is killed and fails.
#pragma once

#include "common/glib_handles.hpp"
#include "support/build_program.hpp"

#include <gio/gio.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

namespace tarsel::test {

struct program_run {
  int status = -1;  // the exit status, or -1 if it did not exit normally
  std::string output;
  std::string errors;
};

// Environment changes for a run: NAME=VALUE sets, a bare NAME unsets.
using environment_changes = std::vector<std::string>;

// Runs `command` (its first word looked up in PATH) with this process's
// environment and `changes`; `timeout` kills it after `limit_seconds`
// (status 124 or 137 then).
inline program_run run_program(std::vector<std::string> command,
                               const environment_changes& changes = {}, int limit_seconds = 120) {
  command.insert(command.begin(), {"timeout", "--kill-after=5", std::to_string(limit_seconds)});
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  gchar** environment = g_get_environ();
  for (const std::string& change : changes) {
    const std::size_t equals = change.find('=');
    environment =
        equals == std::string::npos
            ? g_environ_unsetenv(environment, change.c_str())
            : g_environ_setenv(environment, change.substr(0, equals).c_str(),
                               change.c_str() + equals + 1, TRUE);
  }
  const internal::strv_ptr env{environment};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* raw_error = nullptr;
  const bool spawned = g_spawn_sync(nullptr, argv.data(), env.get(), G_SPAWN_SEARCH_PATH, nullptr,
                                    nullptr, &out, &err, &wait_status, &raw_error);
  const internal::error_ptr error{raw_error};
  const internal::text_ptr out_text{out};
  const internal::text_ptr err_text{err};
  if (!spawned) return {-1, "", "cannot start " + command[3] + ": " + error->message};
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return {status, out_text.get(), err_text.get()};
}

// The words that run `program` of the build with `arguments` after `prefix`.
inline std::vector<std::string> probe_command(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              std::vector<std::string> prefix = {}) {
  for (std::string& word : build_program_command(program, arguments))
    prefix.push_back(std::move(word));
  return prefix;
}

// The lines of `text`, without their ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace tarsel::test
