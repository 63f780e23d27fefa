// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "scripted_device.hpp"

#include <cstddef>

namespace tarsel::reliability {
namespace {

using test::reply;
using test::reply_empty;
using test::reply_value;

// The first three are interface names and the last is an object path. The interface names serve
// both the wildcard rules for setters and the rules for single lights.
constexpr const char* common = "com.nofa.Corvane.Common";
constexpr const char* zoom = "com.nofa.Corvane.Zoom";
constexpr const char* power = "com.nofa.Corvane.Power";
constexpr const char* root = "/com/nofa/Corvane";

// The body of a D-Bus reply is a tuple, so even a single value is wrapped in parentheses.
reply int_reply(int value) {
  return reply_value(g_variant_new("(i)", value));
}
reply boolean_reply(gboolean value) {
  return reply_value(g_variant_new("(b)", value));
}
// A property read is answered with a variant around the value, hence "(v)" here where the method
// reply above uses "(i)".
reply int_property(int value) {
  return reply_value(g_variant_new("(v)", g_variant_new_int32(value)));
}
reply boolean_property(gboolean value) {
  return reply_value(g_variant_new("(v)", g_variant_new_boolean(value)));
}
// An array holding one pair of bounds, inside a tuple; the trailing comma is what makes the outer
// parentheses a tuple. Bounds 0 and 100 give ([(0, 100)],).
reply range_reply(int lower, int upper) {
  return reply_value(g_variant_new_parsed("([(%i, %i)],)", lower, upper));
}
// The element type is stated up front, so an empty vector still gives a valid empty array.
// g_variant_new consumes the builder, which therefore needs no clearing.
reply array_reply(const std::vector<int>& values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int value : values) g_variant_builder_add(&builder, "i", value);
  return reply_value(g_variant_new("(ai)", &builder));
}

// Value 7 with width 3 gives "007". A longer number is kept whole, and the comparison stops the
// unsigned subtraction from wrapping around.
std::string zero_padded(std::size_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// One field of the controller's tagged text: tag, three digits of length,
// value.
std::string field(const std::string& tag, const std::string& value) {
  // Tag "LID" with value "2" gives "LID0012": the length 001, then the value itself. The length
  // counts bytes, and above 999 it would take a fourth digit.
  return tag + zero_padded(value.size(), 3) + value;
}

// Values that differ between lights come from light_answers, so a test can work out the expected
// answer from the light's number alone, as the log handler test does with light_answers{2}.
void script_light(test::fake_service& services, int number) {
  const light_answers light{number};
  const std::string path = "/com/nofa/Corvane/led/" + std::to_string(number);
  services.on(path, common, "GetIntensity", int_reply(light.intensity()));
  services.on(path, common, "GetEnabled", boolean_reply(light.enabled()));
  services.on(path, common, "GetNumberOfLEDs", int_reply(light.number_of_leds()));
  services.on(path, common, "GetLightStatus", boolean_reply(TRUE));
  services.on(path, common, "GetLEDType", reply_value(g_variant_new("(s)", light.type().c_str())));
  services.on(path, common, "GetEnableSyncDayNight", boolean_reply(TRUE));
  services.on(path, common, "GetIndividualLEDIntensity", int_reply(light.individual_intensity()));
  services.on(path, common, "GetIndividualLEDIntensities",
              array_reply(light.individual_intensities()));
  services.on(path, common, "GetValidIntensities",
              range_reply(light.intensity_lower(), light.intensity_upper()));
  services.on(path, zoom, "GetCurrentAngleOfIllumination", int_reply(light.current_angle()));
  services.on(path, zoom, "GetValidAngleOfViews",
              range_reply(light.angle_lower(), light.angle_upper()));
  // Properties are registered through on_get_property and answered with a variant, unlike the
  // method calls above.
  services.on_get_property(path, common, "SyncDayNight", boolean_property(FALSE));
  services.on_get_property(path, common, "ManualSetIntensity",
                           int_property(light.manual_intensity()));
  services.on_get_property(path, common, "AutomaticIntensity", boolean_property(FALSE));
  services.on_get_property(path, common, "UseDayNight", boolean_property(FALSE));
  services.on_get_property(path, common, "CardDetected", boolean_property(TRUE));
  services.on_get_property(path, zoom, "ManualSetAngleOfIllumination",
                           int_property(light.manual_angle()));
  services.on_get_property(path, zoom, "AutomaticAngleOfIllumination", boolean_property(FALSE));
}

}  // namespace

// Describes inventory_lights lights, whatever light count script_device was given.
std::string inventory_text() {
  std::string groups;
  for (int number = 0; number < inventory_lights; ++number) {
    const light_answers light{number};
    const std::string group = field("TYP", light.type()) + field("LID", std::to_string(number)) +
                              field("NRL", std::to_string(light.number_of_leds())) +
                              field("EBL", "1") + field("DNM", "0") + field("STT", "1") +
                              field("AIN", "0") + field("AIL", "0");
    // Two appends: GCC 12 optimising reports a false -Wrestrict for a literal
    // + a temporary string.
    std::string tag = "L";
    // Light 3 gets the tag "L03". The whole group becomes the value of that tag, so its length
    // covers all the nested fields.
    tag += zero_padded(static_cast<std::size_t>(number), 2);
    groups += field(tag, group);
  }
  // The LED field holds only the count; the groups follow after it and are not part of its length.
  return field("LED", std::to_string(inventory_lights)) + groups;
}

std::string light_id(int number) {
  return "led" + std::to_string(number);
}

std::vector<std::string> device_names() {
  return {"com.nofa.Corvane", "com.nofa.Tarsel"};
}

// Lights are numbered from 0, so a count of 4 scripts led0 to led3.
void script_device(test::fake_service& services, int light_count) {
  // Setters answer with an empty reply on every light; getters have more
  // specific rules below.
  for (const char* interface : {common, zoom, power})
    services.on("*", interface, "*", reply_empty());
  // Property writes arrive on the standard Properties interface, so the wildcards on the device's
  // own interfaces do not cover them.
  services.on("*", "org.freedesktop.DBus.Properties", "Set", reply_empty());
  services.on("/com/nofa/Tarsel", "com.nofa.Tarsel", "*", reply_empty());
  for (int number = 0; number < light_count; ++number) script_light(services, number);

  // This answer follows light_count while GetAllLED follows inventory_lights, so the two agree
  // only when the caller passes that same number.
  services.on(root, common, "GetNbrOfLEDs", int_reply(light_count));
  services.on(root, common, "GetAllLED",
              reply_value(g_variant_new("(s)", inventory_text().c_str())));
  services.on_get_property(root, common, "IRCutFilterAvailable", boolean_property(TRUE));
  services.on_get_property(root, common, "Day", boolean_property(TRUE));
}

}  // namespace tarsel::reliability
