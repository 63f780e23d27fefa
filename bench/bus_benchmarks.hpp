// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The benchmarks over the bus: the library's functions, the baselines, and
// ts_get_intensity from several threads.
#pragma once

#include "environment.hpp"

namespace tarsel::bench {

void register_bus_benchmarks(const environment& environment);

}  // namespace tarsel::bench
