// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/test_bus.hpp"

int main(int argc, char** argv) {
  return tarsel::test::run_all_tests(argc, argv);
}
