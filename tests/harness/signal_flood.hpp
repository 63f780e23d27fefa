// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What the tests of a flood of signals share: how many signals, and how far
// the process's resident memory rises while it lasts.
#pragma once

#include <functional>

namespace tarsel::test {

// TARSEL_FLOOD_SIGNALS, 10000 when unset. Fewer under valgrind, where the
// fake's thread and the caller's take turns on one core: the bound is shown
// by the other builds, memcheck looks at what the path does with memory.
int flood_signal_count();

// The process's resident size now; under AddressSanitizer, whose
// quarantine keeps what is freed resident for long, the heap in use.
long resident_kib();

// How far the resident size rose above its start while `work` ran, sampled
// every few milliseconds.
long growth_kib_during(const std::function<void()>& work);

}  // namespace tarsel::test
