// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"

namespace tarsel::test {
namespace {

using AngleAndPower = ControllerTest;

// The angle travels as a one-element tuple, so -30 must be recorded as (-30,) with its sign. The
// second half scripts controller code 3 and expects it back as TARSEL_ERROR_INVALID_ANGLE with the
// result 0.
TEST_F(AngleAndPower, AngleIsSentUnchangedAndRefusalsConverted) {
  controller.on(light_path("1"), zoom, "ChangeAngleOfIllumination", reply_empty(), times::once);
  EXPECT_EQ(ts_change_angle_of_illumination("led1", -30, &error), 1);
  expect_one_call(light_path("1"), zoom, "ChangeAngleOfIllumination", "(-30,)");

  // The accepting reply above was scripted with times::once, so the second call is answered by
  // this refusal.
  controller.on("*", zoom, "ChangeAngleOfIllumination", reply_corvane_error(3));
  EXPECT_EQ(ts_change_angle_of_illumination("led1", 500, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ANGLE);
}

// The current angle is the answer of a method and arrives as a bare int32. The manual angle and
// the automatic flag are properties, read through Get, whose answer wraps the value in a variant.
TEST_F(AngleAndPower, AngleGettersReadMethodAndZoomProperties) {
  controller.on(light_path("1"), zoom, "GetCurrentAngleOfIllumination",
                reply_value(g_variant_new("(i)", 45)));
  controller.on_get_property(light_path("1"), zoom, "ManualSetAngleOfIllumination",
                             reply_value(g_variant_new("(v)", g_variant_new_int32(-10))));
  // The variable is used for both reads, so the second must replace 45 by -10.
  int angle = untouched;
  EXPECT_EQ(ts_get_current_angle_of_illumination("led1", &angle, &error), 1);
  EXPECT_EQ(angle, 45);
  expect_one_call(light_path("1"), zoom, "GetCurrentAngleOfIllumination", "()");
  EXPECT_EQ(ts_get_manual_angle_of_illumination("led1", &angle, &error), 1);
  EXPECT_EQ(angle, -10);
  expect_one_call(light_path("1"), properties, "Get",
                  "('com.nofa.Corvane.Zoom', 'ManualSetAngleOfIllumination')");
  // Both values are run, because a getter that wrote a constant would pass with only one of them.
  for (gboolean automatic : both_flags) {
    controller.on_get_property(light_path("1"), zoom, "AutomaticAngleOfIllumination",
                               reply_value(g_variant_new("(v)", g_variant_new_boolean(automatic))));
    gboolean output = untouched;
    EXPECT_EQ(ts_get_automatic_angle_of_illumination("led1", &output, &error), 1);
    EXPECT_EQ(output, automatic ? 1 : 0);
    expect_one_call(light_path("1"), properties, "Get",
                    "('com.nofa.Corvane.Zoom', 'AutomaticAngleOfIllumination')");
  }
}

// The power intensity is a double on its own interface; the int32 intensity
// of the member with the same name stays on Common.
TEST_F(AngleAndPower, PowerIntensityIsADoubleOnThePowerInterface) {
  // Both interfaces answer a member of this name, so a call sent to the wrong one would still
  // succeed. Only the recorded interface tells the two apart.
  controller.on(light_path("2"), power, "SetIntensity", reply_empty());
  controller.on(light_path("2"), common, "SetIntensity", reply_empty());
  EXPECT_EQ(ts_set_power_intensity("led2", 0.5, &error), 1);
  expect_one_call(light_path("2"), power, "SetIntensity", "(0.5,)");
  // The check above has taken its call off the record, so zero here means that the next check sees
  // the second call alone.
  EXPECT_EQ(controller.calls().size(), 0u);
  EXPECT_EQ(ts_set_intensity("led2", 1, &error), 1);
  expect_one_call(light_path("2"), common, "SetIntensity", "(1,)");
}

using ValidRanges = ControllerTest;

// Only the first pair of the array counts: (0, 100), (5, 50) gives one cell with 0 and 100. The
// bounds are not put in order either, so (100, 0) stays lower 100, upper 0.
TEST_F(ValidRanges, FirstPairBecomesAListOfOneCell) {
  const struct {
    const char* reply;
    int lower, upper;
  } cases[] = {{"([(0, 100), (5, 50)],)", 0, 100}, {"([(100, 0)],)", 100, 0}};
  for (const auto& [text, lower, upper] : cases) {
    SCOPED_TRACE(text);
    controller.on(light_path("1"), common, "GetValidIntensities",
                  reply_value(g_variant_new_parsed(text)));
    GList* ranges = nullptr;
    EXPECT_EQ(ts_get_valid_intensity("led1", &ranges, &error), 1);
    // An empty list is a null pointer, so the test must stop here before it reads the first cell.
    ASSERT_EQ(g_list_length(ranges), 1u);
    const auto* range = static_cast<const TarselRange*>(ranges->data);
    EXPECT_EQ(range->lower, lower);
    EXPECT_EQ(range->upper, upper);
    g_list_free_full(ranges, ts_free_range_list_elem);
    expect_one_call(light_path("1"), common, "GetValidIntensities", "()");
  }
}

TEST_F(ValidRanges, AngleOfViewsComeFromZoomAndOverwriteTheOutput) {
  controller.on(light_path("1"), zoom, "GetValidAngleOfViews",
                reply_value(g_variant_new_parsed("([(10, 60)],)")));
  // This range lives on the stack, so its list is released with g_list_free, which leaves the
  // elements alone.
  TarselRange earlier{1, 2};
  GList* held = g_list_append(nullptr, &earlier);
  GList* ranges = held;
  EXPECT_EQ(ts_get_valid_angle_of_views("led1", &ranges, &error), 1);
  // Appending to the old list would have kept its head, so a different pointer proves a new list.
  // Going on with the old one would free the stack element below.
  ASSERT_NE(ranges, held);
  EXPECT_EQ(static_cast<TarselRange*>(ranges->data)->upper, 60);
  g_list_free_full(ranges, ts_free_range_list_elem);
  g_list_free(held);
  expect_one_call(light_path("1"), zoom, "GetValidAngleOfViews", "()");
}

// The texts cover an empty array, pairs that are too short, elements that are no pairs, a missing
// array, an empty tuple, and pairs of strings or unsigned numbers.
TEST_F(ValidRanges, MalformedRepliesAreInternalErrorsAndLeaveTheOutputAlone) {
  for (const char* text : {"(@a(ii) [],)", "([(1,)],)", "([1, 2],)", "(7,)", "()",
                           "([('a', 'b')],)", "([(uint32 1, uint32 2)],)"}) {
    SCOPED_TRACE(text);
    controller.on("*", common, "GetValidIntensities", reply_value(g_variant_new_parsed(text)));
    // The sentinel is only compared, never followed. A null start value could not show whether a
    // failing call had reset the output.
    GList* sentinel = reinterpret_cast<GList*>(&error);
    GList* ranges = sentinel;
    EXPECT_EQ(ts_get_valid_intensity("led1", &ranges, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
    EXPECT_EQ(ranges, sentinel);
  }
}

// The first call has two mistakes, and the missing output wins over the bad identifier.
TEST_F(ValidRanges, NullOutputAndBadIdentifierSendNothing) {
  GList* ranges = nullptr;
  EXPECT_EQ(ts_get_valid_intensity("ledx", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ts_get_valid_angle_of_views("led1", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ts_get_valid_angle_of_views("ledx", &ranges, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(ranges, nullptr);
  expect_nothing_sent();
  ts_free_range_list_elem(nullptr);
}

TEST_F(ValidRanges, ControllerRefusalIsConverted) {
  controller.on("*", zoom, "GetValidAngleOfViews", reply_corvane_error(5));
  GList* ranges = nullptr;
  EXPECT_EQ(ts_get_valid_angle_of_views("led1", &ranges, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(ranges, nullptr);
}

}  // namespace
}  // namespace tarsel::test
