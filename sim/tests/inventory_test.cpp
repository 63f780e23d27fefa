// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "inventory.hpp"
#include "model.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarsel::sim {
namespace {

// Splits one level of tagged text into its fields; fails the test on any
// field that does not have a three-digit length or overruns the text.
std::map<std::string, std::string> fields_of(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    EXPECT_LE(at + 6, text.size()) << "rest of a field at " << at << " in " << text;
    // EXPECT_LE records the failure but does not stop, so this break keeps a cut-off header from
    // being read. A header is six characters, three of tag and three of length.
    if (at + 6 > text.size()) break;
    const std::string length = text.substr(at + 3, 3);
    EXPECT_EQ(length.find_first_not_of("0123456789"), std::string::npos) << text;
    const std::size_t size = std::stoul(length);
    EXPECT_LE(at + 6 + size, text.size()) << text;
    fields.emplace(text.substr(at, 3), text.substr(at + 6, size));
    // Steps over header and value: "LED0012" has length 1 and value "2", so at moves from 0 to 7.
    at += 6 + size;
  }
  return fields;
}

TEST(Inventory, FieldIsTagThreeDigitLengthAndValue) {
  EXPECT_EQ(tagged_field("ABC", "xyz"), "ABC003xyz");
  EXPECT_EQ(tagged_field("LED", ""), "LED000");
  // The length counts the value alone, without the six characters of the header.
  EXPECT_EQ(tagged_field("TYP", std::string(120, 'a')).substr(0, 6), "TYP120");
}

TEST(Inventory, OneGroupComesOutExactly) {
  group_fields group;
  group.type = "abc";
  group.number = 3;
  group.leds = 8;
  group.enabled = true;
  group.lit = true;
  group.automatic_intensity = true;
  // L00 carries 058 because TYP003abc takes 9 characters and the seven one-digit fields take 7
  // each: 9 + 49 = 58.
  EXPECT_EQ(inventory_text({group}),
            "LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010");
}

TEST(Inventory, DefaultDeviceReadsBackFieldByField) {
  const simulated_device device{default_device()};
  const auto top = fields_of(device.inventory());
  // LED, L00 and L01. The value of each L field is tagged text itself, so fields_of is applied to
  // it a second time.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top.at("LED"), "2");

  const std::map<std::string, std::string> ir = {{"TYP", "IR"}, {"LID", "0"}, {"NRL", "8"},
                                                 {"EBL", "1"},  {"DNM", "0"}, {"STT", "0"},
                                                 {"AIN", "0"},  {"AIL", "0"}};
  const std::map<std::string, std::string> white = {{"TYP", "white"}, {"LID", "1"}, {"NRL", "4"},
                                                    {"EBL", "1"},     {"DNM", "0"}, {"STT", "0"},
                                                    {"AIN", "0"},     {"AIL", "0"}};
  EXPECT_EQ(fields_of(top.at("L00")), ir);
  EXPECT_EQ(fields_of(top.at("L01")), white);
  for (const char* tag : {"L00", "L01"}) EXPECT_LE(top.at(tag).size(), max_group_text);
}

TEST(Inventory, FollowsTheLightState) {
  simulated_device device{default_device()};
  // The setters give a false result when the change was taken, so a refusal ends the test here.
  ASSERT_FALSE(device.activate("led0", true));
  ASSERT_FALSE(device.set_sync_day_night("led0", true));
  ASSERT_FALSE(device.set_automatic_angle_mode("led0", true));
  ASSERT_FALSE(device.set_automatic_intensity(device.lights()[0], true));
  // Needed for STT to be 1 below: led0 now follows day and night, and would be dark by day.
  device.set_day(false);
  ASSERT_FALSE(device.set_enabled(device.lights()[1], false));

  const auto top = fields_of(device.inventory());
  const auto ir = fields_of(top.at("L00"));
  EXPECT_EQ(ir.at("STT"), "1");  // on, at night, automatic level at its brightest
  EXPECT_EQ(ir.at("DNM"), "1");
  EXPECT_EQ(ir.at("AIN"), "1");
  EXPECT_EQ(ir.at("AIL"), "1");
  EXPECT_EQ(fields_of(top.at("L01")).at("EBL"), "0");

  device.set_day(true);  // synchronised with day/night: dark by day
  // Nothing but the day has changed since the last text, so STT must be worked out afresh from the
  // present state.
  EXPECT_EQ(fields_of(fields_of(device.inventory()).at("L00")).at("STT"), "0");
}

TEST(Inventory, NoCardNoGroups) {
  simulated_device device{default_device()};
  device.set_card_fitted(false);
  // The count drops to 0 along with the groups, although the device was built with two lights.
  EXPECT_EQ(device.inventory(), "LED0010");
}

TEST(Inventory, TenLightsUseTagsL00ToL09) {
  device_spec spec;
  for (int number = 0; number < 10; ++number) {
    // Numbers run 0, 11, up to 99, so they differ from the positions after the first. This shows
    // that the tag comes from the position and LID from the number: L09 holds light 99.
    spec.lights.push_back(light_spec{number * 11, "t", 1, value_range{0, 1}, std::nullopt});
  }
  const auto top = fields_of(simulated_device{spec}.inventory());
  EXPECT_EQ(top.at("LED"), "10");
  EXPECT_EQ(fields_of(top.at("L00")).at("LID"), "0");
  EXPECT_EQ(fields_of(top.at("L09")).at("LID"), "99");
}

}  // namespace
}  // namespace tarsel::sim
