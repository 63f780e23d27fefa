// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Every exported function against the simulator's built-in device: light 0
// (IR, 8 LEDs, intensity 0..100, angle 10..60) and light 1 (white, 4 LEDs,
// intensity 0..255, no angle control), by day, card fitted, power sufficient.
#include <gtest/gtest.h>

#include "sim_environment.hpp"
#include "tarsel.h"

#include <string>
#include <vector>

namespace {

using tarsel::sim::testing::sim_environment;

// Calls the library against a simulated device and checks that settings read back, show in the
// inventory and are refused with the right codes. main registers one environment for the whole
// run, and SetUp resets the device before each test, so tests may change day, card or power
// freely. The tests pass the fixture's `flag`, `value` and `error` as outputs to one call after
// another. An expected error has to be cleared before the next call, which expect_error does for
// library errors; TearDown clears what is left.
class EndToEnd : public ::testing::Test {
 protected:
  // A failed reset is fatal in SetUp, so GoogleTest skips the test body instead of running it on
  // leftover state.
  void SetUp() override { ASSERT_TRUE(sim_environment::bus().reset()); }
  void TearDown() override { g_clear_error(&error); }

  // The library's error of that code, then cleared.
  void expect_error(int code) {
    // The assertion ends only this helper, before the error is read; the calling test goes on.
    ASSERT_NE(error, nullptr) << "expected error " << code;
    EXPECT_TRUE(g_error_matches(error, TARSEL_ERROR, code)) << error->message;
    g_clear_error(&error);
  }

  int intensity() {
    // If the call fails, -1 comes back, which matches none of the expected levels.
    int current = -1;
    EXPECT_EQ(ts_get_intensity("led0", &current, &error), 1);
    return current;
  }

  // Starts as neither TRUE nor FALSE, so a getter that reports success without writing is noticed
  // on first use.
  gboolean flag = -1;
  int value = -1;
  GError* error = nullptr;
};

TEST_F(EndToEnd, DeviceWideState) {
  EXPECT_EQ(ts_get_ir_cut_filter_available(&flag, &error), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ts_get_day(&flag, &error), 1);
  EXPECT_EQ(flag, 1);
  ASSERT_TRUE(sim_environment::bus().set_day(false));
  EXPECT_EQ(ts_get_day(&flag, &error), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ts_get_number_of_lights(&value, &error), 1);
  EXPECT_EQ(value, 2);
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(false));
  EXPECT_EQ(ts_get_number_of_lights(&value, &error), 1);
  // Without a card the count succeeds with 0, whereas reading a light's setting fails with
  // TARSEL_ERROR_NO_CARD.
  EXPECT_EQ(value, 0);
}

TEST_F(EndToEnd, CapabilityFollowsTheCardAndThePower) {
  EXPECT_EQ(ts_get_service_capability(), 0x7F);
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(false));
  EXPECT_EQ(ts_get_service_capability(), 0);
  // The card goes back in first, so that missing power alone accounts for the second 0.
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(true));
  ASSERT_TRUE(sim_environment::bus().set_power_sufficient(false));
  EXPECT_EQ(ts_get_service_capability(), 0);
}

TEST_F(EndToEnd, LightSettingsReadBackAndShowInTheInventory) {
  char* type = nullptr;
  ASSERT_EQ(ts_get_led_type("led1", &type, &error), 1);
  EXPECT_STREQ(type, "white");
  g_free(type);
  EXPECT_EQ(ts_get_number_of_leds("led1", &value, &error), 1);
  EXPECT_EQ(value, 4);

  EXPECT_EQ(ts_set_enabled("led1", FALSE, &error), 1);
  EXPECT_EQ(ts_get_enabled("led1", &flag, &error), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ts_set_manual_on("led0", TRUE, &error), 1);
  EXPECT_EQ(ts_get_light_status("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);

  TarselLightInfo* infos = nullptr;
  int count = 0;
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  // Both entries are indexed below, so the test stops here unless there are two.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(infos[0].light_id, "led0");
  EXPECT_STREQ(infos[0].type, "IR");
  EXPECT_EQ(infos[0].number_of_leds, 8);
  EXPECT_EQ(infos[0].state, 1);
  EXPECT_STREQ(infos[1].light_id, "led1");
  EXPECT_EQ(infos[1].enabled, 0);
  for (int i = 0; i < count; ++i) EXPECT_EQ(infos[i].error, 0) << infos[i].message;
  // Releases the array together with the texts in its entries, which is why it needs the count.
  ts_get_light_info_free(infos, count);
}

TEST_F(EndToEnd, LogicServiceCommandsReachTheController) {
  EXPECT_EQ(ts_set_manual_intensity("led0", 40, &error), 1);
  // The setter goes through the logic service and this getter asks the controller, so the matching
  // 40 shows that the command was passed on.
  EXPECT_EQ(ts_get_manual_intensity("led0", &value, &error), 1);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(intensity(), 40);

  // By day the automatic level is the range's lower bound.
  EXPECT_EQ(ts_set_automatic_intensity("led0", TRUE, &error), 1);
  EXPECT_EQ(ts_get_automatic_intensity("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(intensity(), 0);
  EXPECT_EQ(ts_set_automatic_intensity("led0", FALSE, &error), 1);
  // The manual level outlives automatic mode: 40 drops to 0 while automatic is on and returns when
  // it is switched off.
  EXPECT_EQ(intensity(), 40);

  EXPECT_EQ(ts_activate_light("led0", TRUE, &error), 1);
  EXPECT_EQ(ts_get_light_status("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);

  EXPECT_EQ(ts_set_sync_day_night("led0", TRUE, &error), 1);
  EXPECT_EQ(ts_get_sync_day_night("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ts_get_use_day_night("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);
  // Day/night use needs both the setting and its enable flag. Clearing the enable flag turns
  // use_day_night to 0, while the setting itself stays 1, as the inventory shows below.
  EXPECT_EQ(ts_set_enable_sync_day_night("led0", FALSE, &error), 1);
  EXPECT_EQ(ts_get_enable_sync_day_night("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ts_get_use_day_night("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 0);

  TarselLightInfo* infos = nullptr;
  int count = 0;
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  ASSERT_GE(count, 1);
  EXPECT_EQ(infos[0].sync_day_night, 1);
  EXPECT_EQ(infos[0].automatic_intensity, 0);
  ts_get_light_info_free(infos, count);
}

TEST_F(EndToEnd, AngleOfIllumination) {
  EXPECT_EQ(ts_set_manual_angle_of_illumination("led0", 30, &error), 1);
  EXPECT_EQ(ts_get_manual_angle_of_illumination("led0", &value, &error), 1);
  EXPECT_EQ(value, 30);
  EXPECT_EQ(ts_get_current_angle_of_illumination("led0", &value, &error), 1);
  EXPECT_EQ(value, 30);
  // Moves the current angle away from the manual setting of 30.
  EXPECT_EQ(ts_change_angle_of_illumination("led0", 45, &error), 1);
  EXPECT_EQ(ts_get_current_angle_of_illumination("led0", &value, &error), 1);
  EXPECT_EQ(value, 45);
  EXPECT_EQ(ts_set_automatic_angle_of_illumination("led0", TRUE, &error), 1);
  EXPECT_EQ(ts_get_automatic_angle_of_illumination("led0", &flag, &error), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ts_get_current_angle_of_illumination("led0", &value, &error), 1);
  // In automatic mode the simulator goes to the upper end of the light's range, 60 of 10..60, in
  // place of the 45 set before.
  EXPECT_EQ(value, 60);

  GList* ranges = nullptr;
  ASSERT_EQ(ts_get_valid_angle_of_views("led0", &ranges, &error), 1);
  const auto* range = static_cast<const TarselRange*>(ranges->data);
  EXPECT_EQ(range->lower, 10);
  EXPECT_EQ(range->upper, 60);
  // The list owns its range records, so each element is freed along with the list; g_list_free
  // alone would leak them.
  g_list_free_full(ranges, ts_free_range_list_elem);

  EXPECT_EQ(ts_get_current_angle_of_illumination("led1", &value, &error), 0);
  expect_error(TARSEL_ERROR_NOT_SUPPORTED);
}

TEST_F(EndToEnd, IndividualLedsAndPower) {
  // One value for each of light 1's four LEDs; a list of another length is refused, as the refusal
  // test shows with two values.
  const int row[] = {1, 2, 3, 4};
  EXPECT_EQ(ts_set_individual_led_intensities("led1", row, 4, TARSEL_INTENSITY_MANUAL, &error), 1);
  int* read = nullptr;
  int count = 0;
  ASSERT_EQ(
      ts_get_individual_led_intensities("led1", &read, &count, TARSEL_INTENSITY_MANUAL, &error), 1);
  // The values are copied into a vector before the array is freed, and a wrong count makes the
  // comparison fail too.
  EXPECT_EQ(std::vector<int>(read, read + count), std::vector<int>(row, row + 4));
  g_free(read);

  EXPECT_EQ(ts_set_individual_led_intensity("led0", 2, 7, TARSEL_INTENSITY_AUTOMATIC, &error), 1);
  // Reads with the same intensity type that was written, as the type is part of the request.
  EXPECT_EQ(ts_get_individual_led_intensity("led0", 2, &value, TARSEL_INTENSITY_AUTOMATIC, &error),
            1);
  EXPECT_EQ(value, 7);

  GList* ranges = nullptr;
  ASSERT_EQ(ts_get_valid_intensity("led1", &ranges, &error), 1);
  EXPECT_EQ(static_cast<const TarselRange*>(ranges->data)->upper, 255);
  g_list_free_full(ranges, ts_free_range_list_elem);

  EXPECT_EQ(ts_set_power_intensity("led0", 0.5, &error), 1);
  EXPECT_EQ(ts_set_intensity("led0", 55, &error), 1);
  EXPECT_EQ(intensity(), 55);
}

TEST_F(EndToEnd, ControllerRefusalsArriveAsLibraryCodes) {
  const int wrong_length[] = {1, 2};
  // The calls are lambdas without captures, since only those convert to a function pointer. The
  // wrong-length case needs the local array and is therefore checked after the loop.
  struct refusal {
    const char* name;
    int (*call)(GError**);
    int code;
  };
  const refusal refusals[] = {
      {"intensity out of range", [](GError** e) { return ts_set_intensity("led0", 300, e); },
       TARSEL_ERROR_INVALID_INTENSITY},
      {"power out of range", [](GError** e) { return ts_set_power_intensity("led0", 1.5, e); },
       TARSEL_ERROR_INVALID_INTENSITY},
      {"angle out of range",
       [](GError** e) { return ts_change_angle_of_illumination("led0", 500, e); },
       TARSEL_ERROR_INVALID_ANGLE},
      {"unknown light", [](GError** e) { return ts_set_enabled("led9", TRUE, e); },
       TARSEL_ERROR_INVALID_LIGHT_ID},
      {"LED outside the light",
       [](GError** e) {
         // Light 1 exists but has only four LEDs; an LED number outside it is reported with the
         // same code as an unknown light.
         return ts_set_individual_led_intensity("led1", 9, 1, TARSEL_INTENSITY_MANUAL, e);
       },
       TARSEL_ERROR_INVALID_LIGHT_ID},
  };
  for (const auto& each : refusals) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(each.call(&error), 0);
    expect_error(each.code);
  }
  EXPECT_EQ(
      ts_set_individual_led_intensities("led1", wrong_length, 2, TARSEL_INTENSITY_MANUAL, &error),
      0);
  expect_error(TARSEL_ERROR_INVALID_INTENSITY);

  // Makes the simulator answer with a chosen controller code that these calls would not provoke by
  // themselves. Code 8 becomes the intensity type error and code 1 the proxy error, even though
  // the bus is reachable.
  ASSERT_TRUE(sim_environment::bus().fail_next("GetIntensity", 8));
  EXPECT_EQ(ts_get_intensity("led0", &value, &error), 0);
  expect_error(TARSEL_ERROR_INVALID_INTENSITY_TYPE);
  ASSERT_TRUE(sim_environment::bus().fail_next("GetIntensity", 1));
  EXPECT_EQ(ts_get_intensity("led0", &value, &error), 0);
  expect_error(TARSEL_ERROR_PROXY);

  ASSERT_TRUE(sim_environment::bus().set_power_sufficient(false));
  EXPECT_EQ(ts_get_intensity("led0", &value, &error), 0);
  expect_error(TARSEL_ERROR_WRONG_POE_CLASS);
  // Power is still insufficient at this point, so the code expected next shows that a missing card
  // takes precedence.
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(false));
  EXPECT_EQ(ts_get_enabled("led0", &flag, &error), 0);
  expect_error(TARSEL_ERROR_NO_CARD);
}

TEST_F(EndToEnd, LogicServiceRefusalsKeepTheirOwnDomain) {
  const GQuark logic_domain = g_quark_from_static_string("tarsel-logic-error-quark");
  EXPECT_EQ(ts_set_manual_intensity("led0", 1000, &error), 0);
  ASSERT_NE(error, nullptr);
  // An intensity outside the range is code 2 in the service's own domain, while the same mistake
  // made through ts_set_intensity gives TARSEL_ERROR_INVALID_INTENSITY.
  EXPECT_TRUE(g_error_matches(error, logic_domain, 2)) << error->message;
  g_clear_error(&error);
  EXPECT_EQ(ts_activate_light("led9", TRUE, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, logic_domain, 1)) << error->message;
  g_clear_error(&error);
  EXPECT_EQ(ts_set_manual_angle_of_illumination("led1", 20, &error), 0);
  ASSERT_NE(error, nullptr);
  // Light 1 has no angle control, which this service reports as code 4. TearDown frees this last
  // error.
  EXPECT_TRUE(g_error_matches(error, logic_domain, 4)) << error->message;
}

}  // namespace

// The environment is registered before the run starts so that it is set up ahead of the first
// test. GoogleTest takes ownership and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new sim_environment);
  return RUN_ALL_TESTS();
}
