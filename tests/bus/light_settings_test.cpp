// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace tarsel::test {
namespace {

using int_getter = int (*)(const char*, int*, GError**);
using flag_setter = int (*)(const char*, gboolean, GError**);

// Checks that per-light getters and setters send the right request to a scripted controller and
// turn its reply or error into the right result. A test scripts the reply first, then calls the
// library, then compares the recorded call, the output and the shared `error`. The getters are
// rows of one table, and the fixture uses the `property` flag to choose between a plain method
// call and Properties.Get. Setters that send a flag by method share a loop, while the property
// setter and the text getter have tests of their own.
struct getter_case {
  const char* name;
  int_getter call;
  bool property;       // read through Properties.Get rather than a method
  const char* member;  // method or property name
  char type;           // 'b' or 'i'
};

// The boolean getters fit int_getter because gboolean is a typedef of int. `type` must match what
// the member really returns, since it selects both the reply and the sample values.
const getter_case getters[] = {
    {"ts_get_enabled", ts_get_enabled, false, "GetEnabled", 'b'},
    {"ts_get_number_of_leds", ts_get_number_of_leds, false, "GetNumberOfLEDs", 'i'},
    {"ts_get_enable_sync_day_night", ts_get_enable_sync_day_night, false, "GetEnableSyncDayNight",
     'b'},
    {"ts_get_light_status", ts_get_light_status, false, "GetLightStatus", 'b'},
    {"ts_get_sync_day_night", ts_get_sync_day_night, true, "SyncDayNight", 'b'},
    {"ts_get_manual_intensity", ts_get_manual_intensity, true, "ManualSetIntensity", 'i'},
    {"ts_get_automatic_intensity", ts_get_automatic_intensity, true, "AutomaticIntensity", 'b'},
    {"ts_get_use_day_night", ts_get_use_day_night, true, "UseDayNight", 'b'},
};

// GoogleTest finds this by argument-dependent lookup and names the case in failure output; without
// it the struct would be printed as raw bytes.
void PrintTo(const getter_case& getter, std::ostream* out) {
  *out << getter.name;
}

struct GetterTest : ControllerTest, ::testing::WithParamInterface<getter_case> {
  // Scripts the getter's reply on light 4 with `value`, boxed for a property.
  void answer(GVariant* value) {
    // The same value takes two shapes: -20 goes out as (<-20>) for a property and as (-20,) for a
    // method. The new tuple takes over the floating reference, so callers pass a fresh value and
    // do not unref it.
    const getter_case& getter = GetParam();
    if (getter.property)
      controller.on_get_property(light_path("4"), common, getter.member,
                                 reply_value(g_variant_new("(v)", value)));
    else
      controller.on(light_path("4"), common, getter.member,
                    reply_value(g_variant_new_tuple(&value, 1)));
  }

  void expect_request() {
    const getter_case& getter = GetParam();
    // A property read names the interface and the property as arguments of Get, while a method
    // read has the member itself as the call and an empty argument tuple.
    if (getter.property)
      expect_one_call(light_path("4"), properties, "Get",
                      std::string{"('com.nofa.Corvane.Common', '"} + getter.member + "')");
    else
      expect_one_call(light_path("4"), common, getter.member, "()");
  }

  GVariant* sample(int value) {
    return GetParam().type == 'b' ? g_variant_new_boolean(value != 0) : g_variant_new_int32(value);
  }
};

TEST_P(GetterTest, ReadsTheValueFromItsMemberOnTheLight) {
  // A D-Bus boolean carries only two values, so both are tried. The integers cover a negative,
  // zero and 2147483647, which would expose a lost sign or a narrowed type.
  const std::vector<int> samples =
      GetParam().type == 'b' ? std::vector<int>{1, 0} : std::vector<int>{-20, 0, G_MAXINT};
  for (int value : samples) {
    answer(sample(value));
    int output = untouched;
    EXPECT_EQ(GetParam().call("led4", &output, &error), 1);
    EXPECT_EQ(output, value);
    expect_request();
  }
}

TEST_P(GetterTest, ArgumentChecksSendNothing) {
  int output = untouched;
  // Both arguments are bad here, and the expected code shows that the null output is checked
  // before the identifier.
  EXPECT_EQ(GetParam().call("ledx", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(GetParam().call("ledx", &output, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(output, untouched);
  expect_nothing_sent();
}

TEST_P(GetterTest, ControllerErrorIsConvertedEvenForAnAcceptedIdentifier) {
  const getter_case& getter = GetParam();
  if (getter.property)
    controller.on_get_property("*", common, getter.member, reply_corvane_error(4));
  else
    controller.on("*", common, getter.member, reply_corvane_error(4));
  int output = untouched;
  // "led4" passes the library's own identifier check, so INVALID_LIGHT_ID can only come from
  // converting the controller's error 4.
  EXPECT_EQ(getter.call("led4", &output, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(output, untouched);
}

TEST_P(GetterTest, ValueOfTheWrongTypeIsAnInternalError) {
  // The reply has the right shape, one value or one boxed value, and only the inner type is wrong,
  // so checking the container alone would not catch it.
  answer(g_variant_new_string("1"));
  int output = untouched;
  EXPECT_EQ(GetParam().call("led4", &output, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(output, untouched);
}

// GoogleTest allows only letters, digits and underscores in the generated names, which the
// function names satisfy.
INSTANTIATE_TEST_SUITE_P(LightSettings, GetterTest, ::testing::ValuesIn(getters),
                         [](const auto& test_info) { return std::string{test_info.param.name}; });

// A property getter must not read a value that does not come boxed as Get's
// (v) reply promises.
TEST_F(ControllerTest, PropertyReplyThatIsNotAVariantIsAnInternalError) {
  controller.on_get_property("*", common, "SyncDayNight", reply_value(g_variant_new("(b)", TRUE)));
  gboolean sync = untouched;
  EXPECT_EQ(ts_get_sync_day_night("led1", &sync, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(sync, untouched);
}

struct setter_case {
  const char* name;
  flag_setter call;
  const char* member;
};

// These setters call a method with the flag as the sole argument. ts_set_automatic_intensity
// writes a property instead and so cannot be a row here.
const setter_case setters[] = {
    {"ts_set_manual_on", ts_set_manual_on, "SetManualOn"},
    {"ts_set_enabled", ts_set_enabled, "SetEnabled"},
    {"ts_set_enable_sync_day_night", ts_set_enable_sync_day_night, "SetEnableSyncDayNight"},
};

using SetterTest = ControllerTest;

// 256 is true for C but would go out as false if only its low byte were sent.
TEST_F(SetterTest, FlagSettersSendABooleanOfTheFlagsTruth) {
  const struct {
    gboolean flag;
    const char* sent;
  } flags[] = {{TRUE, "(true,)"}, {FALSE, "(false,)"}, {256, "(true,)"}, {-1, "(true,)"}};
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.name);
    controller.on(light_path("9"), common, setter.member, reply_empty());
    for (const auto& [flag, sent] : flags) {
      EXPECT_EQ(setter.call("led9", flag, &error), 1);
      expect_one_call(light_path("9"), common, setter.member, sent);
    }
    EXPECT_EQ(setter.call("ledx", TRUE, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
    // Scripts the same member again so that the next call meets error 5 instead of the empty
    // reply.
    controller.on(light_path("9"), common, setter.member, reply_corvane_error(5));
    EXPECT_EQ(setter.call("led9", TRUE, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_NOT_SUPPORTED);
    // The refused call was made without a check of what was sent, so its record is dropped before
    // the next setter is counted.
    controller.clear_calls();
  }
}

TEST_F(SetterTest, AutomaticIntensityIsWrittenAsABooleanProperty) {
  controller.on_set_property(light_path("1"), common, "AutomaticIntensity", reply_empty());
  // Both values are true in C and must go out as the same boolean. The angle brackets in the
  // expected text mark the variant that Set requires around the value.
  for (gboolean flag : {1, 256}) {
    EXPECT_EQ(ts_set_automatic_intensity("led1", flag, &error), 1);
    expect_one_call(light_path("1"), properties, "Set",
                    "('com.nofa.Corvane.Common', 'AutomaticIntensity', <true>)");
  }
  EXPECT_EQ(ts_set_automatic_intensity("led1", FALSE, &error), 1);
  expect_one_call(light_path("1"), properties, "Set",
                  "('com.nofa.Corvane.Common', 'AutomaticIntensity', <false>)");
  controller.on_set_property(light_path("1"), common, "AutomaticIntensity", reply_corvane_error(6));
  EXPECT_EQ(ts_set_automatic_intensity("led1", TRUE, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_NO_CARD);
}

using LedTypeTest = ControllerTest;

TEST_F(LedTypeTest, TextIsCopiedForTheCaller) {
  controller.on(light_path("3"), common, "GetLEDType", reply_value(g_variant_new("(s)", "IR")));
  char* type = nullptr;
  EXPECT_EQ(ts_get_led_type("led3", &type, &error), 1);
  EXPECT_STREQ(type, "IR");
  // The text belongs to the caller and is released with g_free.
  g_free(type);
  expect_one_call(light_path("3"), common, "GetLEDType", "()");
}

TEST_F(LedTypeTest, ReplyThatIsNoTextGivesNullAndAnInternalError) {
  controller.on("*", common, "GetLEDType", reply_value(g_variant_new("(i)", 5)));
  char sentinel = 0;
  // The output starts at a valid address that is not null, so the null expected below proves that
  // the call wrote it.
  char* type = &sentinel;
  EXPECT_EQ(ts_get_led_type("led3", &type, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(type, nullptr);
}

TEST_F(LedTypeTest, EmptyReplyLeavesTheOutputAlone) {
  controller.on("*", common, "GetLEDType", reply_empty());
  char sentinel = 0;
  char* type = &sentinel;
  EXPECT_EQ(ts_get_led_type("led3", &type, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  // Unlike a reply holding the wrong type, a reply with no value leaves the caller's pointer as it
  // was.
  EXPECT_EQ(type, &sentinel);
  EXPECT_EQ(ts_get_led_type("led3", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace tarsel::test
