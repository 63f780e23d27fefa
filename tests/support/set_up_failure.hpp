// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What a global test environment does when it cannot set up what the tests
// need.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarsel::test {

// Ends the test program with a failure and the reason. A fatal failure in an
// environment's SetUp would make GoogleTest mark every test as skipped, and
// CTest would then report them skipped with the run green.
[[noreturn]] inline void fail_set_up(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "test set-up failed: %s\n", reason.c_str());
  std::exit(EXIT_FAILURE);
}

}  // namespace tarsel::test
