// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Fixed numbers of calls without Google Benchmark's loop, for counting
// instructions under callgrind: the difference between a run of N calls and
// a run of 0 calls, each after the same warm-up, is the cost of N calls.
#pragma once

namespace tarsel::bench {

inline constexpr long async_batch_size = 1000;

enum class call_kind {
  library,
  library_cpp,
  library_async,
  library_cpp_async,
  library_async_batch,
  floor,
  baseline_plain,
  baseline_context,
  baseline_none,
  decode
};

// Makes count calls of ts_get_intensity (library_cpp: of
// tarsel::light::intensity() over it) or of one of its baselines; false,
// after a line on standard error, when one fails. The floor takes the
// system-bus connection once and makes every call on it, as a program that
// holds its connection does. decode needs no bus: it decodes the ten-group
// inventory text and releases the records. library_async makes each call
// with ts_get_intensity_async from a main loop, the next from the callback
// of the one before (library_cpp_async: with tarsel::light::intensity_async);
// library_async_batch keeps async_batch_size in flight.
bool make_calls(call_kind kind, long count);

}  // namespace tarsel::bench
