// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A well-behaved device scripted on the fake: every member the library calls
// on a light answers with the right shape and a value of that light's own, so
// a caller can tell whether it got its light's answer or another's.
#pragma once

#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarsel::reliability {

// The values light `number` answers with.
struct light_answers {
  int number;
  int intensity() const { return number; }
  int number_of_leds() const { return number + 1; }
  int current_angle() const { return number + 20; }
  int manual_intensity() const { return number + 30; }
  int manual_angle() const { return number + 40; }
  int individual_intensity() const { return number * 10; }
  std::vector<int> individual_intensities() const { return {number, number + 1, number + 2}; }
  int intensity_lower() const { return number; }
  int intensity_upper() const { return number + 100; }
  int angle_lower() const { return number + 10; }
  int angle_upper() const { return number + 60; }
  gboolean enabled() const { return number % 2; }
  std::string type() const { return "type-" + std::to_string(number); }
};

// Lights in the inventory that GetAllLED returns.
inline constexpr int inventory_lights = 2;

// The inventory text of inventory_lights groups that GetAllLED returns.
std::string inventory_text();

// "led" followed by the number.
std::string light_id(int number);

// Scripts lights 0 to light_count - 1, the root object (IRCutFilterAvailable
// and Day true, GetNbrOfLEDs light_count, an inventory of inventory_lights
// groups) and the logic service (every command accepted). Setters of any
// light are accepted. The fake must own both service names.
void script_device(test::fake_service& services, int light_count);

// The fake's names for script_device.
std::vector<std::string> device_names();

// A test against a scripted device of four lights on the private bus. A test
// that stopped the bus and failed leaves it running for the next.
class ScriptedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::test_bus(), nullptr) << "needs the private bus";
    start_device();
  }
  void TearDown() override {
    if (test::test_bus() != nullptr && !test::test_bus()->running()) test::test_bus()->start();
  }

  void start_device() {
    services_.reset();
    services_.emplace(device_names());
    script_device(*services_, 4);
  }

  std::optional<test::fake_service> services_;
};

}  // namespace tarsel::reliability
