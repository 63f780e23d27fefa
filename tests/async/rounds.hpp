// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How many rounds a repeated race runs: `full` natively, fewer under valgrind
// and emulation, which set TARSEL_CONCURRENCY_ROUNDS below its full 25.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace tarsel::test {

inline int race_rounds(int full) {
  const char* wanted = std::getenv("TARSEL_CONCURRENCY_ROUNDS");
  const int rounds = wanted != nullptr ? std::atoi(wanted) : 25;
  return std::max(full / 10, full * std::clamp(rounds, 0, 25) / 25);
}

}  // namespace tarsel::test
