// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"

#include <bit>

namespace tarsel::test {
namespace {

using IndividualLeds = ControllerTest;

// Values outside the enumeration, as a C caller may pass them.
const auto bad_type_high = std::bit_cast<TarselIntensityType>(2);
// Together with the 2 above this tries both sides of the enumeration: a signed check with only an
// upper bound would let -1 through. std::bit_cast compiles only while the enumeration has the size
// of an int.
const auto bad_type_low = std::bit_cast<TarselIntensityType>(-1);

TEST_F(IndividualLeds, SingleLedSetterSendsIndexIntensityAndTypeText) {
  controller.on(light_path("2"), common, "SetIndividualLEDIntensity", reply_empty());
  // The type travels as text, not as its number: the service receives 'automatic' or 'manual'.
  EXPECT_EQ(ts_set_individual_led_intensity("led2", 3, 40, TARSEL_INTENSITY_AUTOMATIC, &error), 1);
  expect_one_call(light_path("2"), common, "SetIndividualLEDIntensity", "(3, 40, 'automatic')");
  // Negative index and intensity are passed on as they are; whether they make sense is for the
  // service to decide.
  EXPECT_EQ(ts_set_individual_led_intensity("led2", -1, -2, TARSEL_INTENSITY_MANUAL, &error), 1);
  expect_one_call(light_path("2"), common, "SetIndividualLEDIntensity", "(-1, -2, 'manual')");
}

TEST_F(IndividualLeds, SingleLedGetterReadsTheInt32) {
  controller.on(light_path("0"), common, "GetIndividualLEDIntensity",
                reply_value(g_variant_new("(i)", 17)));
  int intensity = untouched;
  // The type selects which intensity is read and is sent after the index. The output pointer is
  // local and does not appear in the message.
  EXPECT_EQ(ts_get_individual_led_intensity("led0", 0, &intensity, TARSEL_INTENSITY_MANUAL, &error),
            1);
  EXPECT_EQ(intensity, 17);
  expect_one_call(light_path("0"), common, "GetIndividualLEDIntensity", "(0, 'manual')");
}

TEST_F(IndividualLeds, ChecksRunOutputThenTypeThenIdentifier) {
  int intensity = untouched;
  int* array = nullptr;
  int count = untouched;
  const int values[] = {1};
  // Every call in the loop has a bad type and a bad identifier, so the code that comes back tells
  // which check ran first. Where an output is null as well, that error wins over both.
  for (auto type : {bad_type_high, bad_type_low}) {
    EXPECT_EQ(ts_set_individual_led_intensity("ledx", 0, 1, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
    EXPECT_EQ(ts_get_individual_led_intensity("ledx", 0, &intensity, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
    EXPECT_EQ(ts_get_individual_led_intensity("ledx", 0, nullptr, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ts_set_individual_led_intensities("ledx", values, 1, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
    EXPECT_EQ(ts_get_individual_led_intensities("ledx", &array, &count, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
    // Either of the two outputs missing is enough to be refused, so each is left out in turn.
    EXPECT_EQ(ts_get_individual_led_intensities("ledx", nullptr, &count, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ts_get_individual_led_intensities("ledx", &array, nullptr, type, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  }
  // With a valid type the same identifier is refused at last, which puts its check after the
  // type's.
  EXPECT_EQ(ts_set_individual_led_intensity("ledx", 0, 1, TARSEL_INTENSITY_MANUAL, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(intensity, untouched);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(count, untouched);
  // No answers were set up and none are needed: every refusal above happens before a message is
  // sent.
  expect_nothing_sent();
}

TEST_F(IndividualLeds, ArraySetterSendsEveryElementInOrder) {
  controller.on(light_path("1"), common, "SetIndividualLEDIntensities", reply_empty());
  const int values[] = {10, 20, 30};
  EXPECT_EQ(ts_set_individual_led_intensities("led1", values, 3, TARSEL_INTENSITY_MANUAL, &error),
            1);
  // The array is a single argument followed by the type, and its length is not sent separately.
  expect_one_call(light_path("1"), common, "SetIndividualLEDIntensities",
                  "([10, 20, 30], 'manual')");
}

TEST_F(IndividualLeds, ArraySetterRefusesAMissingOrEmptyArray) {
  const int values[] = {10};
  // A valid pointer does not help when the count is zero or negative: an empty array is refused
  // here instead of being sent.
  for (int count : {0, -5}) {
    EXPECT_EQ(
        ts_set_individual_led_intensities("led1", values, count, TARSEL_INTENSITY_MANUAL, &error),
        0);
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  }
  // The count is valid, so the null pointer alone is at fault among the array arguments. The bad
  // type is there to show that the array is checked before the type.
  EXPECT_EQ(ts_set_individual_led_intensities("led1", nullptr, 1, bad_type_high, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  expect_nothing_sent();
}

TEST_F(IndividualLeds, ArrayGetterHandsOutANewArray) {
  // Plain integers in GVariant text are int32, so this is an array of int32, and the trailing
  // comma makes the outer parentheses a tuple of one.
  controller.on(light_path("5"), common, "GetIndividualLEDIntensities",
                reply_value(g_variant_new_parsed("([5, 7],)")));
  int* array = nullptr;
  int count = untouched;
  EXPECT_EQ(
      ts_get_individual_led_intensities("led5", &array, &count, TARSEL_INTENSITY_AUTOMATIC, &error),
      1);
  // Both assertions guard the element reads below, which would run past the array or through a
  // null pointer.
  ASSERT_EQ(count, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array[0], 5);
  EXPECT_EQ(array[1], 7);
  // The array belongs to the caller and is released with g_free.
  g_free(array);
  expect_one_call(light_path("5"), common, "GetIndividualLEDIntensities", "('automatic',)");
}

TEST_F(IndividualLeds, ArrayGetterOutputsOnFailure) {
  // Only its address is used: a pointer that is neither null nor an array from the library, so
  // that clearing the output is noticed as well as replacing it.
  int sentinel = 0;
  const struct {
    const char* name;
    reply response;
    int count_after;  // untouched, or the array's length
  } cases[] = {
      {"empty array", reply_value(g_variant_new_parsed("(@ai [],)")), 0},
      {"single int32", reply_value(g_variant_new("(i)", 4)), untouched},
      {"empty tuple", reply_empty(), untouched},
      {"array of uint32", reply_value(g_variant_new_parsed("([@u 5],)")), untouched},
      {"no card", reply_corvane_error(6), untouched},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    controller.on("*", common, "GetIndividualLEDIntensities", each.response);
    int* array = &sentinel;
    int count = untouched;
    EXPECT_EQ(
        ts_get_individual_led_intensities("led5", &array, &count, TARSEL_INTENSITY_MANUAL, &error),
        0);
    // Only the controller's own error keeps its meaning. The other rows are replies that arrived
    // but cannot be used, and an empty array counts among them.
    expect_tarsel_error(error, each.response.what == reply::action::send_error
                                   ? TARSEL_ERROR_NO_CARD
                                   : TARSEL_ERROR_INTERNAL);
    EXPECT_EQ(array, &sentinel);
    // For the empty array the count has already become 0 when the call fails, so a caller must go
    // by the return value and not by the count.
    EXPECT_EQ(count, each.count_after);
  }
}

TEST_F(IndividualLeds, ControllerCodesAreConverted) {
  const struct {
    // All arguments below pass the library's own checks, so these errors can come only from the
    // service. Its 8 and 2 must arrive as the same kinds of error that a caller knows from the
    // local checks.
    int controller_code;
    int library_code;
  } cases[] = {{8, TARSEL_ERROR_INVALID_INTENSITY_TYPE}, {2, TARSEL_ERROR_INVALID_INTENSITY}};
  const int values[] = {1, 2};
  for (const auto& [controller_code, library_code] : cases) {
    // The wildcard member lets one answer serve all three functions called in this round.
    controller.on("*", common, "*", reply_corvane_error(controller_code));
    int intensity = untouched;
    EXPECT_EQ(ts_set_individual_led_intensity("led1", 0, 1, TARSEL_INTENSITY_MANUAL, &error), 0);
    expect_tarsel_error(error, library_code);
    EXPECT_EQ(
        ts_get_individual_led_intensity("led1", 0, &intensity, TARSEL_INTENSITY_MANUAL, &error), 0);
    expect_tarsel_error(error, library_code);
    EXPECT_EQ(ts_set_individual_led_intensities("led1", values, 2, TARSEL_INTENSITY_MANUAL, &error),
              0);
    expect_tarsel_error(error, library_code);
    EXPECT_EQ(intensity, untouched);
  }
}

}  // namespace
}  // namespace tarsel::test
