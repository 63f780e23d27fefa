// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Fixed numbers of calls without Google Benchmark's loop, for counting
// instructions under callgrind: the difference between a run of N calls and
// a run of 0 calls, each after the same warm-up, is the cost of N calls.
#pragma once

namespace tarsel::bench {

enum class call_kind { library, floor, baseline_plain, baseline_context, baseline_none, decode };

// Makes count calls of ts_get_intensity or of one of its baselines; false,
// after a line on standard error, when one fails. The floor takes the
// system-bus connection once and makes every call on it, as a program that
// holds its connection does. decode needs no bus: it decodes the ten-group
// inventory text and releases the records.
bool make_calls(call_kind kind, long count);

}  // namespace tarsel::bench
