// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What a watch (ts_watch_new) costs and how fast it tells, against
// tarsel-sim: the calls the bus sees at rest and while the service sends
// PropertiesChanged, the time from a change to its event, and the caller's
// memory per watch. Each run prints one line for scripts/bench.
#pragma once

#include "private_bus.hpp"

#include <string_view>

namespace tarsel::bench {

enum class watch_measure { rest, latency, memory };
// Signals of the service during a rest run: none, one PropertiesChanged per
// light each second all at once, or the same spread evenly over the second.
enum class watch_signals { none, together, spread };
// How a change is made: through the logic service, with PropertiesChanged
// (fast), or by the controller's SetIntensity, without (slow).
enum class change_path { fast, slow };

struct watch_options {
  watch_measure measure = watch_measure::rest;
  watch_signals signals = watch_signals::none;
  change_path path = change_path::fast;
  int lights = 4;
  int interval_ms = 0;  // the library's default
  long seconds = 60;    // of a rest run
  long changes = 30;
  long watches = 1;
};

// True when argument is one of the watch's options (--lights=N, ...).
bool parse_watch_option(watch_options& options, std::string_view argument);

// Starts tarsel-sim on bus and measures; 1 when an expected event or read
// never came.
int run_watch(const watch_options& options, const bus::private_bus& bus);

}  // namespace tarsel::bench
