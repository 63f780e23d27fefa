// Fixed numbers of calls without Google Benchmark's loop, for counting
// instructions under callgrind: the difference between a run of N calls and
// a run of 0 calls, each after the same warm-up, is the cost of N calls.
#pragma once

namespace tarsel::bench {

enum class call_kind { library, baseline_plain, baseline_context };

// Returns the process's exit status: 0 when every call succeeded.
int run_calls(call_kind kind, long count, long warmup, bool hold);

}  // namespace tarsel::bench
