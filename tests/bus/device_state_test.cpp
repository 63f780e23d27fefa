// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"

namespace tarsel::test {
namespace {

using DeviceState = ControllerTest;

// Builds the reply of a property read, a tuple holding one variant. g_variant_new takes over the
// floating boolean, so only the outer value is left to hand on.
reply boxed_boolean(gboolean value) {
  return reply_value(g_variant_new("(v)", g_variant_new_boolean(value)));
}

TEST_F(DeviceState, RootPropertiesAreReadOnTheRootObject) {
  using getter = int (*)(gboolean*, GError**);
  // Both getters have the same signature and must behave alike, so one table drives them through
  // success, wrong type, controller error and missing output.
  const struct {
    getter call;
    const char* property;
  } cases[] = {{ts_get_ir_cut_filter_available, "IRCutFilterAvailable"}, {ts_get_day, "Day"}};
  for (const auto& [call, property] : cases) {
    SCOPED_TRACE(property);
    for (gboolean value : both_flags) {
      // Each round sets a new answer for the same property and relies on it taking the place of
      // the earlier one.
      controller.on_get_property(root_path, common, property, boxed_boolean(value));
      gboolean output = untouched;
      EXPECT_EQ(call(&output, &error), 1);
      EXPECT_EQ(output, value);
      expect_one_call(root_path, properties, "Get",
                      std::string{"('com.nofa.Corvane.Common', '"} + property + "')");
    }
    gboolean output = untouched;
    // An int32 of 1 is not accepted as TRUE: the variant must hold a real boolean, or the read is
    // an internal error.
    controller.on_get_property(root_path, common, property,
                               reply_value(g_variant_new("(v)", g_variant_new_int32(1))));
    EXPECT_EQ(call(&output, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
    controller.on_get_property(root_path, common, property, reply_corvane_error(6));
    EXPECT_EQ(call(&output, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_NO_CARD);
    // Checked once after both failures, since neither the wrong type nor the controller's error
    // may write the output.
    EXPECT_EQ(output, untouched);
    EXPECT_EQ(call(nullptr, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    // The failed reads above were recorded as well. Without this, expect_one_call would count them
    // against the next getter.
    controller.clear_calls();
  }
}

// The count tells how far the call got; the table below walks every row.
TEST_F(DeviceState, NumberOfLightsFollowsItsOutcomeTable) {
  // "card" answers the CardDetected read on light 0 and "number" answers GetNbrOfLEDs on the root
  // object. The count is asked for even when no card is present: its value is then replaced by 0,
  // but its failure still fails the call.
  const struct {
    const char* name;
    reply card;
    reply number;
    int result;
    int error_code;  // 0 for none
    // This output is written on failure too: -1 when the card read failed, 0 when the card read
    // worked but the count did not. On success it is the service's number as it came, even -2, or
    // 0 without a card.
    int count;
    // One when the card read ends the call early, otherwise two.
    size_t calls;
  } rows[] = {
      {"card, 3 lights", boxed_boolean(TRUE), reply_value(g_variant_new("(i)", 3)), 1, 0, 3, 2},
      {"card, 0 lights", boxed_boolean(TRUE), reply_value(g_variant_new("(i)", 0)), 1, 0, 0, 2},
      {"card, -2 lights", boxed_boolean(TRUE), reply_value(g_variant_new("(i)", -2)), 1, 0, -2, 2},
      {"no card", boxed_boolean(FALSE), reply_value(g_variant_new("(i)", 3)), 1, 0, 0, 2},
      {"no card, count fails", boxed_boolean(FALSE), reply_corvane_error(1), 0, 2, 0, 2},
      {"card read fails", reply_corvane_error(6), reply_value(g_variant_new("(i)", 3)), 0, 8, -1,
       1},
      {"card reply empty", reply_empty(), reply_value(g_variant_new("(i)", 3)), 0, 10, -1, 1},
      {"count reply empty", boxed_boolean(TRUE), reply_empty(), 0, 10, 0, 2},
      {"count not int32", boxed_boolean(TRUE), reply_value(g_variant_new("(s)", "3")), 0, 10, 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    controller.on_get_property(light_path("0"), common, "CardDetected", row.card);
    controller.on(root_path, common, "GetNbrOfLEDs", row.number);
    int count = untouched;
    EXPECT_EQ(ts_get_number_of_lights(&count, &error), row.result);
    // Rows without a code clear nothing, so an error set by mistake there stays and is reported at
    // the latest by TearDown.
    if (row.error_code) expect_tarsel_error(error, row.error_code);
    EXPECT_EQ(count, row.count);
    const auto sent = controller.calls();
    // An assertion, not an expectation, because the lines below index into the vector.
    ASSERT_EQ(sent.size(), row.calls);
    EXPECT_EQ(sent[0].path, light_path("0"));
    EXPECT_EQ(sent[0].printed, "('com.nofa.Corvane.Common', 'CardDetected')");
    if (row.calls == 2) {
      EXPECT_EQ(sent[1].path, root_path);
      EXPECT_EQ(sent[1].interface, common);
      EXPECT_EQ(sent[1].member, "GetNbrOfLEDs");
    }
    controller.clear_calls();
  }
  EXPECT_EQ(ts_get_number_of_lights(nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  expect_nothing_sent();
}

using CapabilityProbe = ControllerTest;

// One feature and the read that probes it. Exactly one of member and property is set, and boolean
// tells whether a proper answer holds a boolean or an int32.
struct probe_member {
  int bit;
  bool boolean;
  const char* interface;
  const char* member;
  const char* property;  // nullptr for a method
};

// The position of a row matters for the individual LED entry: the first test below looks for its
// arguments at index 3 of the recorded calls.
const probe_member probes[] = {
    {TARSEL_CAP_AUTOMATIC_INTENSITY, true, common, nullptr, "AutomaticIntensity"},
    {TARSEL_CAP_MANUAL_INTENSITY, false, common, nullptr, "ManualSetIntensity"},
    {TARSEL_CAP_INTENSITY, false, common, "GetIntensity", nullptr},
    {TARSEL_CAP_INDIVIDUAL_LED_INTENSITY, false, common, "GetIndividualLEDIntensity", nullptr},
    {TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION, false, zoom, nullptr, "ManualSetAngleOfIllumination"},
    {TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION, true, zoom, nullptr,
     "AutomaticAngleOfIllumination"},
    {TARSEL_CAP_SYNC_DAY_NIGHT, true, common, nullptr, "SyncDayNight"},
};

// Sets the answer for one probe on any object path, as a property read or as a method call,
// whichever the row describes.
void answer_probe(fake_service& controller, const probe_member& probe, reply response) {
  if (probe.property)
    controller.on_get_property("*", probe.interface, probe.property, response);
  else
    controller.on("*", probe.interface, probe.member, response);
}

TEST_F(CapabilityProbe, ServiceThatAnswersEverythingOffersAll) {
  for (const auto& probe : probes) {
    GVariant* value = probe.boolean ? g_variant_new_boolean(TRUE) : g_variant_new_int32(1);
    // Properties need the value boxed in a variant, methods need it bare in a tuple of one, such
    // as (1,). Either wrapping takes over the floating value.
    answer_probe(
        controller, probe,
        reply_value(probe.property ? g_variant_new("(v)", value) : g_variant_new_tuple(&value, 1)));
  }
  EXPECT_EQ(ts_get_service_capability(), 0x7F);
  const auto sent = controller.calls();
  ASSERT_EQ(sent.size(), 7u);
  for (const auto& call : sent) EXPECT_EQ(call.path, light_path("0"));
  // The only probe with arguments of interest: it asks for the manual intensity of LED 0.
  EXPECT_EQ(sent[3].printed, "(0, 'manual')");
}

TEST_F(CapabilityProbe, OnlyThreeRefusalsHideAFeature) {
  // Every probe gets the same response, so the mask comes out either empty or full. Controller
  // codes 5, 6 and 7 hide a feature; any other failure tells nothing about it and leaves its bit
  // set.
  const struct {
    reply response;
    int expected;
  } cases[] = {
      {reply_corvane_error(5), 0},     // not supported
      {reply_corvane_error(6), 0},     // no card
      {reply_corvane_error(7), 0},     // wrong PoE class
      {reply_corvane_error(2), 0x7F},  // another converted code
      {reply_empty(), 0x7F},           // malformed reply
      {reply_dbus_error("org.freedesktop.DBus.Error.Failed", "x"), 0x7F},
  };
  for (const auto& [response, expected] : cases) {
    controller.on("*", "*", "*", response);
    EXPECT_EQ(ts_get_service_capability(), expected);
  }
}

TEST_F(CapabilityProbe, EachRefusedGetterClearsExactlyItsBit) {
  // An empty reply counts as present, so it serves as a neutral answer for the probes that are not
  // being refused.
  controller.on("*", "*", "*", reply_empty());
  for (const auto& probe : probes) {
    answer_probe(controller, probe, reply_corvane_error(6));
    // A bit of 0x04, for example, would leave 0x7B. Comparing the whole mask also catches a
    // refusal that clears a neighbour.
    EXPECT_EQ(ts_get_service_capability(), 0x7F & ~probe.bit);
    // Puts the neutral answer back, or the refusals would add up from row to row.
    answer_probe(controller, probe, reply_empty());
  }
}

// Uses no fixture, so no fake controller is created and the calls have nobody to answer them. That
// is no refusal, so the full mask does not prove that a service is running.
TEST(CapabilityProbeWithoutService, UnreachableServiceCountsEverythingAsPresent) {
  EXPECT_EQ(ts_get_service_capability(), 0x7F);
}

}  // namespace
}  // namespace tarsel::test
