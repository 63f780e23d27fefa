// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A private dbus-daemon with tarsel-sim serving on it, for tests of anything
// that talks to the device: the library's end-to-end tests as much as the
// simulator's own. Never touches the host's buses.
//
// Start one per test program, before the first call on the system bus: the
// process's system-bus connection is made once and kept, so it must find
// DBUS_SYSTEM_BUS_ADDRESS pointing here already. Between tests, reset() puts
// the device back as its description has it.
#pragma once

#include "handles.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace tarsel::bus {
class private_bus;
}

namespace tarsel::sim::testing {

struct sim_options {
  std::string device_file;  // empty: the built-in device
  bool verbose = false;     // the simulator logs every call on stderr
};

class sim_bus {
 public:
  // Starts the bus and `tarsel-sim serve` on it, waits until both service
  // names are owned and sets DBUS_SYSTEM_BUS_ADDRESS. nullptr on failure,
  // with the reason in *why.
  static std::unique_ptr<sim_bus> start(const sim_options& options = {},
                                        std::string* why = nullptr);
  ~sim_bus();
  sim_bus(const sim_bus&) = delete;
  sim_bus& operator=(const sim_bus&) = delete;

  const std::string& address() const { return address_; }

  // A connection of the fixture's own to the private bus.
  GDBusConnection* connection() const { return connection_.get(); }

  // Calls a member of the control interface "com.nofa.Corvane.Simulator"
  // (arguments floating or NULL); false with the reason in *why on error.
  bool control(const char* member, GVariant* arguments, std::string* why = nullptr);
  bool reset(std::string* why = nullptr) { return control("Reset", nullptr, why); }
  bool set_day(bool day) { return control("SetDay", g_variant_new("(b)", day)); }
  bool set_card_fitted(bool fitted) {
    return control("SetCardFitted", g_variant_new("(b)", fitted));
  }
  bool set_power_sufficient(bool sufficient) {
    return control("SetPowerSufficient", g_variant_new("(b)", sufficient));
  }
  // The next call of member (method or property name, optionally
  // "interface.member") fails with code in the called service's domain.
  bool fail_next(const char* member, int code) {
    return control("FailNext", g_variant_new("(si)", member, code));
  }

 private:
  sim_bus() = default;
  bool launch(const sim_options& options, std::string* why);
  bool wait_for_names(std::string* why);

  std::unique_ptr<bus::private_bus> bus_;
  std::string address_;
  connection_ptr connection_;
  subprocess_ptr simulator_;
  std::string previous_address_;
  bool had_previous_address_ = false;
};

}  // namespace tarsel::sim::testing
