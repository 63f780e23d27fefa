// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarsel-sim serving a device of the benchmark's choice on the benchmark's
// bus, for what the instant service does not do: every getter a watch reads,
// and PropertiesChanged when a property changes.
#pragma once

#include "common/glib_handles.hpp"
#include "private_bus.hpp"

#include <glib.h>

#include <string>

namespace tarsel::bench {

class sim_host {
 public:
  // A device of `lights` lights, led0 and on, each with angle control, so
  // that every light costs a watch the same reads. Throws if the simulator
  // does not own both names within its start time.
  sim_host(const bus::private_bus& bus, int lights);
  ~sim_host();
  sim_host(const sim_host&) = delete;
  sim_host& operator=(const sim_host&) = delete;

  // The connection the benchmark drives the device through: its calls are
  // the benchmark's, not the watch's.
  GDBusConnection* control() const { return control_.get(); }

  // Both asynchronous, so that the caller's main loop goes on. Through the
  // logic service: the simulator sends PropertiesChanged (ManualSetIntensity).
  void set_manual_intensity(const std::string& light, int value);
  // The controller's method: no signal.
  void set_intensity(const std::string& light, int value);

 private:
  void wait_for_names();

  GPid process_ = 0;
  internal::connection_ptr control_;
};

}  // namespace tarsel::bench
