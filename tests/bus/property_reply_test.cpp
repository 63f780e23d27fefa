// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"

namespace tarsel::test {
namespace {

using PropertyReplies = ControllerTest;

// Properties.Get answers a variant. A container of another kind also has a
// first child, which a reader that skipped the variant check would take for
// the value.
TEST_F(PropertyReplies, ContainerThatIsNoVariantIsAnInternalErrorAndLeavesTheOutputAlone) {
  const char* const replies[] = {"([7],)", "((7,),)", "((true,),)", "([true],)"};
  for (const char* text : replies) {
    SCOPED_TRACE(text);
    GVariant* body = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    const reply response = reply_value(body);
    controller.on_get_property(light_path("1"), common, "ManualSetIntensity", response);
    controller.on_get_property(light_path("1"), common, "SyncDayNight", response);

    int intensity = untouched;
    EXPECT_EQ(ts_get_manual_intensity("led1", &intensity, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
    EXPECT_EQ(intensity, untouched);

    gboolean sync = untouched;
    EXPECT_EQ(ts_get_sync_day_night("led1", &sync, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
    EXPECT_EQ(sync, untouched);
  }
}

}  // namespace
}  // namespace tarsel::test
