// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The watch against the scripted device on the fake (two lights in its
// inventory, each with zoom; see reliability/scripted_device.hpp), which
// never emits a signal unless a test makes it.
#pragma once

#include "common/glib_handles.hpp"
#include "harness/fake_service.hpp"
#include "reliability/scripted_device.hpp"
#include "watch/recorded_watch.hpp"

#include <cstddef>
#include <string>

namespace tarsel::test {

inline constexpr const char* common_interface = "com.nofa.Corvane.Common";

// The first round of a watch of every light: the four device settings, and
// per light its appearance and its 17 settings.
inline constexpr std::size_t initial_events = 4 + reliability::inventory_lights * (1 + 17);

std::string light_path(int number);

// A connection of the test's own to the private bus, which listens to
// nothing; a failure is reported to the test.
internal::connection_ptr connect_from_outside();

// A call on such a connection; the reply, or nullptr with the failure
// reported to the test.
shared_variant call_from_outside(const char* destination, const char* path, const char* interface,
                                 const char* member);

class WatchedFake : public reliability::ScriptedDeviceTest {
 protected:
  // The rounds the fake has seen begin (one inventory read each).
  std::size_t rounds_begun() const;
  // Runs the watch's context until `more` further rounds have begun, so that
  // every round before the last has ended and handed its events over.
  bool run_rounds(recorded_watch& watch, std::size_t more);
  // Makes a watch of every light and runs it through its first round.
  void watch_initial_round(recorded_watch& watch);
};

}  // namespace tarsel::test
