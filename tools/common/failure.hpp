// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What a failed command reports, and the exit status it ends with.
#pragma once

#include "common/handles.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace tarselctl {

enum class exit_status : int {
  success = 0,
  refused = 1,        // the service refused the request or failed
  bad_usage = 2,      // rejected before anything was sent
  unreachable = 3,    // the service or the bus did not answer
  output_failed = 4,  // done, but the result could not be written
  no_change = 5,      // monitor --timeout: nothing changed in time
};

// The tool's own errors (bad usage, bad values) carry this domain and their
// exit status as code.
inline constexpr const char* tool_error_domain = "tarselctl";

// What failed, for a command line the tool does not take.
inline constexpr const char* usage_label = "bad usage";

class failure : public std::runtime_error {
 public:
  failure(std::string what_failed, std::string domain, int code, std::string message,
          exit_status status);

  // Takes over an error that the library set for `what_failed`.
  static failure from_library(std::string what_failed, error_ptr error);
  static failure bad_usage(std::string what_failed, std::string message);

  const std::string& what_failed() const { return what_failed_; }
  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  exit_status status() const { return status_; }

 private:
  std::string what_failed_;
  std::string domain_;
  int code_;
  std::string message_;
  exit_status status_;
};

// How a library or bus error maps to an exit status.
exit_status classify(const GError& error);

// True for the refusal that `status` and `show` print as "not supported"
// instead of failing.
bool is_not_supported(const GError& error);

// Runs one library call that takes a GError ** last; throws its failure.
template <typename Call>
void call_library(const std::string& what_failed, Call&& call) {
  GError* raw = nullptr;
  if (call(&raw)) return;
  throw failure::from_library(what_failed, error_ptr{raw});
}

// Like call_library(), but returns false instead of throwing when the service
// does not support what was asked.
template <typename Call>
bool call_library_if_supported(const std::string& what_failed, Call&& call) {
  GError* raw = nullptr;
  if (call(&raw)) return true;
  error_ptr error{raw};
  if (error && is_not_supported(*error)) return false;
  throw failure::from_library(what_failed, std::move(error));
}

}  // namespace tarselctl
